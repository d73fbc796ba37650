// The UPnP sender against a real renderer (gmediarender) in the test network namespace: discovery,
// connecting, playing through the relay, the status table, and a renderer that goes away.
#include "CastTestNet.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastPlayer.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/Settings.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

using namespace kit;
using cast_test::Recorder;
using cast_test::spinUntil;
using testsupport::HlsFixture;
using testsupport::TestMediaServer;

namespace {

const std::string kReferer = "https://pages.example/play/7";
constexpr int kWait = 15000;

// Sends one action and waits for its answer; the result's out arguments are read by `read`.
QString callAndWait(GUPnPServiceProxy* proxy, GUPnPServiceProxyAction* action,
                    const std::function<void(GUPnPServiceProxyAction*)>& read = {}) {
    bool done = false;
    QString error;
    upnp::callAction(proxy, action, nullptr, [&](const upnp::ActionResult& r) {
        error = r.error;
        if (r.error.isEmpty() && read)
            read(r.action);
        done = true;
    });
    if (!spinUntil([&] { return done; }, kWait))
        return QStringLiteral("no answer");
    return error;
}

class UpnpCastSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString reason = cast_test::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                      QJsonArray{cast_test::netInterface()});
        name = QStringLiteral("Test renderer %1")
                   .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        renderer = std::make_unique<cast_test::Renderer>(name);
        ASSERT_TRUE(renderer->started()) << renderer->log().toStdString();
        browser.setDelegate(&rec);
        connection.setDelegate(&rec);
        player.setDelegate(&rec);
    }
    void TearDown() override {
        player.setConnection(nullptr);
        Settings::standard().remove(QStringLiteral("cast.interfaces"));
    }

    // Finds the renderer by its name.
    CastReceiverPtr discover() {
        browser.startSearch();
        spinUntil([&] { return rec.named(name) != nullptr; }, kWait);
        return rec.named(name);
    }
    bool connectTo(const CastReceiverPtr& r) {
        connection.setReceiver(r);
        const int before = rec.connected;
        connection.connect();
        return spinUntil([&] { return rec.connected > before; }, kWait);
    }
    bool waitForStatus(unsigned status) {
        return spinUntil([&] { return rec.lastStatus() == status; }, kWait);
    }
    std::unique_ptr<TestMediaServer> mediaServer(bool checkReferer) {
        auto s = std::make_unique<TestMediaServer>(HlsFixture::root(),
                                                   cast_test::netAddress().toStdString());
        if (checkReferer)
            s->setRequiredReferer(kReferer);
        return s;
    }
    CastItem itemFor(const TestMediaServer& s, const testsupport::MediaFixture& f) {
        CastItem item;
        item.url = QString::fromStdString(s.url(f.urlPath()));
        item.headerFields = {{QStringLiteral("Referer"), QString::fromStdString(kReferer)}};
        return item;
    }

    QString name;
    std::unique_ptr<cast_test::Renderer> renderer;
    Recorder rec;
    UpnpCastBrowser browser;
    UpnpCastConnection connection;
    UpnpCastPlayer player;
};

