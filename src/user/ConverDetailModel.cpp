// An exchange record from its reply entry.
#include "user/ConverDetailModel.h"

#include "model/ReplyValue.h"

std::shared_ptr<ConverDetailModel> ConverDetailModel::initWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<ConverDetailModel>();
    m->title = model::ReplyValue::rawText(dic, QStringLiteral("share_title"));
    m->content = model::ReplyValue::rawText(dic, QStringLiteral("order_cont"));
    m->num = model::ReplyValue::rawText(dic, QStringLiteral("order_num"));
    m->time = model::ReplyValue::rawText(dic, QStringLiteral("add_time"));
    m->imageUrl = model::ReplyValue::rawText(dic, QStringLiteral("order_pic"));
    return m;
}
