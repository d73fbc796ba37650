// System message records.
#include "user/SysMsgModel.h"

#include "model/ReplyValue.h"

// Turns one message object of the reply into a record, reading each of the six keys through
// ReplyValue::rawText; nothing here checks whether a key is present or a text is empty.
std::shared_ptr<SysMsgModel> SysMsgModel::initWithDic(const QJsonObject& dic) {
    using model::ReplyValue::rawText;
    auto msg = std::make_shared<SysMsgModel>();
    msg->msgId = rawText(dic, QStringLiteral("id"));
    msg->title = rawText(dic, QStringLiteral("sys_title"));
    msg->content = rawText(dic, QStringLiteral("sys_content"));
    msg->urlTitle = rawText(dic, QStringLiteral("sys_end_name"));
    msg->urlPath = rawText(dic, QStringLiteral("sys_end_url"));
    msg->time = rawText(dic, QStringLiteral("sys_time"));
    return msg;
}
