// The local backend keeps the state the client relies on across requests, and checks what it
// must check (signatures, login).
#include "BackendApi.h"
#include "BackendServer.h"

#include "net/QZMD5.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <httplib.h>

namespace {

// Each test builds its own backend, so users, lists and bindings do not carry over. Of the two
// signing texts, the first is checked by getUserInfo and the second by indexPlay.
backend::BackendApi makeApi() {
    return backend::BackendApi(QStringLiteral(VELMORA_SOURCE_DATA_DIR),
                               {"PLAYKEYSIG", "PLAYDATSIG"});
}

} // namespace

// The steps build on one another within a single backend: the token pair from the sign-in is used
// for the writes, and each write is then read back through another operation.
TEST(BackendApiTest, StateSurvivesAcrossRequests) {
    auto api = makeApi();
    // The later steps refer to titles by id, so a data directory that did not load should stop the
    // test here.
    ASSERT_GE(api.titleCount(), 24);
    // Requests go straight to handle(), so nothing listens at this address.
    const QString base = QStringLiteral("http://127.0.0.1:1");
    // Leaving out the token and id sends the request as a signed-out client.
    auto call = [&](const char* path, QJsonObject params, const QString& token = {},
                    const QString& id = {}) {
        return api.handle({QString::fromLatin1(path), params, token, id, {}}, base);
    };
    const auto login =
        call("/App/User/newLogin", {{"old_key", "D1"}, {"new_key", "P1"}, {"phone_type", "2"}});
    ASSERT_EQ(login.code, 200);
    QString token = login.data.toObject().value("token").toString();
    const QString uid = login.data.toObject().value("token_id").toString();
    // The same device signs in as the same user.
    EXPECT_EQ(call("/App/User/newLogin", {{"old_key", "D1"}})
                  .data.toObject()
                  .value("token_id")
                  .toString(),
              uid);

    // Without the demo lists a new user starts with.
    api.setHistory(uid, {});
    // With both lists emptied, the sizes checked below count just what this test adds.
    api.setFavourites(uid, {});
    EXPECT_EQ(call("/App/UserCollect/add", {{"vod_id", "1002"}}).code, 401); // signed out
    const auto fav = call("/App/UserCollect/add", {{"vod_id", "1002"}}, token, uid);
    ASSERT_EQ(fav.code, 200);
    const QString collectId = fav.data.toObject().value("collect_id").toString();
    // The favourites arrive under the key "1", unlike the history, which arrives under "list".
    auto favourites =
        call("/App/UserCollect/newIndex", {}, token, uid).data.toObject().value("1").toArray();
    ASSERT_EQ(favourites.size(), 1);
    // The id returned on adding is the id of the list entry, distinct from the video's vod_id.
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
    // The position is sent as the text "25" and comes back as a number; toInt() on a JSON string
    // would give 0.
    EXPECT_EQ(history[0].toObject().value("nowtime").toInt(), 25);
    // Watched time over total time: 25 of 100 gives "25%".
    EXPECT_EQ(history[0].toObject().value("play_degree").toString(), "25%");
    // Deleting takes the ids as indented JSON text, the form the client sends, and names the
    // history entry by its own id rather than by the video's.
    call("/App/UserHistory/delete",
         {{"ids",
           QStringLiteral("[\n  \"%1\"\n]").arg(history[0].toObject().value("id").toString())}},
         token, uid);
    // Without page and limit the request is still answered, and the list is empty now that its one
    // entry is deleted.
    EXPECT_TRUE(call("/App/UserHistory/index", {}, token, uid)
                    .data.toObject()
                    .value("list")
                    .toArray()
                    .isEmpty());

    // The video may already have comments, so the test compares the total before and after instead
    // of expecting a fixed number. Reading it needs no sign-in.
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

    // The follow id is kept because the card must report the same one; a client cancels a follow
    // by that id, not by the user's.
    const auto follow =
        call("/App/UserInfo/addFollow", {{"user_id", "20001"}, {"user_type", "1"}}, token, uid);
    const auto card =
        call("/App/UserInfo/myPopup", {{"user_id", "20001"}, {"user_type", "1"}}, token, uid)
            .data.toObject();
    EXPECT_EQ(card.value("is_follow").toInt(), 1);
    EXPECT_EQ(card.value("follow_id"), follow.data.toObject().value("follow_id"));
    EXPECT_EQ(call("/App/UserInfo/updateName1", {{"username", "小 明"}}, token, uid).code, 200);
    // Reads the name back with a separate request, which shows that the change was stored and not
    // just acknowledged.
    EXPECT_EQ(
        call("/App/UserInfo/userInfo", {}, token, uid).data.toObject().value("username").toString(),
        "小 明");
}