TEST_F(UpnpCastSenderTest, ARefererCheckingServerRefusesTheRendererButPlaysThroughTheSender) {
    // A renderer of its own for the URL handed over directly: gmediarender has been seen to
    // crash when a new item follows, at once, one whose fetch was refused.
    cast_test::Renderer other(name + QStringLiteral(" (direct)"), 49600);
    ASSERT_TRUE(other.started()) << other.log().toStdString();
    auto refusing = mediaServer(true);
    const auto receiver = discover();
    ASSERT_TRUE(receiver) << "found " << rec.found.size();
    ASSERT_TRUE(
        spinUntil([&] { return rec.named(name + QStringLiteral(" (direct)")) != nullptr; }, kWait));
    const auto* upnpReceiver = dynamic_cast<UpnpCastReceiver*>(receiver.get());
    const auto* directReceiver =
        dynamic_cast<UpnpCastReceiver*>(rec.named(name + QStringLiteral(" (direct)")).get());
    ASSERT_NE(upnpReceiver, nullptr);
    ASSERT_NE(directReceiver, nullptr);

    // Handed the media URL itself, the renderer fetches it without the referer and is refused.
    const std::string direct = refusing->url(HlsFixture::plain().urlPath());
    EXPECT_EQ(callAndWait(
                  directReceiver->transport.get(),
                  gupnp_service_proxy_action_new("SetAVTransportURI", "InstanceID", G_TYPE_UINT, 0u,
                                                 "CurrentURI", G_TYPE_STRING, direct.c_str(),
                                                 "CurrentURIMetaData", G_TYPE_STRING, "", nullptr)),
              QString());
    callAndWait(directReceiver->transport.get(),
                gupnp_service_proxy_action_new("Play", "InstanceID", G_TYPE_UINT, 0u, "Speed",
                                               G_TYPE_STRING, "1", nullptr));
    ASSERT_TRUE(spinUntil([&] { return refusing->requestCount() > 0; }, kWait));
    // (the renderer itself still says PLAYING; the server's log tells what it got)
    for (const auto& r : refusing->requests()) {
        EXPECT_NE(r.header("Referer"), kReferer);
        EXPECT_EQ(r.path, "/plain/index.m3u8");
    }

    // Through the sender, from the same kind of server: loading, playing, pause, resume, seek,
    // volume, stop.
    auto media = mediaServer(true);
    ASSERT_TRUE(connectTo(receiver));
    player.setConnection(&connection);
    player.play(itemFor(*media, HlsFixture::plain()));
    ASSERT_TRUE(waitForStatus(CastStatusPlaying)) << rec.playerErrors.join(" ").toStdString();
    EXPECT_TRUE(rec.playerErrors.isEmpty()) << rec.playerErrors.join(" ").toStdString();
    EXPECT_EQ(rec.statuses.front(), CastStatusLoading);
    ASSERT_TRUE(spinUntil(
        [&] { return !rec.progress.empty() && rec.progress.back().currentTime >= 1; }, kWait));
    EXPECT_EQ(rec.progress.back().duration, 6u);
    EXPECT_TRUE(player.relay().isOpen());

    player.pause();
    ASSERT_TRUE(waitForStatus(CastStatusPaused));
    player.resume();
    ASSERT_TRUE(waitForStatus(CastStatusPlaying));
    player.seekTo(3);
    ASSERT_TRUE(spinUntil([&] { return rec.progress.back().currentTime >= 3; }, kWait));

    player.setVolume(40);
    unsigned volume = 0;
    ASSERT_TRUE(spinUntil(
        [&] {
            callAndWait(upnpReceiver->rendering.get(),
                        gupnp_service_proxy_action_new("GetVolume", "InstanceID", G_TYPE_UINT, 0u,
                                                       "Channel", G_TYPE_STRING, "Master", nullptr),
                        [&](GUPnPServiceProxyAction* a) {
                            gupnp_service_proxy_action_get_result(a, nullptr, "CurrentVolume",
                                                                  G_TYPE_UINT, &volume, nullptr);
                        });
            return volume == 40;
        },
        kWait));

    player.stop();
    EXPECT_FALSE(player.relay().isOpen());
    ASSERT_TRUE(waitForStatus(CastStatusStopped));
    EXPECT_TRUE(rec.playerErrors.isEmpty()) << rec.playerErrors.join(" ").toStdString();

    // The renderer's SOAP fault reaches the delegate with its own text.
    player.pause();
    ASSERT_TRUE(spinUntil([&] { return !rec.playerErrors.isEmpty(); }, kWait));
    EXPECT_TRUE(rec.playerErrors.front().contains(QStringLiteral("not allowed")))
        << rec.playerErrors.front().toStdString();

    // Every upstream request carried the referer; the receiver never saw the media server.
    EXPECT_GT(media->countOf("/plain/seg000.ts"), 0);
    for (const auto& r : media->requests())
        EXPECT_EQ(r.header("Referer"), kReferer) << r.path;
}

