// The POST pipeline against the local backend: reply handling for every code and body, the
// envelope's fields, path encoding, time-outs and the picture upload.
#include "NetFixture.h"

#include "net/ApiOperations.h"
#include "net/PayloadCipher.h"
#include "support/VirtualClock.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

QByteArray replyJson(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

class ReplyHandlingTest : public NetFixture {};

// One table covers two kinds of outcome. Any reply that parses as an envelope goes to the success
// callback, even with code 301, 309 or 500 inside, and at worst costs a toast. A missing body or a
// transport failure goes to the failure callback. So code 500 in the body and HTTP status 500 are
// separate rows with opposite results.
TEST_F(ReplyHandlingTest, EveryKindOfReply) {
    const QString other = QStringLiteral("http://127.0.0.1:9"); // second saved host, never reached
    struct Case {
        const char* name;
        const char* path;
        // Takes the server because some bodies must be encrypted by the server that will send
        // them. The function runs once per case, just before the request, and its result is
        // installed as the fault for that path.
        std::function<backend::Fault(backend::BackendServer&)> fault; // null: normal answer
        bool success;
        QJsonValue data; // expected "data"; Undefined means absent; Null means "don't check"
        QStringList toasts;
        bool rotated;
        int errorCode;
    };
    // The inner lambda captures by value because it is stored in the table and runs long after
    // this helper has returned.
    auto body = [](QByteArray b) {
        return [b](backend::BackendServer&) {
            backend::Fault f;
            f.kind = backend::Fault::Kind::Body;
            f.body = b;
            return f;
        };
    };
    // Only the pointer to msg is captured, so callers must pass a string literal or something else
    // that outlives the table.
    auto code = [](int c, const char* msg) {
        return [c, msg](backend::BackendServer&) {
            backend::Fault f;
            f.kind = backend::Fault::Kind::Code;
            f.code = c;
            f.msg = QString::fromUtf8(msg);
            return f;
        };
    };
    // The number matters only for kinds that carry one, such as HttpStatus with 500; the other
    // rows leave it at 0.
    auto kind = [](backend::Fault::Kind k, int c = 0) {
        return [k, c](backend::BackendServer&) {
            backend::Fault f;
            f.kind = k;
            f.code = c;
            return f;
        };
    };
    // Null and Undefined are different QJsonValue types, which lets one column carry three
    // meanings: skip the check, expect no "data" key, or expect exactly this value. A row that
    // wanted a literal JSON null could not be written this way.
    const QJsonValue unchecked = QJsonValue(QJsonValue::Null);
    const QJsonValue absent = QJsonValue(QJsonValue::Undefined);
    // Rotation is expected for code 309 and for transport failures. Two rows are exceptions: 309
    // on the host-list path stays put, and a reply without a body fails with -1014 but keeps the
    // host.
    const std::vector<Case> cases = {
        {"200 with response_key is decrypted",
         "/App/Index/indexPid",
         nullptr,
         true,
         unchecked,
         {},
         false,
         0},
        {"200 with an array passes unchanged",
         "/App/Index/indexPid",
         body(replyJson({{"code", 200}, {"msg", "ok"}, {"data", QJsonArray{1, 2}}})),
         true,
         QJsonArray{1, 2},
         {},
         false,
         0},
        {"200 with a text passes unchanged",
         "/App/Index/indexPid",
         body(replyJson({{"code", "200"}, {"msg", "ok"}, {"data", "plain"}})),
         true,
         QJsonValue("plain"),
         {},
         false,
         0},
        {"null payload shows a toast and drops data",
         "/App/Index/indexPid",
         [](backend::BackendServer& s) {
             // The text null is encrypted like any other payload, so decryption succeeds and only
             // the decrypted value is null. That separates this row from the BadCipher one, which
             // also loses "data" but shows no toast.
             backend::Fault f;
             f.kind = backend::Fault::Kind::Body;
             f.body = s.encryptedReply(QStringLiteral("null"));
             return f;
         },
         true,
         absent,
         {"data decry is null"},
         false,
         0},
        {"empty array payload",
         "/App/Index/indexPid",
         [](backend::BackendServer& s) {
             // An empty array is a real value: "data" must stay in the reply as [] with no toast,
             // unlike the null payload above.
             backend::Fault f;
             f.kind = backend::Fault::Kind::Body;
             f.body = s.encryptedReply(QStringLiteral("[]"));
             return f;
         },
         true,
         QJsonArray(),
         {},
         false,
         0},
        {"cipher text that does not decrypt drops data",
         "/App/Index/indexPid",
         kind(backend::Fault::Kind::BadCipher),
         true,
         absent,
         {},
         false,
         0},
        {"301 is silent", "/App/Index/indexPid", code(301, "moved"), true, absent, {}, false, 0},
        {"309 toasts and rotates",
         "/App/Index/indexPid",
         code(309, "请切换线路"),
         true,
         absent,
         {"请切换线路"},
         true,
         0},
        {"309 on the host-list path does not rotate",
         "/App/User/backInfo",
         code(309, "请切换线路"),
         true,
         absent,
         {"请切换线路"},
         false,
         0},
        {"500 on history add is silent",
         "/App/UserHistory/add",
         code(500, "服务器错误"),
         true,
         absent,
         {},
         false,
         0},
        {"500 elsewhere toasts",
         "/App/Index/indexPid",
         code(500, "服务器错误"),
         true,
         absent,
         {"服务器错误"},
         false,
         0},
        {"a reply without a body fails once",
         "/App/Index/indexPid",
         kind(backend::Fault::Kind::EmptyBody),
         false,
         absent,
         {},
         false,
         -1014},
        {"a body that is not JSON is a transport failure",
         "/App/Index/indexPid",
         kind(backend::Fault::Kind::NotJson),
         false,
         absent,
         {},
         true,
         kit::UrlError::CannotParseResponse},
        {"HTTP 500 is a transport failure",
         "/App/Index/indexPid",
         kind(backend::Fault::Kind::HttpStatus, 500),
         false,
         absent,
         {},
         true,
         kit::UrlError::BadServerResponse},
        {"a dropped connection is a transport failure",
         "/App/Index/indexPid",
         kind(backend::Fault::Kind::Drop),
         false,
         absent,
         {},
         true,
         kit::UrlError::NetworkConnectionLost},
        {"a well-formed reply past the size bound is a lost connection",
         "/App/Index/indexPid",
         [](backend::BackendServer& s) {
             // The quotes make the payload a valid JSON string, so size is the only reason left
             // for it to fail. 3 << 20 is 3,145,728 letters, and with the two quotes the plain
             // text has 3,145,730 characters.
             backend::Fault f;
             f.kind = backend::Fault::Kind::Body;
             // 3 MiB of payload is over 6 MiB of hex.
             f.body = s.encryptedReply(QLatin1Char('"') + QString(3 << 20, QLatin1Char('a')) +
                                       QLatin1Char('"'));
             // A type the backend does not compress: compressing 6 MiB takes it seconds.
             f.contentType = "application/text";
             return f;
         },
         false,
         absent,
         {},
         true,
         kit::UrlError::NetworkConnectionLost},
    };
    // The cases share one fixture, so each pass first puts back whatever the previous one may have
    // changed: faults, log, feedback events, host list, preferred host and current host.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.clearLog();
        feedback->events.clear();
        const QString base = server.baseUrl();
        // The order matters: base is in use and other is the entry a rotation should land on.
        context->hosts = QJsonArray{base, other};
        context->preferred = base;
        // A case that rotated leaves the client on the other host, where nothing would answer the
        // next request.
        client().setCurrentBaseUrl(base);
        // The host-list path is answered by the fallback server rather than the current host, so
        // its fault has to be installed there.
        const bool hostList = QByteArray(c.path) == QZRequestManager::kHostListPath;
        backend::BackendServer& target = hostList ? fallback : server;
        fallback.clearFaults();
        // An empty std::function tests false, which leaves the server with its normal answer.
        if (c.fault)
            target.setFault(QString::fromLatin1(c.path), c.fault(target));

        Outcome out;
        client().requestPostWithUrl(QString::fromLatin1(c.path), QJsonObject(), out.onSuccess(),
                                    out.onFailed());
        ASSERT_TRUE(wait([&] { return out.done(); }));
        // The wait ends at the first callback. Settling gives a wrong second one time to arrive,
        // so the sum below can tell "exactly once" from "at least once".
        settle();
        EXPECT_EQ(out.successes + out.failures, 1);
        EXPECT_EQ(out.successes == 1, c.success);
        // Null has to be tested first because it means no check at all; only then does Undefined
        // mean that the key must be missing.
        if (c.success && !c.data.isNull()) {
            if (c.data.isUndefined())
                EXPECT_FALSE(out.reply.contains("data"));
            else
                EXPECT_EQ(out.reply.value("data"), c.data);
        }
        if (!c.success) {
            EXPECT_EQ(out.error.code, c.errorCode);
        }
        EXPECT_EQ(feedback->toasts(), c.toasts);
        // Three outcomes: a rotated case ends on the second saved host, a host-list request leaves
        // the client on the fallback server's address, and everything else stays on base.
        EXPECT_EQ(client().currentBaseUrl(), c.rotated  ? other
                                             : hostList ? fallback.baseUrl()
                                                        : base);
        if (c.rotated) {
            // Leaving a host also forgets it as the preferred one.
            EXPECT_TRUE(context->preferred.isEmpty());
        }
        // Every indicator shown is dismissed.
        EXPECT_EQ(feedback->events.count("hud") <= feedback->events.count("dismiss"), true);
    }
}

