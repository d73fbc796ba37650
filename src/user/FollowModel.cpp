// A follows or fans row from a list item.
#include "user/FollowModel.h"

#include "model/ReplyValue.h"

// Copies one JSON object into a new shared record. The list and its cells hold the same record, so
// a followId changed by a cell is seen when the row is drawn again.
std::shared_ptr<FollowModel> FollowModel::initWithDic(const QJsonObject& dic) {
    namespace RV = model::ReplyValue;
    auto m = std::make_shared<FollowModel>();
    m->followId = RV::rawText(dic, QStringLiteral("follow_id"));
    m->userId = RV::rawText(dic, QStringLiteral("user_id"));
    m->userName = RV::rawText(dic, QStringLiteral("username"));
    m->userHeaderPath = RV::rawText(dic, QStringLiteral("pic"));
    m->userType = RV::rawText(dic, QStringLiteral("user_type"));
    return m;
}