TEST_F(UpnpCastSenderTest, AnEncryptedTitlePlayedToItsEndReportsEnded) {
    auto media = mediaServer(true);
    const auto receiver = discover();
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(connectTo(receiver));
    player.setConnection(&connection);
    player.play(itemFor(*media, HlsFixture::encrypted()));
    ASSERT_TRUE(waitForStatus(CastStatusPlaying)) << rec.playerErrors.join(" ").toStdString();
    ASSERT_TRUE(waitForStatus(CastStatusEnded)) << rec.lastStatus();
    EXPECT_GT(media->countOf("/encrypted/enc.key"), 0);
    for (const auto& r : media->requests())
        EXPECT_EQ(r.header("Referer"), kReferer) << r.path;

    // A disconnect without Stop leaves the relay to the television; the next connection gets a
    // relay under a new token.
    const QString token = player.relay().token();
    connection.disconnect();
    EXPECT_TRUE(player.relay().isOpen());
    ASSERT_TRUE(connectTo(receiver));
    player.play(itemFor(*media, HlsFixture::plain()));
    EXPECT_NE(player.relay().token(), token);
    ASSERT_TRUE(waitForStatus(CastStatusPlaying)) << rec.playerErrors.join(" ").toStdString();
}

// The highest segment number among `paths` ("/ninety/seg012.ts" is 12); -1 when none.
int lastSegment(const std::vector<std::string>& paths) {
    int last = -1;
    for (const std::string& p : paths) {
        const auto at = p.rfind("/seg");
        if (at != std::string::npos && p.size() > at + 4)
            last = std::max(last, std::atoi(p.c_str() + at + 4));
    }
    return last;
}

