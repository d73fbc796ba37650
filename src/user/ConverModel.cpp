// An exchange offer from its reply entry.
#include "user/ConverModel.h"

#include "model/ReplyValue.h"

std::shared_ptr<ConverModel> ConverModel::initConverWithDic(const QJsonObject& dic) {
    auto m = std::make_shared<ConverModel>();
    m->converId = model::ReplyValue::rawText(dic, QStringLiteral("id"));
    m->converTitle = model::ReplyValue::rawText(dic, QStringLiteral("share_name"));
    m->needNum = model::ReplyValue::integer(dic, QStringLiteral("share_set_num"));
    m->validityTime = model::ReplyValue::integer(dic, QStringLiteral("share_set_time"));
    m->imageUrl = model::ReplyValue::rawText(dic, QStringLiteral("share_set_pic"));
    return m;
}