TEST_F(ReplyHandlingTest, SuccessMakesTheHostPreferredAndDecryptsThePayload) {
    const QString base = server.baseUrl();
    context->hosts = QJsonArray{base};
    Outcome out;
    client().getIndexPid(out.onSuccess(), out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    EXPECT_EQ(context->preferred, base);
    EXPECT_EQ(out.reply.value("code").toInt(), 200);
    // If "data" were still cipher text, toArray() would give an empty array and the name would be
    // empty, so this line also proves the decryption.
    EXPECT_EQ(out.reply.value("data").toArray().first().toObject().value("name").toString(),
              "推荐");
}

class EnvelopeTest : public NetFixture {};

// The token fields depend on the token id, not on the token: the second row has the token "tok"
// but an empty id, and both fields must be left out.
TEST_F(EnvelopeTest, FieldsAndOrderForSignedInAndSignedOutUsers) {
    context->hosts = QJsonArray{server.baseUrl()};
    struct Case {
        const char* name;
        QString token;
        QString tokenId;
        QStringList fields;
    };
    const std::vector<Case> cases = {
        {"signed in",
         "t+k/=n",
         "42",
         {"ad_version", "app_id", "phone_type", "request_key", "token", "token_id",
          "versions_code"}},
        {"signed out (empty token id)",
         "tok",
         "",
         {"ad_version", "app_id", "phone_type", "request_key", "versions_code"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second pass would find two entries and log[0] would belong to the first
        // user.
        server.clearLog();
        context->tokenValue = c.token;
        context->tokenIdValue = c.tokenId;
        Outcome out;
        client().getSearchWithKeyWords(QStringLiteral("长河 落日\n第2部 \"+\""), QString(),
                                       out.onSuccess(), out.onFailed());
        ASSERT_TRUE(wait([&] { return out.done(); }));
        const auto log = server.requestLog();
        ASSERT_EQ(log.size(), 1u);
        QStringList names;
        for (const auto& [k, v] : log[0].form)
            names << QString::fromStdString(k);
        // Comparing whole lists checks the order as well as the presence of each field, and fails
        // on any extra field.
        EXPECT_EQ(names, c.fields);
        // Returns a visible marker for a missing field, so a failed comparison shows that the
        // field was absent rather than empty.
        const auto field = [&](const char* key) {
            for (const auto& [k, v] : log[0].form)
                if (k == key)
                    return QString::fromStdString(v);
            return QStringLiteral("<missing>");
        };
        EXPECT_EQ(field("versions_code"), "122");
        EXPECT_EQ(field("ad_version"), "3");
        EXPECT_EQ(field("phone_type"), "2");
        EXPECT_EQ(field("app_id"), "1");
        if (!c.tokenId.isEmpty()) {
            // The form holds decoded values while body holds the raw bytes, so the same token is
            // checked in both shapes: "t+k/=n" decoded, "t%2Bk%2F%3Dn" on the wire. The raw text
            // is fixed here, so another signed-in row with a different token would need its own.
            EXPECT_EQ(field("token"), c.token);
            // "+" goes out as %2B, so the server does not read it as a blank.
            EXPECT_NE(log[0].body.find("token=t%2Bk%2F%3Dn"), std::string::npos);
        }
        // What the user typed arrives as typed: blanks, line breaks and quotes kept.
        EXPECT_EQ(log[0].params.toObject().value("keywords").toString(), "长河 落日\n第2部 \"+\"");
    }
}

// std::nullopt and an empty QJsonObject are different inputs: the first leaves the field out, the
// second sends an encrypted "{}".
TEST_F(EnvelopeTest, NoParametersSendNoRequestKeyAndEmptyParametersSendAnEmptyObject) {
    context->hosts = QJsonArray{server.baseUrl()};
    Outcome none;
    client().requestPostWithUrl("/App/Index/indexPid", std::nullopt, none.onSuccess(),
                                none.onFailed());
    // The first request must finish before the second starts, otherwise log[0] and log[1] could
    // change places.
    ASSERT_TRUE(wait([&] { return none.done(); }));
    Outcome empty;
    client().requestPostWithUrl("/App/Index/indexPid", QJsonObject(), empty.onSuccess(),
                                empty.onFailed());
    ASSERT_TRUE(wait([&] { return empty.done(); }));
    const auto log = server.requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_FALSE(log[0].hasRequestKey);
    EXPECT_TRUE(log[1].hasRequestKey);
    EXPECT_EQ(log[1].params, QJsonValue(QJsonObject()));
    for (const auto& [k, v] : log[1].form)
        if (k == "request_key") {
            // A value that does not decrypt becomes "?" and fails the comparison, instead of
            // reading an empty optional.
            EXPECT_EQ(PayloadCipher::aes256_decrypt(QString::fromStdString(v)).value_or("?"), "{}");
        }
}

// The thirteen are the blank and the twelve characters in the third row. Since % is one of them,
// encoding is not repeatable: "a b" becomes "a%20b", and a second pass would make it "a%2520b".
// Paths must therefore be passed in unencoded.
TEST(PathEncodingTest, ThirteenCharactersAreEncodedAndNothingElse) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/App/Index/newIndex", "/App/Index/newIndex"},
        {"/App/a b", "/App/a%20b"},
        {"/App/#%^{}\"[]|\\<>", "/App/%23%25%5E%7B%7D%22%5B%5D%7C%5C%3C%3E"},
        {"/App/?&=+:@!$'()*,;~é", "/App/?&=+:@!$'()*,;~é"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZRequestManager::encodePath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out))
            << c.in;
    // Every path in the operations table has to come out unchanged, so a new entry containing one
    // of the thirteen characters fails here.
    for (const auto& row : ApiOperations::all())
        EXPECT_EQ(QZRequestManager::encodePath(QString::fromLatin1(row.path)),
                  QString::fromLatin1(row.path));
}

TEST_F(EnvelopeTest, EncodedPathReachesTheServerAsEncoded) {
    context->hosts = QJsonArray{server.baseUrl()};
    Outcome out;
    client().requestPostWithUrl("/App/Odd path{1}", QJsonObject(), out.onSuccess(), out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    const auto log = server.requestLog();
    ASSERT_EQ(log.size(), 1u);
    // target keeps the path as sent and path is its decoded form; the client itself remembers the
    // encoded one.
    EXPECT_EQ(log[0].target, "/App/Odd%20path%7B1%7D");
    EXPECT_EQ(log[0].path, "/App/Odd path{1}");
    EXPECT_EQ(client().currentRequestPath(), "/App/Odd%20path%7B1%7D");
}

// The path is matched exactly: "/App/Config/splashInfo" gets 30 seconds, while the same path with
// a trailing slash gets 3.
TEST(TimeoutTest, ChosenPerPath) {
    struct Case {
        const char* path;
        int ms;
    };
    const Case cases[] = {
        {"/App/User/backInfo", 8000},       {"/App/Config/splashInfo", 30000},
        {"/App/Config/splashInfo/", 3000},  {"/App/Index/newIndex", 30000},
        {"/App/UserInfo/indexPlay", 30000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QZRequestManager::timeoutForPath(QString::fromLatin1(c.path)), c.ms) << c.path;
}

TEST_F(EnvelopeTest, LaunchAdvertisingTimesOutAfterThreeSeconds) {
    context->hosts = QJsonArray{server.baseUrl()};
    backend::Fault slow;
    slow.kind = backend::Fault::Kind::DelayOnly;
    slow.delayMs = 4000; // cut short by stop()
    server.setFault("/App/Config/splashInfo/", slow);
    // The virtual clock has to be in place before the request starts, so that the request's
    // time-out is measured on it.
    testsupport::ScopedVirtualClock clock;
    Outcome out;
    // The "/" argument is what yields the path with the trailing slash, and with it the short
    // limit.
    client().getLaunchAdsWithPath("/", out.onSuccess(), out.onFailed());
    // Time may move only once the request is under way, here once the server has logged it.
    ASSERT_TRUE(waitLogged(server, 1));
    // 2999 ms must not be enough and one more must be, which pins the limit to exactly 3000 ms.
    clock.clock.advance(2999);
    settle();
    EXPECT_FALSE(out.done());
    clock.clock.advance(1);
    ASSERT_TRUE(wait([&] { return out.done(); }));
    EXPECT_EQ(out.failures, 1);
    EXPECT_EQ(out.error.code, kit::UrlError::TimedOut);
    server.stop(); // ends the backend's delay before the virtual clock goes
}

class UploadTest : public NetFixture {
protected:
    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The
    // file is closed, and so flushed, when f goes out of scope, before the caller uses the path.
    QString writePicture() {
        const QString path = dir.filePath("avatar.jpg");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xFF\xD8\xFF\xE0 picture bytes"));
        return path;
    }
    // Needs a host list that leads to the server. A failed ASSERT leaves only this helper, not the
    // calling test, which would then go on with its old tokens.
    void signIn() {
        Outcome login;
        client().userLoginWithsuccess(login.onSuccess(), login.onFailed());
        ASSERT_TRUE(wait([&] { return login.done(); }));
        const QJsonObject data = login.reply.value("data").toObject();
        context->tokenValue = data.value("token").toString();
        context->tokenIdValue = data.value("token_id").toString();
    }
    QTemporaryDir dir;
};

TEST_F(UploadTest, NoNetworkDoesNothing) {
    context->net = 0;
    Outcome out;
    client().userUploadHeaderPicWithDataDic({{"path", writePicture()}}, out.onSuccess(),
                                            out.onFailed());
    // No callback is expected, so there is nothing to wait for; settling gives an unwanted request
    // or callback the chance to show up.
    settle();
    EXPECT_FALSE(out.done());
    EXPECT_TRUE(feedback->events.isEmpty());
    EXPECT_TRUE(server.requestLog().empty());
}

TEST_F(UploadTest, SuccessReturnsThePictureAddressAndPrefersTheHost) {
    context->hosts = QJsonArray{server.baseUrl()};
    signIn();
    server.clearLog();
    feedback->events.clear();
    // The login was itself a successful request and may have set the preferred host. Clearing it
    // makes the later check depend on the upload alone.
    context->preferred.clear();
    client().setCurrentBaseUrl(server.baseUrl());
    Outcome out;
    client().userUploadHeaderPicWithDataDic({{"path", writePicture()}}, out.onSuccess(),
                                            out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    ASSERT_EQ(out.successes, 1);
    EXPECT_TRUE(out.reply.value("data").toObject().value("url_pic").toString().startsWith(
        server.baseUrl()));
    EXPECT_EQ(context->preferred, server.baseUrl());
    const auto log = server.requestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/App/UserInfo/upload");
    EXPECT_FALSE(log[0].hasRequestKey);
    EXPECT_EQ(log[0].tokenId, context->tokenIdValue.toStdString());
    bool sawPicture = false;
    for (const auto& [k, v] : log[0].form)
        sawPicture |= k == "pic" && v == "header.jpeg;image/jpeg";
    EXPECT_TRUE(sawPicture);
    // The exact list also rules out a toast: a successful upload shows the indicator once and
    // dismisses it once.
    EXPECT_EQ(feedback->events, QStringList({"hud", "dismiss"}));
}

TEST_F(UploadTest, RefusedCodeShowsTheMessage) {
    // Signed out: the backend refuses with 401; the message is shown, success still called.
    context->preferred = server.baseUrl();
    Outcome out;
    client().userUploadHeaderPicWithDataDic({{"path", writePicture()}}, out.onSuccess(),
                                            out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    EXPECT_EQ(out.successes, 1);
    EXPECT_EQ(feedback->toasts(), QStringList({"请先登录"}));
}

TEST_F(UploadTest, TransportFailureToastsAndRotates) {
    const QString dead = refusedBase();
    // The dead host comes first and is also the current one, so the rotation has the live server
    // as its next entry.
    context->hosts = QJsonArray{dead, server.baseUrl()};
    context->preferred = dead;
    client().setCurrentBaseUrl(dead);
    Outcome out;
    client().userUploadHeaderPicWithDataDic({{"path", writePicture()}}, out.onSuccess(),
                                            out.onFailed());
    ASSERT_TRUE(wait([&] { return out.done(); }));
    EXPECT_EQ(out.failures, 1);
    EXPECT_EQ(out.error.code, kit::UrlError::CannotConnectToHost);
    EXPECT_EQ(feedback->toasts(), QStringList({"图片上传失败，请稍后重试"}));
    EXPECT_EQ(client().currentBaseUrl(), server.baseUrl());
    EXPECT_TRUE(context->preferred.isEmpty());
}
