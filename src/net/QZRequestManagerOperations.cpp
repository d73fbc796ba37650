// The backend operations: each builds its parameters and posts them to the path its row of the
// operation registry (ApiOperations) names.
#include "net/ApiOperations.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "net/RequestContext.h"
#include "net/ToolsText.h"

#include "kit/core/Clock.h"

namespace {

using Params = QZRequestManager::Params;

// Copies the listed keys out of `dic` and drops the rest, so extra entries a caller leaves in its
// dictionary do not reach the backend. With the keys "mobile" and "country_code", {"mobile": "1",
// "captcha": "2"} gives {"mobile": "1"}: "captcha" is not listed, and the missing "country_code"
// is not made up.
QJsonObject pick(const QJsonObject& dic, std::initializer_list<const char*> keys) {
    QJsonObject out;
    for (const char* key : keys) {
        const QString k = QString::fromLatin1(key);
        // The test is for presence, not content: a key that holds an empty text or null is still
        // copied as it is. A missing required field is not reported here; the request just goes
        // out without it.
        if (dic.contains(k))
            out.insert(k, dic.value(k));
    }
    return out;
}

// Numbers travel as decimal text, so a page of 2 is sent as "2" and not as a JSON number. There is
// no range check: 0 and negative values pass through unchanged.
QString number(long value) {
    return QString::number(value);
}

// Whole seconds of the kit clock, as text. A signed operation must call this once and use the same
// text for the time field and for the signature; two calls could fall on either side of a second
// and give a signature that does not match the time sent.
QString timeText() {
    return QString::number(kit::nowSeconds());
}

} // namespace

// `operation` is a key into the ApiOperations registry, not a path, so renaming a method here does
// not change where it posts, but changing the literal does. The callbacks arrive as this
// function's own copies and are moved on to the pipeline.
void QZRequestManager::post(const char* operation, const Params& parameters, Success s, Failed f) {
    requestPostWithUrl(ApiOperations::pathOf(operation), parameters, std::move(s), std::move(f));
}

