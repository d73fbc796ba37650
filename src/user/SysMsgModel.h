// SysMsgModel: one system message, every field a text copied from the reply unchanged.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class SysMsgModel {
public:
    static std::shared_ptr<SysMsgModel> initWithDic(const QJsonObject& dic);

    QString msgId;    // "id"
    QString title;    // "sys_title"
    QString content;  // "sys_content"
    QString urlTitle; // "sys_end_name"
    QString urlPath;  // "sys_end_url"
    QString time;     // "sys_time"
};
