// ConverDetailModel: one exchange record, every field a text as received.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class ConverDetailModel {
public:
    static std::shared_ptr<ConverDetailModel> initWithDic(const QJsonObject& dic);

    QString title;    // "share_title"
    QString content;  // "order_cont"
    QString num;      // "order_num"
    QString time;     // "add_time"
    QString imageUrl; // "order_pic"
};
