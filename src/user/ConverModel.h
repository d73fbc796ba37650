// ConverModel: one exchange offer: how many invitations buy how many months.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class ConverModel {
public:
    static std::shared_ptr<ConverModel> initConverWithDic(const QJsonObject& dic);

    QString converId;        // "id", sent back with the exchange
    QString converTitle;     // "share_name"
    qint64 needNum = 0;      // "share_set_num": invitations needed
    qint64 validityTime = 0; // "share_set_time": months granted
    QString imageUrl;        // "share_set_pic"
};