// Start-up and configuration.
void QZRequestManager::getNowSecretSussess(Success s, Failed f) {
    // Kept in a variable because it is used twice: sent as "t" and hashed into "s". For a time of
    // "1700000000" the hash covers that text followed directly by the signing text.
    const QString t = timeText();
    post("getNowSecretSussess",
         QJsonObject{{"t", t}, {"s", signature(t, NetConfig::playKeySignText())}}, s, f);
}
void QZRequestManager::userLoginWithsuccess(Success s, Failed f) {
    const RequestContext& context = RequestContext::current();
    // Both device ids go out in the same login, the one from deviceId() as "old_key" and the one
    // from providerDeviceId() as "new_key". Swapping them would still compile, as both are plain
    // values in the object.
    QJsonObject p{{"phone_type", "2"},
                  {"old_key", context.deviceId()},
                  {"new_key", context.providerDeviceId()}};
    // "recommend" is added only when the context holds a share id; otherwise the field is absent
    // from the payload rather than sent empty.
    if (const auto shareId = context.shareId())
        p.insert("recommend", *shareId);
    post("userLoginWithsuccess", p, s, f);
}
void QZRequestManager::userGetInfoSuccess(Success s, Failed f) {
    // An empty object still converts to a Params that has a value, so this is not the "no
    // parameters" case. Replacing it with std::nullopt would change the form, because
    // "request_key" would go.
    post("userGetInfoSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getLatestVersionSuccess(Success s, Failed f) {
    post("getLatestVersionSuccess", QJsonObject{{"app_uid", "13"}}, s, f);
}
void QZRequestManager::getLaunchAdsWithPath(const QString& suffix, Success s, Failed f) {
    // Goes round post() because the path is the registry's path plus a suffix. The two are joined
    // as they are, so the suffix must bring its own separator: "/a" and "b" would give "/ab".
    requestPostWithUrl(ApiOperations::pathOf("getLaunchAdsWithPath") + suffix, QJsonObject(), s, f);
}
void QZRequestManager::getNewShareInfoSuccess(Success s, Failed f) {
    post("getNewShareInfoSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getLimitCacheTimeSussess(Success s, Failed f) {
    post("getLimitCacheTimeSussess", QJsonObject(), s, f);
}
void QZRequestManager::getUserCenterAdSussess(Success s, Failed f) {
    post("getUserCenterAdSussess", QJsonObject(), s, f);
}
void QZRequestManager::getCacheIndexTopAdSuccess(Success s, Failed f) {
    post("getCacheIndexTopAdSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getMediaPlayBottomAd(Success s, Failed f) {
    post("getMediaPlayBottomAd", QJsonObject(), s, f);
}

// Home, catalogue and topics.
void QZRequestManager::getIndexPid(Success s, Failed f) {
    post("getIndexPid", QJsonObject(), s, f);
}
void QZRequestManager::getIndexBannerDataWithPid(const QString& pid, Success s, Failed f) {
    post("getIndexBannerDataWithPid", QJsonObject{{"pid", pid}}, s, f);
}
void QZRequestManager::getIndexListPid(const QString& pid, const QString& specialOrder, Success s,
                                       Failed f) {
    QJsonObject p{{"pid", pid}};
    // An empty order leaves the "order" field out altogether. getSearchWithKeyWords differs: it
    // sends its order field even when the text is empty.
    if (!specialOrder.isEmpty())
        p.insert("order", specialOrder);
    post("getIndexListPid", p, s, f);
}
void QZRequestManager::getHorListWithPid(const QString& pid, Success s, Failed f) {
    // The id goes out as "parent_id" here, while the banner and index list operations send theirs
    // as "pid".
    post("getHorListWithPid", QJsonObject{{"parent_id", pid}}, s, f);
}
void QZRequestManager::getMediaListWithDic(const QJsonObject& dic, Success s, Failed f) {
    // The caller's dictionary is the whole payload, with no filtering or defaults, so its keys
    // must already be the backend's field names. The same holds for the sift data, history list
    // and favourites list operations.
    post("getMediaListWithDic", dic, s, f);
}
void QZRequestManager::getSiftDataWithDic(const QJsonObject& dic, Success s, Failed f) {
    post("getSiftDataWithDic", dic, s, f);
}
void QZRequestManager::getMediaSiftSuccess(Success s, Failed f) {
    post("getMediaSiftSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getIndexPopluarsWithShowId(const QString& showId, Success s, Failed f) {
    post("getIndexPopluarsWithShowId", QJsonObject{{"show_id", showId}}, s, f);
}
void QZRequestManager::getIndexPopluarsWithShowId(const QString& showId, const QString& showPid,
                                                  Success s, Failed f) {
    // Shares its registry name, and so its path, with the shorter overload; the extra "show_pid"
    // field is the only difference between the two requests.
    post("getIndexPopluarsWithShowId", QJsonObject{{"show_id", showId}, {"show_pid", showPid}}, s,
         f);
}
void QZRequestManager::getActivityDataSuccess(Success s, Failed f) {
    post("getActivityDataSuccess", QJsonObject(), s, f);
}
void QZRequestManager::addSpecialCollectWithCotId(const QString& ztId, Success s, Failed f) {
    post("addSpecialCollectWithCotId", QJsonObject{{"zt_id", ztId}}, s, f);
}
void QZRequestManager::deleteSpecialCollectWithCotIds(const QJsonArray& ids, Success s, Failed f) {
    // The array is turned into the value of one "ids" field by ToolsText, as in the two other
    // operations that delete by ids. An empty array is not stopped here: the request is still
    // sent.
    post("deleteSpecialCollectWithCotIds",
         QJsonObject{{"ids", ToolsText::transformationToString(ids)}}, s, f);
}

// Search.
void QZRequestManager::getIndexHotWordsSuccess(Success s, Failed f) {
    post("getIndexHotWordsSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getSearchHotwordsSuccess(Success s, Failed f) {
    post("getSearchHotwordsSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getSearchOrderWordsSuccess(Success s, Failed f) {
    post("getSearchOrderWordsSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getSearchThinkWords(const QString& words, Success s, Failed f) {
    post("getSearchThinkWords", QJsonObject{{"words", words}}, s, f);
}
void QZRequestManager::getSearchWithKeyWords(const QString& keywords, const QString& orderWords,
                                             Success s, Failed f) {
    post("getSearchWithKeyWords", QJsonObject{{"keywords", keywords}, {"order_val", orderWords}}, s,
         f);
}

// Play screen.
void QZRequestManager::getMediaPlayAdSuccess(Success s, Failed f) {
    post("getMediaPlayAdSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getPlayDataWithMeidaId(const QString& vodId, Success s, Failed f) {
    // Signed in the same way as getNowSecretSussess, but with its own signing text and field
    // names, so the two signatures are not interchangeable even within the same second.
    const QString t = timeText();
    post("getPlayDataWithMeidaId",
         QJsonObject{{"vod_id", vodId},
                     {"mobile_time", t},
                     {"mobile_key", signature(t, NetConfig::playDataSignText())}},
         s, f);
}
void QZRequestManager::getCommentWithVodId(const QString& vodId, long page, long limit, Success s,
                                           Failed f) {
    post("getCommentWithVodId",
         QJsonObject{{"vod_id", vodId}, {"page", number(page)}, {"limit", number(limit)}}, s, f);
}
void QZRequestManager::getcommentTotalWithMediaId(const QString& vodId, Success s, Failed f) {
    post("getcommentTotalWithMediaId", QJsonObject{{"vod_id", vodId}}, s, f);
}
void QZRequestManager::addCommentWithDataDic(const QJsonObject& dic, Success s, Failed f) {
    const RequestContext& context = RequestContext::current();
    // Works on a copy, so the caller's dictionary stays as it was. The inserts below overwrite
    // entries of the same name, which means a caller cannot set these four fields itself.
    QJsonObject p = dic;
    p.insert("phone_init", context.deviceModel());
    p.insert("version_id", NetConfig::versionName());
    // The version is a floating-point number and is sent with exactly two decimals: 14.5 becomes
    // "14.50".
    p.insert("phone_os", QString::asprintf("%.2lf", context.systemVersion()));
    p.insert("app_name", NetConfig::appName());
    post("addCommentWithDataDic", p, s, f);
}
void QZRequestManager::collectionsAddListWithMediaId(const QString& vodId, Success s, Failed f) {
    post("collectionsAddListWithMediaId", QJsonObject{{"vod_id", vodId}}, s, f);
}
void QZRequestManager::collectionsDeleListWithMediaIds(const QJsonArray& ids, Success s, Failed f) {
    post("collectionsDeleListWithMediaIds",
         QJsonObject{{"ids", ToolsText::transformationToString(ids)}}, s, f);
}
void QZRequestManager::getMediaUserCardInfoWithType(const QString& userType, const QString& userId,
                                                    Success s, Failed f) {
    // The arguments come as type, then id. Both are texts, so a swapped call compiles and sends
    // each under the wrong field; the follow, fans and like operations take the id first.
    post("getMediaUserCardInfoWithType", QJsonObject{{"user_id", userId}, {"user_type", userType}},
         s, f);
}
void QZRequestManager::histroyAddListWithMediaId(const QString& vodId, const QString& title,
                                                 const QString& playqzhd, long totalTime,
                                                 long nowTime, Success s, Failed f) {
    // The three texts and the two times are each easy to swap without a compiler error: title
    // comes before the play address, and total time before current time. The times are sent in
    // whatever unit the caller uses, with no check that the current one lies within the total.
    post("histroyAddListWithMediaId",
         QJsonObject{{"vod_id", vodId},
                     {"play_title", title},
                     {"play_url", playqzhd},
                     {"totaltime", number(totalTime)},
                     {"nowtime", number(nowTime)}},
         s, f);
}

// User and account.
void QZRequestManager::userSendCapWithDataDic(const QJsonObject& dic, Success s, Failed f) {
    // Only these two fields leave the caller's dictionary, so one dictionary can serve this call
    // and the bind or update call that also needs "captcha" and "is_must".
    post("userSendCapWithDataDic", pick(dic, {"mobile", "country_code"}), s, f);
}
void QZRequestManager::userBindTelWithDataDic(const QJsonObject& dic, Success s, Failed f) {
    post("userBindTelWithDataDic", pick(dic, {"country_code", "mobile", "captcha", "is_must"}), s,
         f);
}
void QZRequestManager::userUpdateTelWithDataDic(const QJsonObject& dic, Success s, Failed f) {
    post("userUpdateTelWithDataDic", pick(dic, {"country_code", "mobile", "captcha", "is_must"}), s,
         f);
}
void QZRequestManager::userUpdateNickName(const QString& name, Success s, Failed f) {
    post("userUpdateNickName", QJsonObject{{"username", name}}, s, f);
}
void QZRequestManager::getBackUserPicSuccess(Success s, Failed f) {
    post("getBackUserPicSuccess", QJsonObject(), s, f);
}
void QZRequestManager::updateUserPicWithPicId(const QString& picId, Success s, Failed f) {
    post("updateUserPicWithPicId", QJsonObject{{"id", picId}}, s, f);
}
void QZRequestManager::userUpdateHeaderPicWithPicUrl(const QString& picUrl, Success s, Failed f) {
    // Sends just the address as text, no image data; the picture must already be reachable there.
    // updateUserPicWithPicId instead names a picture by its id.
    post("userUpdateHeaderPicWithPicUrl", QJsonObject{{"pic", picUrl}}, s, f);
}
void QZRequestManager::getSysMsgSuccess(Success s, Failed f) {
    post("getSysMsgSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getConverDataSuccess(Success s, Failed f) {
    post("getConverDataSuccess", QJsonObject(), s, f);
}
void QZRequestManager::userConvertVipWithShareId(const QString& shareId, Success s, Failed f) {
    post("userConvertVipWithShareId", QJsonObject{{"share_id", shareId}}, s, f);
}
void QZRequestManager::getUserShareDetaiListWithCurPage(long page, long limit, Success s,
                                                        Failed f) {
    post("getUserShareDetaiListWithCurPage",
         QJsonObject{{"page", number(page)}, {"limit", number(limit)}}, s, f);
}
void QZRequestManager::getFeedBacTypeSuccess(Success s, Failed f) {
    post("getFeedBacTypeSuccess", QJsonObject(), s, f);
}
void QZRequestManager::addFeedBackWithfeedId(const QString& feedId, const QString& feedInfo,
                                             const QString& imageUrl, const QString& contactNumber,
                                             const std::optional<QString>& vodid,
                                             const QString& playUrl, Success s, Failed f) {
    // All nine fields are always present, empty ones included. A null QString becomes an empty
    // JSON text, not a JSON null, which is what lets value_or stand in for a missing title. The
    // last three come from the app itself, not from the caller.
    post("addFeedBackWithfeedId",
         QJsonObject{{"tag_id", feedId},
                     {"feed_cont", feedInfo},
                     {"feed_pic", imageUrl},
                     {"contact_number", contactNumber},
                     {"vod_id", vodid.value_or(QString())},
                     {"feed_url", playUrl},
                     {"phone_init", RequestContext::current().deviceModel()},
                     {"version_id", NetConfig::versionName()},
                     {"app_name", NetConfig::appName()}},
         s, f);
}
void QZRequestManager::getFeedBackListSuccess(Success s, Failed f) {
    post("getFeedBackListSuccess", QJsonObject(), s, f);
}
void QZRequestManager::getBusinessSuccess(Success s, Failed f) {
    post("getBusinessSuccess", QJsonObject(), s, f);
}

// Watch history and favourites.
void QZRequestManager::historyGetListWithDic(const QJsonObject& dic, Success s, Failed f) {
    post("historyGetListWithDic", dic, s, f);
}
void QZRequestManager::historyDeleListWithMediaIds(const QJsonArray& ids, Success s, Failed f) {
    post("historyDeleListWithMediaIds",
         QJsonObject{{"ids", ToolsText::transformationToString(ids)}}, s, f);
}
void QZRequestManager::collectionsGetListWithDic(const QJsonObject& dic, Success s, Failed f) {
    post("collectionsGetListWithDic", dic, s, f);
}

// Other users, follows and likes.
void QZRequestManager::getMediaUserInfoMediasWithType(const QString& userType,
                                                      const QString& userId, const QString& page,
                                                      const QString& limit, Success s, Failed f) {
    // Page and limit are already texts here and go out unchanged, unlike in getCommentWithVodId,
    // which takes numbers and converts them.
    post(
        "getMediaUserInfoMediasWithType",
        QJsonObject{{"user_id", userId}, {"user_type", userType}, {"page", page}, {"limit", limit}},
        s, f);
}
void QZRequestManager::getFollowListWithUserId(const QString& userId, const QString& userType,
                                               Success s, Failed f) {
    post("getFollowListWithUserId", QJsonObject{{"user_id", userId}, {"user_type", userType}}, s,
         f);
}
void QZRequestManager::getFansListWithUserId(const QString& userId, const QString& userType,
                                             const QString& page, const QString& limit, Success s,
                                             Failed f) {
    post(
        "getFansListWithUserId",
        QJsonObject{{"user_id", userId}, {"user_type", userType}, {"page", page}, {"limit", limit}},
        s, f);
}
void QZRequestManager::addFollowWithUserId(const QString& userId, const QString& userType,
                                           Success s, Failed f) {
    post("addFollowWithUserId", QJsonObject{{"user_id", userId}, {"user_type", userType}}, s, f);
}
void QZRequestManager::cancelFollowWithFollowId(const QString& followId, const QString& userType,
                                                Success s, Failed f) {
    // Cancelling names the follow itself by "follow_id", whereas addFollowWithUserId names the
    // user by "user_id". Passing a user id here compiles but sends it as a follow id.
    post("cancelFollowWithFollowId", QJsonObject{{"follow_id", followId}, {"user_type", userType}},
         s, f);
}
void QZRequestManager::addStarWithUserId(const QString& userId, const QString& userType, Success s,
                                         Failed f) {
    post("addStarWithUserId", QJsonObject{{"user_id", userId}, {"user_type", userType}}, s, f);
}
void QZRequestManager::cancelStarWithStarId(const QString& starId, const QString& userType,
                                            Success s, Failed f) {
    // Follows the same pattern as cancelling a follow: the like is named by its own id, sent as
    // "zan_id", not by the id of the liked user.
    post("cancelStarWithStarId", QJsonObject{{"zan_id", starId}, {"user_type", userType}}, s, f);
}

// Kept for their callers; they send nothing and never call back.
void QZRequestManager::addMediaInfoMediaId(const QString&, const QString&, Success, Failed) {}
// The callbacks are taken by value and dropped unused, so a caller must not hang a next step or
// the end of a waiting state on them.
void QZRequestManager::adCountInfoWithId(const QString&, long, Success, Failed) {}
void QZRequestManager::adWatchMediaInfoWithId(const QString&, const QString&, Success, Failed) {}
void QZRequestManager::addBtnInfoWithType(const QString&, Success, Failed) {}
