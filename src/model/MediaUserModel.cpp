// Building a user card from a reply.
#include "model/MediaUserModel.h"

#include "model/ReplyValue.h"
#include "model/UserModel.h"

#include <QJsonArray>

namespace model {

namespace {

// Both public factories end here; card only decides how the titles in "list" are built, and every
// other field is read the same way.
std::shared_ptr<MediaUserModel> build(const QJsonObject& dic, bool card) {
    namespace RV = ReplyValue;
    auto m = std::make_shared<MediaUserModel>();
    m->userId = RV::rawText(dic, "user_id");
    // Passing through an integer makes this a plain decimal text, unlike the ids around it, which
    // are kept as given.
    m->userType = QString::number(RV::integer(dic, "user_type"));
    m->userName = RV::rawText(dic, "username");
    m->zanNum = RV::rawText(dic, "zan_num");
    m->pic = RV::rawText(dic, "pic");
    m->followNum = RV::rawText(dic, "follow_num");
    m->fansNum = RV::rawText(dic, "fans_num");
    m->uploadTotal = RV::rawText(dic, "total");
    m->isFollow = RV::flag(dic, "is_follow");
    m->followId = RV::rawText(dic, "follow_id");
    m->isZan = RV::flag(dic, "is_zan");
    m->zanId = RV::rawText(dic, "zan_id");
    // A missing or non-array "list" becomes an empty array, so uploadMedias ends up empty.
    const QJsonArray list = dic.value("list").toArray();
    m->uploadMedias.reserve(list.size());
    for (const QJsonValue& item : list) {
        m->uploadMedias.push_back(card ? MediaModel::mediaCardInfoWithDic(item.toObject())
                                       : MediaModel::mediaVcInfoWithDic(item.toObject()));
    }
    // An unknown id on either side is never the same user.
    const QString selfId = UserModel::current()->token_id();
    // Two empty ids would compare equal, hence both checks. The comparison is made once, at build
    // time, so a card kept across a change of user holds the old answer.
    m->isSelf = !m->userId.isEmpty() && !selfId.isEmpty() && m->userId == selfId;
    return m;
}

} // namespace

std::shared_ptr<MediaUserModel> MediaUserModel::initWithDic(const QJsonObject& dic) {
    return build(dic, true);
}

std::shared_ptr<MediaUserModel> MediaUserModel::initVcWithDic(const QJsonObject& dic) {
    return build(dic, false);
}

} // namespace model