// Waits until `server` has been asked nothing for `ms` (a paused renderer asks nothing).
bool quietFor(const TestMediaServer& server, std::int64_t ms) {
    int requests = server.requestCount();
    auto quietSince = std::chrono::steady_clock::now();
    return spinUntil(
        [&] {
            if (server.requestCount() != requests) {
                requests = server.requestCount();
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(ms);
        },
        60000);
}

// A renderer fetches ahead, so once paused it asks nothing: the cast keeps its relay however long
// the pause, connected or not, plays on past what it had fetched, and the relay closes after its
// idle limit once the cast ended.
TEST_F(UpnpCastSenderTest, ACastPausedPastTheRelaysIdleLimitPlaysOnPastItsBuffer) {
    CastRelay::Options options;
    options.idleCloseMs = 3000;
    UpnpCastPlayer cast(options);
    cast.setDelegate(&rec);
    auto media = mediaServer(true);
    const auto receiver = discover();
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(connectTo(receiver));
    cast.setConnection(&connection);
    const auto& title = HlsFixture::ninetySeconds();
    cast.play(itemFor(*media, title));
    ASSERT_TRUE(waitForStatus(CastStatusPlaying)) << rec.playerErrors.join(" ").toStdString();
    ASSERT_TRUE(spinUntil(
        [&] { return !rec.progress.empty() && rec.progress.back().currentTime >= 2; }, kWait));
    cast.pause();
    ASSERT_TRUE(waitForStatus(CastStatusPaused));

    // Paused until the renderer has asked nothing for twice the idle limit.
    ASSERT_TRUE(quietFor(*media, 2 * options.idleCloseMs));
    EXPECT_TRUE(cast.relay().isOpen());
    const int fetched = lastSegment(media->requestedPaths());
    ASSERT_GE(fetched, 0);
    ASSERT_LT(fetched + 1, title.segmentCount) << "the renderer fetched the whole title ahead";

    // Played on: the position passes the end of what was fetched before the pause.
    cast.resume();
    ASSERT_TRUE(waitForStatus(CastStatusPlaying)) << rec.playerErrors.join(" ").toStdString();
    const unsigned pastBuffer = unsigned(2 * (fetched + 1) + 2);
    EXPECT_TRUE(spinUntil([&] { return rec.progress.back().currentTime > pastBuffer; },
                          int(pastBuffer) * 1000 + kWait))
        << "stayed at " << rec.progress.back().currentTime << " s; fetched to segment " << fetched
        << " before the pause; " << rec.playerErrors.join(" ").toStdString();
    EXPECT_GT(lastSegment(media->requestedPaths()), fetched);

    // Played to its end: the relay closes after its idle limit, and playing on casts the title
    // again through a relay opened anew.
    cast.seekTo(title.segmentCount * 2 - 4);
    ASSERT_TRUE(spinUntil([&] { return rec.lastStatus() == CastStatusEnded; }, 60000))
        << rec.lastStatus() << " at " << rec.progress.back().currentTime;
    EXPECT_TRUE(spinUntil([&] { return !cast.relay().isOpen(); }, 60000));
    const int asked = media->requestCount();
    cast.resume();
    ASSERT_TRUE(waitForStatus(CastStatusPlaying)) << rec.playerErrors.join(" ").toStdString();
    EXPECT_TRUE(cast.relay().isOpen());
    EXPECT_TRUE(spinUntil(
        [&] {
            const unsigned at = rec.progress.back().currentTime;
            return media->requestCount() > asked && at >= 1 && at < 30;
        },
        kWait));

    // Paused, and the connection ended (the user left casting): the cast lives on the renderer,
    // and its relay with it, however long the renderer asks nothing.
    cast.pause();
    ASSERT_TRUE(waitForStatus(CastStatusPaused));
    connection.disconnect();
    cast.setConnection(nullptr);
    ASSERT_TRUE(quietFor(*media, 2 * options.idleCloseMs));
    EXPECT_TRUE(cast.relay().isOpen());

    // Another sender's item played there ends the cast: the relay closes after its idle limit.
    auto other = mediaServer(false);
    const auto* tv = dynamic_cast<UpnpCastReceiver*>(receiver.get());
    ASSERT_NE(tv, nullptr);
    const std::string direct = other->url(HlsFixture::plain().urlPath());
    ASSERT_EQ(callAndWait(
                  tv->transport.get(),
                  gupnp_service_proxy_action_new("SetAVTransportURI", "InstanceID", G_TYPE_UINT, 0u,
                                                 "CurrentURI", G_TYPE_STRING, direct.c_str(),
                                                 "CurrentURIMetaData", G_TYPE_STRING, "", nullptr)),
              QString());
    ASSERT_EQ(callAndWait(tv->transport.get(),
                          gupnp_service_proxy_action_new("Play", "InstanceID", G_TYPE_UINT, 0u,
                                                         "Speed", G_TYPE_STRING, "1", nullptr)),
              QString());
    EXPECT_TRUE(spinUntil([&] { return !cast.relay().isOpen(); }, 60000));
}

TEST_F(UpnpCastSenderTest, AKilledRendererIsReportedDisconnected) {
    const auto receiver = discover();
    ASSERT_TRUE(receiver);
    ASSERT_TRUE(connectTo(receiver));
    player.setConnection(&connection);
    renderer->signal(SIGKILL);
    EXPECT_TRUE(spinUntil([&] { return rec.disconnected == 1; }, 20000));
    EXPECT_FALSE(connection.isConnected());
    EXPECT_TRUE(rec.connectionErrors.isEmpty());
}

TEST_F(UpnpCastSenderTest, ARendererThatStopsAnsweringGivesAConnectionErrorAfterTenSeconds) {
    const auto receiver = discover();
    ASSERT_TRUE(receiver);
    testsupport::ScopedVirtualClock clock;
    renderer->signal(SIGSTOP);
    connection.setReceiver(receiver);
    connection.connect();
    clock.clock.advance(9'900);
    EXPECT_TRUE(rec.connectionErrors.isEmpty());
    clock.clock.advance(200);
    ASSERT_EQ(rec.connectionErrors.size(), 1);
    EXPECT_EQ(rec.connected, 0);
    EXPECT_FALSE(connection.isConnected());
}

TEST(UpnpCastPlayerStatus, TransportStatesMapToTheStatusTable) {
    struct Case {
        const char* name;
        const char* state;
        bool played, stoppedByUs, nearEnd;
        unsigned status;
    };
    const Case cases[] = {
        {"loading", "TRANSITIONING", false, false, false, CastStatusLoading},
        {"playing", "PLAYING", true, false, false, CastStatusPlaying},
        {"paused", "PAUSED_PLAYBACK", true, false, false, CastStatusPaused},
        {"stopped midway", "STOPPED", true, false, false, CastStatusStopped},
        {"stopped near the end", "STOPPED", true, false, true, CastStatusEnded},
        {"our stop near the end", "STOPPED", true, true, true, CastStatusStopped},
        {"never played", "STOPPED", false, false, true, CastStatusStopped},
        {"media gone near the end", "NO_MEDIA_PRESENT", true, false, true, CastStatusEnded},
        {"media gone midway", "NO_MEDIA_PRESENT", true, false, false, CastStatusUnknown},
        {"recording", "RECORDING", true, false, false, CastStatusUnknown},
        {"unreadable", "", true, false, false, CastStatusUnknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpnpCastPlayer::statusFor(QString::fromLatin1(c.state), c.played, c.stoppedByUs,
                                            c.nearEnd),
                  c.status);
    }
}

} // namespace