TEST(BackendApiTest, SignedOperationsAreChecked) {
    auto api = makeApi();
    const QString base = QStringLiteral("http://127.0.0.1:1");
    // A fixed time makes the signatures the same in each run.
    const QString t = QStringLiteral("1700000000");
    // The token pair is left empty: this operation is checked by its signature, not by a sign-in.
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
    // The media address begins with the base passed to handle(), so it follows the address at
    // which the client reached the backend.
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
    // The checks below index up to 11, so a shorter list has to stop the test first.
    ASSERT_EQ(episodes.size(), 12);
    QStringList names;
    // The six demo media repeat in a cycle that starts at 5 for this title. Index 0 gives demo05
    // and 1 gives demo06, 2 wraps round to demo01, and 11 gives (4 + 11) mod 6 + 1 = 4, so demo04.
    // The episode number in the path is the index plus one.
    for (int e : {0, 1, 2, 11})
        names << episodes[e].toObject().value("vod_play").toString().section("/media/", 1);
    // Each episode has an address of its own: the rotated title, and "ep<N>/" after the first.
    EXPECT_EQ(names, (QStringList{"demo05/index.m3u8", "demo06/ep2/index.m3u8",
                                  "demo01/ep3/index.m3u8", "demo04/ep12/index.m3u8"}));
    const auto key = api.handle(
        {"/App/UserInfo/getUserInfo", {{"t", t}, {"s", QZMD5::md5(t + "PLAYKEYSIG")}}, {}, {}, {}},
        base);
    EXPECT_EQ(key.code, 200);
    EXPECT_TRUE(key.data.toObject().value("playKey").toString().isEmpty()); // none set here
    // The values can be set while the backend is in use, and the next reply carries them.
    api.setPlayAccess("?key=k1", "https://r/");
    const auto key2 = api.handle(
        {"/App/UserInfo/getUserInfo", {{"t", t}, {"s", QZMD5::md5(t + "PLAYKEYSIG")}}, {}, {}, {}},
        base);
    EXPECT_EQ(key2.data.toObject().value("playKey").toString(), "?key=k1");
    EXPECT_EQ(key2.data.toObject().value("playRef").toString(), "https://r/");
}

