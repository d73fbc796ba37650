// Every backend operation, walked as a table against the local backend's request log: the path,
// the parameters and whether the progress indicator shows.
#include "NetFixture.h"

#include "net/ApiOperations.h"
#include "net/QZMD5.h"
#include "support/VirtualClock.h"

#include <QFile>

#include <QSet>
#include <QTemporaryDir>
#include <algorithm>

namespace {

using S = QZRequestManager::Success;
using F = QZRequestManager::Failed;

// One row is one call and what the backend should log for it. The loop compares the path with both
// the operation table and the request log, and the quiet flag with both the progress events and
// isQuietPath.
struct Row {
    const char* operation;
    // Operations take different arguments, so each row wraps its call in a lambda with one common
    // shape; the loop supplies the client and the two callbacks.
    std::function<void(QZRequestManager&, S, F)> call;
    const char* path;  // "" for the operations that send nothing
    QJsonValue params; // Undefined: no request_key; Null: checked by `check`
    // True means that no "hud" event may be recorded for the call.
    bool quiet;
    // A row whose params are Null must set this, since the loop then calls it without testing it,
    // and calling an empty std::function throws. Such rows are for values that depend on the
    // current time.
    std::function<void(const QJsonObject&)> check = nullptr;
};

// Undefined differs from an empty object: an operation without parameters still sends a
// request_key holding {}, while a row marked with none() sends no request_key at all.
QJsonValue none() {
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

// Adds nothing of its own; the server, context, feedback, client and waiting helpers used below
// come from NetFixture.
class ApiOperationsTest : public NetFixture {};

// Signs in, runs each row on its own against the log, and finally checks that no listed operation
// was left out of the table. Rows share the one signed-in context and server, so they run in
// sequence.
TEST_F(ApiOperationsTest, EveryOperationSendsItsPathParametersAndIndicator) {
    // One backend for all: the host-list operation is logged with the others.
    NetConfig::setFallbackHostOverride(server.baseUrl());
    context->hosts = QJsonArray{server.baseUrl()};
    context->share = QString(); // an empty inviter id is still sent
    {
        // Signing in comes first because the backend answers some operations, such as adding to
        // the collection, only with a valid token pair. The pair is copied from the reply into the
        // context by hand.
        Outcome login;
        client().userLoginWithsuccess(login.onSuccess(), login.onFailed());
        ASSERT_TRUE(wait([&] { return login.done(); }));
        context->tokenValue = login.reply.value("data").toObject().value("token").toString();
        context->tokenIdValue = login.reply.value("data").toObject().value("token_id").toString();
        // Stopping here gives one clear failure instead of one for every row that needs a
        // signed-in user.
        ASSERT_FALSE(context->tokenValue.isEmpty());
    }
    // The directory is deleted when this object goes out of scope, so it has to live until the
    // upload row has run.
    QTemporaryDir dir;
    const QString picture = dir.filePath("p.jpg");
    {
        // The inner scope closes the file, which flushes its bytes to disk before the upload reads
        // it.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xFF\xD8\xFF jpeg");
    }
    // Expected for operations that have no parameters but still send a request_key.
    const QJsonObject empty;
    const QJsonArray ids{12, 34};
    // The delete operations send the list as one text value, not as a JSON array. The text is the
    // indented form with line breaks, so [12, 34] must arrive exactly like this.
    const QString idsText = QStringLiteral("[\n  12,\n  34\n]");
    // Builds a check for a signed request. The time is taken from the request itself and the
    // signature is recomputed as the MD5 of that text followed by the signing text: a time of
    // "1700000000" is hashed as "1700000000" directly followed by signText.
    auto signedWith = [](const char* timeKey, const char* sigKey, const char* signText) {
        // The returned lambda outlives this call, so it captures by value. What it copies are
        // pointers, which stay valid because the callers pass string literals.
        return [=](const QJsonObject& p) {
            const QString t = p.value(timeKey).toString();
            // The few seconds of tolerance cover the delay between sending the request and
            // checking it. A missing time reads as 0 and fails here.
            EXPECT_NEAR(t.toLongLong(), kit::nowSeconds(), 5);
            EXPECT_EQ(p.value(sigKey).toString(), QZMD5::md5(t + QString::fromLatin1(signText)));
        };
    };
    // Used both as the argument and as the expected parameters: the filters pass through
    // unchanged, and the empty ones are sent too.
    const QJsonObject siftDic{{"page", "1"},    {"limit", "30"},  {"pid", "2"},
                              {"area_val", ""}, {"type_val", ""}, {"year_val", ""},
                              {"play_val", "1"}};
    // The phone operations pick named fields from this object instead of forwarding it. The code
    // request takes just the number and the country code, while binding and changing take the
    // first four.
    const QJsonObject phoneDic{{"country_code", "86"},
                               {"mobile", "13800000000"},
                               {"captcha", "1234"},
                               {"is_must", "0"},
                               {"extra", "not sent"}};

    // An operation may have several rows when an argument changes the request. An empty order is
    // left out by getIndexListPid, whereas getSearchWithKeyWords sends order_val as "" and a
    // feedback without a video id sends vod_id as "". The suffix given to getLaunchAdsWithPath is
    // appended to its path. In the comment row the caller's version_id "0" is replaced by the
    // app's own "1.3.9", and the device fields are added. Spaces, line breaks and Chinese text
    // must arrive unaltered.
    const std::vector<Row> rows = {
        {"getApiHostUrlsSussess", [](auto& c, S s, F f) { c.getApiHostUrlsSussess(s, f); }, "/App/User/backInfo", none(), true},
        {"getNowSecretSussess", [](auto& c, S s, F f) { c.getNowSecretSussess(s, f); }, "/App/UserInfo/getUserInfo",
         QJsonValue(QJsonValue::Null), true, signedWith("t", "s", "Vm7QpK2xLs")},
        {"userLoginWithsuccess", [](auto& c, S s, F f) { c.userLoginWithsuccess(s, f); }, "/App/User/newLogin",
         QJsonObject{{"phone_type", "2"}, {"old_key", "DEVICE-1"}, {"new_key", "PROVIDER-1"}, {"recommend", ""}}, true},
        {"userGetInfoSuccess", [](auto& c, S s, F f) { c.userGetInfoSuccess(s, f); }, "/App/UserInfo/userInfo", empty, true},
        {"getLatestVersionSuccess", [](auto& c, S s, F f) { c.getLatestVersionSuccess(s, f); }, "/App/VersionInfo/newIndex",
         QJsonObject{{"app_uid", "13"}}, true},
        {"getLaunchAdsWithPath", [](auto& c, S s, F f) { c.getLaunchAdsWithPath("", s, f); }, "/App/Config/splashInfo", empty, true},
        {"getLaunchAdsWithPath", [](auto& c, S s, F f) { c.getLaunchAdsWithPath("/", s, f); }, "/App/Config/splashInfo/", empty, true},
        {"getNewShareInfoSuccess", [](auto& c, S s, F f) { c.getNewShareInfoSuccess(s, f); }, "/App/UserInfo/newShareInfo", empty, true},
        {"getLimitCacheTimeSussess", [](auto& c, S s, F f) { c.getLimitCacheTimeSussess(s, f); }, "/App/Config/cacheTime", empty, true},
        {"getUserCenterAdSussess", [](auto& c, S s, F f) { c.getUserCenterAdSussess(s, f); }, "/App/UserInfo/backUserAd", empty, true},
        {"getCacheIndexTopAdSuccess", [](auto& c, S s, F f) { c.getCacheIndexTopAdSuccess(s, f); }, "/App/Index/cacheInfo", empty, true},
        {"getMediaPlayBottomAd", [](auto& c, S s, F f) { c.getMediaPlayBottomAd(s, f); }, "/App/Index/screenYInfo", empty, true},
        {"getIndexPid", [](auto& c, S s, F f) { c.getIndexPid(s, f); }, "/App/Index/indexPid", empty, true},
        {"getIndexBannerDataWithPid", [](auto& c, S s, F f) { c.getIndexBannerDataWithPid("7", s, f); }, "/App/Index/newBanner",
         QJsonObject{{"pid", "7"}}, true},
        {"getIndexListPid", [](auto& c, S s, F f) { c.getIndexListPid("2", "", s, f); }, "/App/Index/newIndex",
         QJsonObject{{"pid", "2"}}, true},
        {"getIndexListPid", [](auto& c, S s, F f) { c.getIndexListPid("2", "2", s, f); }, "/App/Index/newIndex",
         QJsonObject{{"pid", "2"}, {"order", "2"}}, true},
        {"getHorListWithPid", [](auto& c, S s, F f) { c.getHorListWithPid("4", s, f); }, "/App/index/getColumnData",
         QJsonObject{{"parent_id", "4"}}, false},
        {"getMediaListWithDic", [](auto& c, S s, F f) { c.getMediaListWithDic({{"pid", "300"}, {"page", "1"}, {"limit", "30"}}, s, f); },
         "/App/Index/indexList", QJsonObject{{"pid", "300"}, {"page", "1"}, {"limit", "30"}}, true},
        {"getSiftDataWithDic", [siftDic](auto& c, S s, F f) { c.getSiftDataWithDic(siftDic, s, f); }, "/App/Index/backScreenData",
         siftDic, false},
        {"getMediaSiftSuccess", [](auto& c, S s, F f) { c.getMediaSiftSuccess(s, f); }, "/App/Index/screenData", empty, true},
        {"getIndexPopluarsWithShowId", [](auto& c, S s, F f) { c.getIndexPopluarsWithShowId("5", s, f); }, "/App/Index/getPopulars",
         QJsonObject{{"show_id", "5"}}, true},
        {"getIndexPopluarsWithShowId", [](auto& c, S s, F f) { c.getIndexPopluarsWithShowId("5", "7", s, f); },
         "/App/Index/getPopulars", QJsonObject{{"show_id", "5"}, {"show_pid", "7"}}, true},
        {"getActivityDataSuccess", [](auto& c, S s, F f) { c.getActivityDataSuccess(s, f); }, "/App/Index/activity0115", empty, true},
        {"addSpecialCollectWithCotId", [](auto& c, S s, F f) { c.addSpecialCollectWithCotId("300", s, f); }, "/App/UserCollect/addZt",
         QJsonObject{{"zt_id", "300"}}, false},
        {"deleteSpecialCollectWithCotIds", [ids](auto& c, S s, F f) { c.deleteSpecialCollectWithCotIds(ids, s, f); },
         "/App/UserCollect/deleteZt", QJsonObject{{"ids", idsText}}, false},
        {"getIndexHotWordsSuccess", [](auto& c, S s, F f) { c.getIndexHotWordsSuccess(s, f); }, "/App/Index/getSearchInfo", empty, true},
        {"getSearchHotwordsSuccess", [](auto& c, S s, F f) { c.getSearchHotwordsSuccess(s, f); }, "/App/VodHots/showHots", empty, true},
        {"getSearchOrderWordsSuccess", [](auto& c, S s, F f) { c.getSearchOrderWordsSuccess(s, f); }, "/App/Index/findOrder", empty, true},
        {"getSearchThinkWords", [](auto& c, S s, F f) { c.getSearchThinkWords("长河", s, f); }, "/App/Index/backThinkVod",
         QJsonObject{{"words", "长河"}}, true},
        {"getSearchWithKeyWords", [](auto& c, S s, F f) { c.getSearchWithKeyWords("长河 落日", "", s, f); }, "/App/Index/findMoreVod",
         QJsonObject{{"keywords", "长河 落日"}, {"order_val", ""}}, false},
        {"getMediaPlayAdSuccess", [](auto& c, S s, F f) { c.getMediaPlayAdSuccess(s, f); }, "/App/Index/getPlayAdInfo", empty, true},
        {"getPlayDataWithMeidaId", [](auto& c, S s, F f) { c.getPlayDataWithMeidaId("1001", s, f); }, "/App/UserInfo/indexPlay",
         QJsonValue(QJsonValue::Null), false,
         [signedWith](const QJsonObject& p) {
             // The play request carries the video id beside the signature, so both are checked;
             // its time and signature travel under other names than in getNowSecretSussess and use
             // another signing text.
             EXPECT_EQ(p.value("vod_id").toString(), "1001");
             signedWith("mobile_time", "mobile_key", "Rt4NwZ8yHc")(p);
         }},
        {"getCommentWithVodId", [](auto& c, S s, F f) { c.getCommentWithVodId("1001", 1, 20, s, f); }, "/App/Index/playComment",
         QJsonObject{{"vod_id", "1001"}, {"page", "1"}, {"limit", "20"}}, true},
        {"getcommentTotalWithMediaId", [](auto& c, S s, F f) { c.getcommentTotalWithMediaId("1001", s, f); },
         "/App/Index/playCommentTotal", QJsonObject{{"vod_id", "1001"}}, true},
        {"addCommentWithDataDic",
         [](auto& c, S s, F f) { c.addCommentWithDataDic({{"vod_id", "1001"}, {"vod_comment", "好看 !\n再来"}, {"version_id", "0"}}, s, f); },
         "/App/VodComment/addComment",
         QJsonObject{{"vod_id", "1001"}, {"vod_comment", "好看 !\n再来"}, {"phone_init", "TestPhone"},
                     {"version_id", "1.3.9"}, {"phone_os", "13.50"}, {"app_name", "Velmora影视"}},
         false},
        {"collectionsAddListWithMediaId", [](auto& c, S s, F f) { c.collectionsAddListWithMediaId("1001", s, f); },
         "/App/UserCollect/add", QJsonObject{{"vod_id", "1001"}}, false},
        {"collectionsDeleListWithMediaIds", [ids](auto& c, S s, F f) { c.collectionsDeleListWithMediaIds(ids, s, f); },
         "/App/UserCollect/delete", QJsonObject{{"ids", idsText}}, false},
        {"getMediaUserCardInfoWithType", [](auto& c, S s, F f) { c.getMediaUserCardInfoWithType("1", "20001", s, f); },
         "/App/UserInfo/myPopup", QJsonObject{{"user_id", "20001"}, {"user_type", "1"}}, true},
        {"histroyAddListWithMediaId",
         [](auto& c, S s, F f) { c.histroyAddListWithMediaId("1001", "第1集", "http://m/1.m3u8", 3600, -5, s, f); },
         "/App/UserHistory/add",
         QJsonObject{{"vod_id", "1001"}, {"play_title", "第1集"}, {"play_url", "http://m/1.m3u8"}, {"totaltime", "3600"},
                     {"nowtime", "-5"}},
         true},
        {"userSendCapWithDataDic", [phoneDic](auto& c, S s, F f) { c.userSendCapWithDataDic(phoneDic, s, f); }, "/App/User/sendCap",
         QJsonObject{{"mobile", "13800000000"}, {"country_code", "86"}}, false},
        {"userBindTelWithDataDic", [phoneDic](auto& c, S s, F f) { c.userBindTelWithDataDic(phoneDic, s, f); },
         "/App/UserInfo/addMobile",
         QJsonObject{{"country_code", "86"}, {"mobile", "13800000000"}, {"captcha", "1234"}, {"is_must", "0"}}, false},
        {"userUpdateTelWithDataDic", [phoneDic](auto& c, S s, F f) { c.userUpdateTelWithDataDic(phoneDic, s, f); },
         "/App/UserInfo/saveMobile",
         QJsonObject{{"country_code", "86"}, {"mobile", "13800000000"}, {"captcha", "1234"}, {"is_must", "0"}}, false},
        {"userUpdateNickName", [](auto& c, S s, F f) { c.userUpdateNickName("小 明", s, f); }, "/App/UserInfo/updateName1",
         QJsonObject{{"username", "小 明"}}, false},
        {"getBackUserPicSuccess", [](auto& c, S s, F f) { c.getBackUserPicSuccess(s, f); }, "/App/User/backUserPic", empty, false},
        {"updateUserPicWithPicId", [](auto& c, S s, F f) { c.updateUserPicWithPicId("3", s, f); }, "/App/UserInfo/newUpdatePic",
         QJsonObject{{"id", "3"}}, false},
        {"userUploadHeaderPicWithDataDic",
         [picture](auto& c, S s, F f) { c.userUploadHeaderPicWithDataDic({{"path", picture}}, s, f); }, "/App/UserInfo/upload",
         none(), false},
        {"userUpdateHeaderPicWithPicUrl", [](auto& c, S s, F f) { c.userUpdateHeaderPicWithPicUrl("http://p/1.jpeg", s, f); },
         "/App/UserInfo/updataPic1", QJsonObject{{"pic", "http://p/1.jpeg"}}, false},
        {"getSysMsgSuccess", [](auto& c, S s, F f) { c.getSysMsgSuccess(s, f); }, "/App/Index/getSysMess", empty, false},
        {"getConverDataSuccess", [](auto& c, S s, F f) { c.getConverDataSuccess(s, f); }, "/App/UserInfo/shareExchange", empty, false},
        {"userConvertVipWithShareId", [](auto& c, S s, F f) { c.userConvertVipWithShareId("2", s, f); }, "/App/UserInfo/getShareVip",
         QJsonObject{{"share_id", "2"}}, false},
        {"getUserShareDetaiListWithCurPage", [](auto& c, S s, F f) { c.getUserShareDetaiListWithCurPage(2, 15, s, f); },
         "/App/UserInfo/getShareOrderList", QJsonObject{{"page", "2"}, {"limit", "15"}}, false},
        {"getFeedBacTypeSuccess", [](auto& c, S s, F f) { c.getFeedBacTypeSuccess(s, f); }, "/App/Help/feedTag", empty, false},
        {"addFeedBackWithfeedId",
         [](auto& c, S s, F f) { c.addFeedBackWithfeedId("1", "卡 顿", "http://p/f.jpeg", "138", std::nullopt, "http://m/x", s, f); },
         "/App/FeedInfo/addInfo",
         QJsonObject{{"tag_id", "1"}, {"feed_cont", "卡 顿"}, {"feed_pic", "http://p/f.jpeg"}, {"contact_number", "138"},
                     {"vod_id", ""}, {"feed_url", "http://m/x"}, {"phone_init", "TestPhone"}, {"version_id", "1.3.9"},
                     {"app_name", "Velmora影视"}},
         false},
        {"getFeedBackListSuccess", [](auto& c, S s, F f) { c.getFeedBackListSuccess(s, f); }, "/App/FeedInfo/feedHistory", empty, false},
        {"getBusinessSuccess", [](auto& c, S s, F f) { c.getBusinessSuccess(s, f); }, "/App/Config/Business", empty, false},
        {"historyGetListWithDic", [](auto& c, S s, F f) { c.historyGetListWithDic({{"page", "1"}, {"limit", "30"}}, s, f); },
         "/App/UserHistory/index", QJsonObject{{"page", "1"}, {"limit", "30"}}, true},
        {"historyDeleListWithMediaIds", [ids](auto& c, S s, F f) { c.historyDeleListWithMediaIds(ids, s, f); },
         "/App/UserHistory/delete", QJsonObject{{"ids", idsText}}, false},
        {"collectionsGetListWithDic", [](auto& c, S s, F f) { c.collectionsGetListWithDic(QJsonObject(), s, f); },
         "/App/UserCollect/newIndex", empty, false},
        {"getMediaUserInfoMediasWithType",
         [](auto& c, S s, F f) { c.getMediaUserInfoMediasWithType("1", "20001", "1", "20", s, f); }, "/App/UserInfo/myInfo",
         QJsonObject{{"user_id", "20001"}, {"user_type", "1"}, {"page", "1"}, {"limit", "20"}}, false},
        {"getFollowListWithUserId", [](auto& c, S s, F f) { c.getFollowListWithUserId("20001", "1", s, f); },
         "/App/UserInfo/myFollowList", QJsonObject{{"user_id", "20001"}, {"user_type", "1"}}, false},
        {"getFansListWithUserId", [](auto& c, S s, F f) { c.getFansListWithUserId("20001", "1", "1", "20", s, f); },
         "/App/UserInfo/myFansList", QJsonObject{{"user_id", "20001"}, {"user_type", "1"}, {"page", "1"}, {"limit", "20"}}, false},
        {"addFollowWithUserId", [](auto& c, S s, F f) { c.addFollowWithUserId("20001", "1", s, f); }, "/App/UserInfo/addFollow",
         QJsonObject{{"user_id", "20001"}, {"user_type", "1"}}, true},
        {"cancelFollowWithFollowId", [](auto& c, S s, F f) { c.cancelFollowWithFollowId("9", "1", s, f); },
         "/App/UserInfo/cancelFollow", QJsonObject{{"follow_id", "9"}, {"user_type", "1"}}, true},
        {"addStarWithUserId", [](auto& c, S s, F f) { c.addStarWithUserId("20001", "1", s, f); }, "/App/UserInfo/addZan",
         QJsonObject{{"user_id", "20001"}, {"user_type", "1"}}, true},
        {"cancelStarWithStarId", [](auto& c, S s, F f) { c.cancelStarWithStarId("9", "1", s, f); }, "/App/UserInfo/cancelZan",
         QJsonObject{{"zan_id", "9"}, {"user_type", "1"}}, true},
        {"addMediaInfoMediaId", [](auto& c, S s, F f) { c.addMediaInfoMediaId("1001", "1", s, f); }, "", none(), true},
        {"adCountInfoWithId", [](auto& c, S s, F f) { c.adCountInfoWithId("5", 2, s, f); }, "", none(), true},
        {"adWatchMediaInfoWithId", [](auto& c, S s, F f) { c.adWatchMediaInfoWithId("5", "7", s, f); }, "", none(), true},
        {"addBtnInfoWithType", [](auto& c, S s, F f) { c.addBtnInfoWithType("1", s, f); }, "", none(), true},
    };

    // Names are collected rather than paths, as several rows may exercise one operation.
    QSet<QString> covered;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        covered << QString::fromLatin1(row.operation);
        // Fields 0 to 3 of the path split at "/" keep its first three segments:
        // "/App/Config/splashInfo/" becomes "/App/Config/splashInfo". An empty path stays empty,
        // so the operations that send nothing must have no path in the table either.
        EXPECT_EQ(
            ApiOperations::pathOf(row.operation),
            QString::fromLatin1(row.path).section('/', 0, 3)); // the suffix "/" is the caller's
        // The log and the recorded events are emptied before the call, so that the first entry
        // afterwards belongs to this row.
        server.clearLog();
        feedback->events.clear();
        Outcome out;
        row.call(client(), out.onSuccess(), out.onFailed());
        // For these operations silence is the expected result: no callback, no request and no
        // progress event.
        if (QByteArray(row.path).isEmpty()) {
            // There is no completion to wait for, so the test lets things settle first; checking
            // at once could miss a request that is sent a little later.
            settle();
            EXPECT_FALSE(out.done());
            EXPECT_TRUE(server.requestLog().empty());
            EXPECT_TRUE(feedback->events.isEmpty());
            continue;
        }
        // On a timeout the whole test stops, because the late request could otherwise land in the
        // next row's log.
        ASSERT_TRUE(wait([&] { return out.done(); }));
        // Follow-up requests (the host list's backup fetch) finish inside this row.
        ASSERT_TRUE(wait([] { return kit::HttpClient::shared().inFlight() == 0; }));
        // done() alone does not tell success from failure, and the count also catches a success
        // callback that runs twice.
        EXPECT_EQ(out.successes, 1);
        const auto log = server.requestLog();
        // More than one entry is allowed, because the host list operation sends a follow-up
        // request. Only the first entry is compared.
        ASSERT_GE(log.size(), 1u);
        EXPECT_EQ(log[0].path, row.path);
        // Null selects the row's own check. Undefined is not null in Qt's JSON, so a none() row
        // goes to the comparison below, where its logged parameters must be undefined as well.
        if (row.params.isNull())
            row.check(log[0].params.toObject());
        else
            EXPECT_EQ(log[0].params, row.params);
        // Tells a request with empty parameters from one without any: {} requires a request_key,
        // and Undefined forbids it.
        EXPECT_EQ(log[0].hasRequestKey, !row.params.isUndefined());
        // This looks at what the user would see, and the next check at the rule for the path; both
        // have to agree with the row.
        EXPECT_EQ(feedback->events.contains("hud"), !row.quiet);
        // The full path is passed, suffix included, so "/App/Config/splashInfo/" has to count as
        // quiet just like the path without the slash.
        EXPECT_EQ(QZRequestManager::isQuietPath(QString::fromLatin1(row.path)), row.quiet);
    }
    // The check in the other direction: an operation added to the table without a row here fails
    // by name.
    for (const ApiOperation& op : ApiOperations::all())
        EXPECT_TRUE(covered.contains(QString::fromLatin1(op.name))) << op.name;
}

// The signature depends on the time in whole seconds, so calls made within one second share it,
// and the backend has to accept the repeated value.
TEST_F(ApiOperationsTest, TwoSignedRequestsInOneSecondCarryTheSameSignature) {
    context->hosts = QJsonArray{server.baseUrl()};
    testsupport::ScopedVirtualClock clock; // time stands still: both calls fall in one second
    Outcome a;
    Outcome b;
    Outcome c;
    // None of the three calls waits for the one before it, which is why the arrival order is not
    // fixed.
    client().getNowSecretSussess(a.onSuccess(), a.onFailed());
    client().getNowSecretSussess(b.onSuccess(), b.onFailed());
    client().getPlayDataWithMeidaId("1001", c.onSuccess(), c.onFailed());
    // All three have to finish before the log is read, or it could hold fewer entries than
    // expected.
    ASSERT_TRUE(wait([&] { return a.done() && b.done() && c.done(); }));
    auto log = server.requestLog(); // three requests in flight at once: sort them
    ASSERT_EQ(log.size(), 3u);
    // Sorting by path puts the two getUserInfo requests at 0 and 1 and indexPlay at 2. The order
    // of the first two does not matter, because they are expected to be equal.
    std::sort(log.begin(), log.end(), [](const auto& x, const auto& y) { return x.path < y.path; });
    // Guards the indexes used below: if the sort order or a path changed, the comparisons would
    // pair the wrong requests.
    ASSERT_EQ(log[0].path, "/App/UserInfo/getUserInfo");
    EXPECT_EQ(log[0].params, log[1].params);
    // Both operations read the same clock, though they send the time under different names.
    EXPECT_EQ(log[0].params.toObject().value("t"), log[2].params.toObject().value("mobile_time"));
    // With equal times, a difference can come only from the signing text, which each operation has
    // for itself.
    EXPECT_NE(log[0].params.toObject().value("s"), log[2].params.toObject().value("mobile_key"));
    EXPECT_EQ(a.reply.value("code").toInt(), 200); // the backend accepted the signature
    EXPECT_EQ(c.reply.value("code").toInt(), 200);
}
