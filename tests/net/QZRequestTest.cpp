// Follow and like requests: ids on success, "failed" on every failure whenever it comes, and the
// like confirmation only once the backend accepted it.
#include "NetFixture.h"

#include "net/QZRequest.h"
#include "support/VirtualClock.h"

class QZRequestTest : public NetFixture {
protected:
    // Logs in for real, since following and liking need a signed-in user. The login stays in the
    // server's log, so tests that count requests have to include it as the first.
    void SetUp() override {
        NetFixture::SetUp();
        context->hosts = QJsonArray{server.baseUrl()};
        Outcome login;
        client().userLoginWithsuccess(login.onSuccess(), login.onFailed());
        ASSERT_TRUE(wait([&] { return login.done(); }));
        context->tokenValue = login.reply.value("data").toObject().value("token").toString();
        context->tokenIdValue = login.reply.value("data").toObject().value("token_id").toString();
        // Drops what the login itself caused, so each test sees only its own toasts.
        feedback->events.clear();
    }
};

TEST_F(QZRequestTest, LikeConfirmsAfterTheBackendAcceptsAndAgainFails) {
    QJsonValue id;
    int failures = 0;
    bool done = false;
    QZRequest::request().starWithUserId(
        "20001", "1",
        [&](const QJsonValue& v) {
            id = v;
            done = true;
        },
        [&](const QString& reason) {
            EXPECT_EQ(reason, "failed");
            ++failures;
            done = true;
        });
    // Runs before the event loop has had a chance to deliver a reply.
    EXPECT_TRUE(feedback->toasts().isEmpty()); // nothing claimed before the reply
    ASSERT_TRUE(wait([&] { return done; }));
    EXPECT_FALSE(id.toString().isEmpty());
    EXPECT_EQ(feedback->toasts(), QStringList({"点赞成功"}));

    // A second like of the same user is refused: "failed", the backend's message, no confirmation.
    done = false;
    feedback->events.clear();
    QZRequest::request().starWithUserId(
        "20001", "1", [&](const QJsonValue&) { done = true; },
        [&](const QString&) {
            ++failures;
            done = true;
        });
    ASSERT_TRUE(wait([&] { return done; }));
    // Counts both likes: the first adds nothing and the second adds one, so a total of 2 would
    // mean the first had failed as well.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(feedback->toasts(), QStringList({"已点赞"}));
    // Cancelling it with code 200 calls nothing.
    bool called = false;
    QZRequest::request().cancelStarWithStarId(id.toString(), "1",
                                              [&](const QString&) { called = true; });
    ASSERT_TRUE(waitLogged(server, 3));
    // With no callback to wait for on success, the end of the request is read from the client's
    // in-flight count.
    ASSERT_TRUE(wait([] { return kit::HttpClient::shared().inFlight() == 0; }));
    settle();
    EXPECT_FALSE(called);
}

TEST_F(QZRequestTest, FollowReturnsTheRecordIdAndUnfollowOfAnUnknownRecordFails) {
    QJsonValue id;
    QZRequest::request().followWithUserId(
        "20002", "2", [&](const QJsonValue& v) { id = v; }, nullptr);
    // A default QJsonValue is null, so the id itself signals completion. No failure handler is
    // passed; a refused follow shows up as this wait running out.
    ASSERT_TRUE(wait([&] { return !id.isUndefined() && !id.isNull(); }));
    EXPECT_FALSE(id.toString().isEmpty());
    QString reason;
    QZRequest::request().cancelFollowWithFollowId("no-such-record", "2",
                                                  [&](const QString& r) { reason = r; });
    ASSERT_TRUE(wait([&] { return !reason.isEmpty(); }));
    EXPECT_EQ(reason, "failed");
}

TEST_F(QZRequestTest, ALateTransportFailureIsStillReported) {
    backend::Fault slow;
    slow.kind = backend::Fault::Kind::DelayOnly;
    slow.delayMs = 60'000; // cut short by stop()
    server.setFault("/App/UserInfo/addFollow", slow);
    // Created after the login in SetUp, so only the follow request runs on virtual time.
    testsupport::ScopedVirtualClock clock;
    QString reason;
    QZRequest::request().followWithUserId("20001", "1", nullptr,
                                          [&](const QString& r) { reason = r; });
    // The login is the first logged request and the follow the second.
    ASSERT_TRUE(waitLogged(server, 2));
    // The backend would hold its answer for 60 seconds, so the client's 30-second limit comes
    // first.
    clock.clock.advance(30'000); // far beyond two seconds: the time-out fails the request
    ASSERT_TRUE(wait([&] { return !reason.isEmpty(); }));
    EXPECT_EQ(reason, "failed");
    // Ends the backend's pending delay while the virtual clock still exists.
    server.stop();
}