// The binding steps are one story told in order: each relies on who holds which number after the
// step before, so they cannot be rearranged or run singly.
TEST(BackendApiTest, PhoneBindingRules) {
    auto api = makeApi();
    const QString base = QStringLiteral("http://127.0.0.1:1");
    // The token changes with each successful binding while the user id stays, so the two are kept
    // together and the helper updates the token in place.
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
        // Adding and changing a number take the same fields, so one helper serves both paths.
        const auto r = api.handle(
            {path,
             {{"country_code", "86"}, {"mobile", mobile}, {"captcha", captcha}, {"is_must", must}},
             s.token,
             s.uid,
             {}},
            base);
        // A refused binding leaves the session as it was, and the old token is used for the next
        // step.
        if (r.code == 200) {
            const QJsonObject data = r.data.toObject();
            EXPECT_NE(data.value("token").toString(), s.token) << "a new token";
            EXPECT_EQ(data.value("token_id").toString(), s.uid);
            // This has to run before the session takes the new token; afterwards the lookup would
            // find the user.
            EXPECT_TRUE(api.userFor(s.token, s.uid).isEmpty()) << "the old token stops working";
            s.token = data.value("token").toString();
        }
        return r.code;
    };
    const char* add = "/App/UserInfo/addMobile";
    const char* save = "/App/UserInfo/saveMobile";
    const char* demo = backend::BackendApi::kDemoCaptcha;
    // Different device keys give two separate users, as the conflict between them requires.
    Session a = login("A"), b = login("B");
    EXPECT_EQ(api.handle({"/App/User/sendCap", {{"mobile", ""}}, {}, {}, {}}, base).code, 400);
    EXPECT_EQ(api.handle({"/App/User/sendCap", {{"mobile", "138000"}}, {}, {}, {}}, base).code, 200);
    // The code is wrong and the number is free, so 402 here concerns the code, whereas a conflict
    // over a number gives 400.
    EXPECT_EQ(bind(a, add, "13800000000", "0000", "0"), 402) << "only the demo code binds";
    // User a now holds the number. User b is refused it with is_must "0" and takes it with "1",
    // which leaves a without one. For that reason a can set 139... without forcing, but replacing
    // 139... by 137... needs "1" again.
    EXPECT_EQ(bind(a, add, "13800000000", demo, "0"), 200);
    EXPECT_EQ(bind(b, add, "13800000000", demo, "0"), 400) << "bound to another user";
    EXPECT_EQ(bind(b, add, "13800000000", demo, "1"), 200) << "taken over";
    EXPECT_EQ(bind(a, save, "13900000000", demo, "0"), 200) << "a had lost the number";
    EXPECT_EQ(bind(a, save, "13700000000", demo, "0"), 400) << "a has another number";
    EXPECT_EQ(bind(a, save, "13700000000", demo, "1"), 200);
}

// A number is what an SMS gateway takes: 6 to 15 digits, at the code request and at binding.
TEST(BackendApiTest, PhoneNumbersAreSixToFifteenDigits) {
    auto api = makeApi();
    const QString base = QStringLiteral("http://127.0.0.1:1");
    const auto login = api.handle({"/App/User/newLogin", {{"old_key", "P"}}, {}, {}, {}}, base);
    QString token = login.data.toObject().value("token").toString();
    const QString uid = login.data.toObject().value("token_id").toString();
    // The limits are tested from both sides: 5 and 16 digits fail, 6 and 15 pass. The other rows
    // have a fitting length but contain a letter, a plus sign or spaces, none of which is removed
    // for the user.
    struct Case {
        const char* mobile;
        bool accepted;
    } cases[] = {{"12345", false},          {"123456", true},   {"123456789012345", true},
                 {"1234567890123456", false}, {"13800a00000", false}, {"+8613800000000", false},
                 {"138 0000 0000", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mobile);
        const auto sent = api.handle({"/App/User/sendCap", {{"mobile", c.mobile}}, {}, {}, {}}, base);
        // A malformed number gives 402 with a message, while an empty one, tested above, gives
        // 400.
        EXPECT_EQ(sent.code, c.accepted ? 200 : 402);
        if (!c.accepted) {
            EXPECT_EQ(sent.msg, QStringLiteral("请输入正确的手机号码"));
        }
        // Forcing is needed because the user already holds a number after the first accepted row;
        // with "0" the next valid number would be refused as a conflict and not judged by its
        // format.
        const auto bound = api.handle({"/App/UserInfo/addMobile",
                                       {{"country_code", "86"},
                                        {"mobile", c.mobile},
                                        {"captcha", backend::BackendApi::kDemoCaptcha},
                                        {"is_must", "1"}},
                                       token,
                                       uid,
                                       {}},
                                      base);
        // The format is checked again at binding, so a client that skips the code request gets the
        // same answer.
        EXPECT_EQ(bound.code, c.accepted ? 200 : 402);
        if (!c.accepted)
            EXPECT_EQ(bound.msg, QStringLiteral("请输入正确的手机号码"));
        else // a binding signs the user in anew
            token = bound.data.toObject().value("token").toString();
    }
}

