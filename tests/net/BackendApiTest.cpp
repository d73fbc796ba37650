// The local backend keeps the state the client relies on across requests, and checks what it
// must check (signatures, login).
#include "BackendApi.h"

#include "net/QZMD5.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

backend::BackendApi makeApi() {
    return backend::BackendApi(QStringLiteral(VELMORA_SOURCE_DATA_DIR),
                               {"PLAYKEYSIG", "PLAYDATSIG"});
}

} // namespace

TEST(BackendApiTest, StateSurvivesAcrossRequests) {
    auto api = makeApi();
    ASSERT_GE(api.titleCount(), 24);
    const QString base = QStringLiteral("http://127.0.0.1:1");
    auto call = [&](const char* path, QJsonObject params, const QString& token = {},
                    const QString& id = {}) {
        return api.handle({QString::fromLatin1(path), params, token, id, {}}, base);
    };
    const auto login =
        call("/App/User/newLogin", {{"old_key", "D1"}, {"new_key", "P1"}, {"phone_type", "2"}});
    ASSERT_EQ(login.code, 200);
    const QString token = login.data.toObject().value("token").toString();
    const QString uid = login.data.toObject().value("token_id").toString();
    // The same device signs in as the same user.
    EXPECT_EQ(call("/App/User/newLogin", {{"old_key", "D1"}})
                  .data.toObject()
                  .value("token_id")
                  .toString(),
              uid);

    EXPECT_EQ(call("/App/UserCollect/add", {{"vod_id", "1002"}}).code, 401); // signed out
    const auto fav = call("/App/UserCollect/add", {{"vod_id", "1002"}}, token, uid);
    ASSERT_EQ(fav.code, 200);
    const QString collectId = fav.data.toObject().value("collect_id").toString();
    auto favourites =
        call("/App/UserCollect/newIndex", {}, token, uid).data.toObject().value("vod").toArray();
    ASSERT_EQ(favourites.size(), 1);
    EXPECT_EQ(favourites[0].toObject().value("id").toString(), collectId);

    call("/App/UserHistory/add",
         {{"vod_id", "1003"},
          {"play_title", "第1集"},
          {"play_url", "u"},
          {"totaltime", "100"},
          {"nowtime", "25"}},
         token, uid);
    const auto history =
        call("/App/UserHistory/index", {{"page", "1"}, {"limit", "30"}}, token, uid)
            .data.toObject()
            .value("list")
            .toArray();
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].toObject().value("nowtime").toInt(), 25);
    EXPECT_EQ(history[0].toObject().value("play_degree").toString(), "25%");
    call("/App/UserHistory/delete",
         {{"ids",
           QStringLiteral("[\n  \"%1\"\n]").arg(history[0].toObject().value("id").toString())}},
         token, uid);
    EXPECT_TRUE(call("/App/UserHistory/index", {}, token, uid)
                    .data.toObject()
                    .value("list")
                    .toArray()
                    .isEmpty());

    const int before = call("/App/Index/playCommentTotal", {{"vod_id", "1001"}})
                           .data.toObject()
                           .value("total")
                           .toInt();
    EXPECT_EQ(call("/App/VodComment/addComment", {{"vod_id", "1001"}, {"vod_comment", "好看 !"}},
                   token, uid)
                  .code,
              200);
    EXPECT_EQ(call("/App/Index/playCommentTotal", {{"vod_id", "1001"}})
                  .data.toObject()
                  .value("total")
                  .toInt(),
              before + 1);

    const auto follow =
        call("/App/UserInfo/addFollow", {{"user_id", "20001"}, {"user_type", "1"}}, token, uid);
    const auto card =
        call("/App/UserInfo/myPopup", {{"user_id", "20001"}, {"user_type", "1"}}, token, uid)
            .data.toObject();
    EXPECT_EQ(card.value("is_follow").toInt(), 1);
    EXPECT_EQ(card.value("follow_id"), follow.data.toObject().value("follow_id"));
    EXPECT_EQ(call("/App/UserInfo/updateName1", {{"username", "小 明"}}, token, uid).code, 200);
    EXPECT_EQ(
        call("/App/UserInfo/userInfo", {}, token, uid).data.toObject().value("username").toString(),
        "小 明");
}

TEST(BackendApiTest, SignedOperationsAreChecked) {
    auto api = makeApi();
    const QString base = QStringLiteral("http://127.0.0.1:1");
    const QString t = QStringLiteral("1700000000");
    auto play = [&](const QString& sig) {
        return api.handle({"/App/UserInfo/indexPlay",
                           {{"vod_id", "1001"}, {"mobile_time", t}, {"mobile_key", sig}},
                           {},
                           {},
                           {}},
                          base);
    };
    EXPECT_EQ(play(QZMD5::md5(t + "PLAYKEYSIG")).code, 403); // the other operation's text
    const auto ok = play(QZMD5::md5(t + "PLAYDATSIG"));
    ASSERT_EQ(ok.code, 200);
    const QJsonObject item = ok.data.toObject().value("list").toArray().first().toObject();
    EXPECT_EQ(item.value("vod_urlArr").toArray().first().toObject().value("vod_play").toString(),
              base + "/media/demo01/index.m3u8");
    // A series plays the demo media in turn from its own: 1011 starts at demo05.
    const auto series = api.handle(
        {"/App/UserInfo/indexPlay",
         {{"vod_id", "1011"}, {"mobile_time", t}, {"mobile_key", QZMD5::md5(t + "PLAYDATSIG")}},
         {},
         {},
         {}},
        base);
    const QJsonArray episodes = series.data.toObject()
                                    .value("list")
                                    .toArray()
                                    .first()
                                    .toObject()
                                    .value("vod_urlArr")
                                    .toArray();
    ASSERT_EQ(episodes.size(), 12);
    QStringList names;
    for (int e : {0, 1, 2, 11})
        names << episodes[e].toObject().value("vod_play").toString().section('/', -2, -2);
    EXPECT_EQ(names, (QStringList{"demo05", "demo06", "demo01", "demo04"}));
    const auto key = api.handle(
        {"/App/UserInfo/getUserInfo", {{"t", t}, {"s", QZMD5::md5(t + "PLAYKEYSIG")}}, {}, {}, {}},
        base);
    EXPECT_EQ(key.code, 200);
    EXPECT_TRUE(key.data.toObject().value("playKey").toString().isEmpty()); // none set here
    api.setPlayAccess("?key=k1", "https://r/");
    const auto key2 = api.handle(
        {"/App/UserInfo/getUserInfo", {{"t", t}, {"s", QZMD5::md5(t + "PLAYKEYSIG")}}, {}, {}, {}},
        base);
    EXPECT_EQ(key2.data.toObject().value("playKey").toString(), "?key=k1");
    EXPECT_EQ(key2.data.toObject().value("playRef").toString(), "https://r/");
}
