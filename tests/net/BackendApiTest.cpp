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

TEST(BackendApiTest, PhoneBindingRules) {
    auto api = makeApi();
    const QString base = QStringLiteral("http://127.0.0.1:1");
    struct Session {
        QString token, uid;
    };
    auto login = [&](const char* device) {
        const auto r = api.handle({"/App/User/newLogin", {{"old_key", device}}, {}, {}, {}}, base);
        return Session{r.data.toObject().value("token").toString(),
                       r.data.toObject().value("token_id").toString()};
    };
    // Sends the request and, on 200, carries on with the reply's token.
    auto bind = [&](Session& s, const char* path, const char* mobile, const char* captcha,
                    const char* must) {
        const auto r = api.handle(
            {path,
             {{"country_code", "86"}, {"mobile", mobile}, {"captcha", captcha}, {"is_must", must}},
             s.token,
             s.uid,
             {}},
            base);
        if (r.code == 200) {
            const QJsonObject data = r.data.toObject();
            EXPECT_NE(data.value("token").toString(), s.token) << "a new token";
            EXPECT_EQ(data.value("token_id").toString(), s.uid);
            EXPECT_TRUE(api.userFor(s.token, s.uid).isEmpty()) << "the old token stops working";
            s.token = data.value("token").toString();
        }
        return r.code;
    };
    const char* add = "/App/UserInfo/addMobile";
    const char* save = "/App/UserInfo/saveMobile";
    const char* demo = backend::BackendApi::kDemoCaptcha;
    Session a = login("A"), b = login("B");
    EXPECT_EQ(api.handle({"/App/User/sendCap", {{"mobile", ""}}, {}, {}, {}}, base).code, 400);
    EXPECT_EQ(api.handle({"/App/User/sendCap", {{"mobile", "1380"}}, {}, {}, {}}, base).code, 200);
    EXPECT_EQ(bind(a, add, "13800000000", "0000", "0"), 402) << "only the demo code binds";
    EXPECT_EQ(bind(a, add, "13800000000", demo, "0"), 200);
    EXPECT_EQ(bind(b, add, "13800000000", demo, "0"), 400) << "bound to another user";
    EXPECT_EQ(bind(b, add, "13800000000", demo, "1"), 200) << "taken over";
    EXPECT_EQ(bind(a, save, "13900000000", demo, "0"), 200) << "a had lost the number";
    EXPECT_EQ(bind(a, save, "13700000000", demo, "0"), 400) << "a has another number";
    EXPECT_EQ(bind(a, save, "13700000000", demo, "1"), 200);
}