// Paging parameters come from the client: any page and limit answer at once with a bounded list.
TEST(BackendApiTest, PagingParametersAreBounded) {
    auto api = makeApi();
    const QString base = QStringLiteral("http://127.0.0.1:1");
    const auto login = api.handle({"/App/User/newLogin", {{"old_key", "D9"}}, {}, {}, {}}, base);
    // The history is a list of the signed-in user, so the requests below carry the token pair.
    QString token = login.data.toObject().value("token").toString();
    const QString uid = login.data.toObject().value("token_id").toString();
    // The values are chosen to overflow 32-bit arithmetic. Page 3 with a limit of 2^30 starts at 2
    // * 2^30 = 2^31, one past the largest int. With the largest int as limit, page 2 starts at
    // 2147483647, and adding the limit for the end goes past the range. The last row has 20 digits
    // and does not fit a 64-bit integer at all.
    struct Case {
        const char* name;
        const char* page;
        const char* limit;
    } cases[] = {
        {"a limit of 2^30 on page 3", "3", "1073741824"},
        {"the largest int as limit", "2", "2147483647"},
        {"the largest int as page", "2147483647", "30"},
        {"both huge", "2147483647", "2147483647"},
        {"past 64 bits", "99999999999999999999", "99999999999999999999"},
    };
    // These operations all page a list, and each must hold to the bound.
    for (const char* path : {"/App/Index/indexList", "/App/Index/backScreenData",
                             "/App/Index/playComment", "/App/UserHistory/index"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(path) + ": " + c.name);
            // One set of parameters serves all four paths; the video id is there for the comments.
            const auto reply = api.handle(
                {path, {{"page", c.page}, {"limit", c.limit}, {"vod_id", "1002"}}, token, uid, {}},
                base);
            EXPECT_EQ(reply.code, 200);
            // A page far beyond the end may be empty; what matters is that the requested limit
            // cannot push the list above 100 entries.
            EXPECT_LE(reply.data.toObject().value("list").toArray().size(), 100);
        }
    }
}

// A payload the backend cannot decrypt is an error, never a request without parameters.
TEST(BackendApiTest, AnUndecryptablePayloadIsRefused) {
    // This test needs the real server over HTTP, since requests passed to BackendApi directly
    // already carry decoded parameters.
    backend::BackendServer server;
    // Port 0 lets the system pick a free one, so parallel runs do not collide. The client then
    // asks the server which port it got.
    ASSERT_GT(server.start(0), 0);
    httplib::Client http("127.0.0.1", server.port());
    // The encrypted text is hexadecimal, so it can be put into the form body without escaping.
    const std::string good =
        "request_key=" + server.encrypt(QStringLiteral("{\"page\":\"1\"}")).toStdString();
    // The good payload comes first to prove that the route and the key work; otherwise the
    // refusals could have another cause. The bad ones fail at different stages: decoding the
    // hexadecimal, decrypting, and parsing the decrypted text as JSON.
    struct Case {
        const char* name;
        std::string body;
        int code;
    } cases[] = {
        {"a good payload", good, 200},
        {"not hexadecimal", "request_key=zzzz", 400},
        {"hexadecimal, wrong key", "request_key=00112233445566778899aabbccddeeff", 400},
        {"odd length", "request_key=abc", 400},
        {"not JSON inside", "request_key=" + server.encrypt("not json").toStdString(), 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = http.Post("/App/Index/indexList", c.body, "application/x-www-form-urlencoded");
        // The result is empty when the connection itself failed, and reading its body would then
        // be invalid.
        ASSERT_TRUE(res);
        const QJsonObject reply =
            QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
        // The code is read from the JSON reply, not from the HTTP status.
        EXPECT_EQ(reply.value("code").toInt(), c.code);
    }
    server.stop();
}
