// The UPnP player against a renderer that behaves as real ones were measured to (ScriptedRenderer):
// the start position lands although the renderer ignores seeks while it loads, what is reported
// follows the renderer when it goes, comes back or plays another sender's item, and our address
// echoed in another spelling is still ours. Polls run on the virtual clock; the renderer's answers
// come over the test network.
#include "CastTestNet.h"
#include "ScriptedRenderer.h"
#include "support/VirtualClock.h"

#include "kit/cast/UpnpCastConnection.h"
#include "kit/cast/UpnpCastPlayer.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/Settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QUuid>

#include <optional>

using namespace kit;
using cast_test::Recorder;
using cast_test::ScriptedRenderer;
using cast_test::spinUntil;

namespace {

constexpr int kWait = 15000;

class UpnpCastPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString reason = cast_test::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        Settings::standard().setValue(QStringLiteral("cast.interfaces"),
                                      QJsonArray{cast_test::netInterface()});
    }
    void TearDown() override {
        if (player)
            player->setConnection(nullptr);
        player.reset();
        Settings::standard().remove(QStringLiteral("cast.interfaces"));
    }

    // A renderer with `options` (a name of its own), found, connected and attached.
    void start(ScriptedRenderer::Options options = {}) {
        options.name =
            QStringLiteral("Scripted %1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        tv = std::make_unique<ScriptedRenderer>(options);
        ASSERT_TRUE(tv->started());
        browser.setDelegate(&rec);
        connection.setDelegate(&rec);
        player = std::make_unique<UpnpCastPlayer>();
        player->setDelegate(&rec);
        browser.startSearch();
        ASSERT_TRUE(reconnect());
        player->setConnection(&connection);
    }
    // Connects to the renderer once the search lists it anew (not as `old`). The list is reported
    // at most every 250 ms of the kit clock.
    bool reconnect(const CastReceiverPtr& old = nullptr) {
        const auto listed = [&] {
            const CastReceiverPtr r = rec.named(tv->name());
            return r && r != old;
        };
        for (int i = 0; i < 100 && !spinUntil(listed, 100); ++i)
            clock.clock.advance(UpnpCastBrowser::kReportEveryMs);
        if (!listed())
            return false;
        connection.setReceiver(rec.named(tv->name()));
        const int before = rec.connected;
        connection.connect();
        return spinUntil([&] { return rec.connected > before; }, kWait);
    }
    CastItem item(unsigned start) const {
        CastItem i;
        i.url = QStringLiteral("http://%1:9/title/index.m3u8").arg(cast_test::netAddress());
        i.startPosition = start;
        return i;
    }
    // Plays `start` and waits until the renderer answered Play.
    void play(unsigned start) {
        const std::size_t before = rec.statuses.size();
        player->play(item(start));
        ASSERT_TRUE(spinUntil([&] { return rec.statuses.size() > before; }, kWait));
        ASSERT_EQ(rec.lastStatus(), CastStatusLoading);
    }
    // One polling period on the virtual clock, and the report of the poll it starts (or of the
    // one it finds unanswered).
    void tick() {
        const std::size_t before = rec.progress.size();
        clock.clock.advance(UpnpCastPlayer::kPollIntervalMs);
        spinUntil([&] { return rec.progress.size() > before; }, kWait);
    }
    // Ticks until `done`, at most `periods` times.
    bool ticksUntil(const std::function<bool()>& done, int periods) {
        for (int i = 0; i < periods && !done(); ++i)
            tick();
        return done();
    }
    CastProgress shown() const {
        return rec.progress.empty() ? CastProgress{} : rec.progress.back();
    }
    bool near(unsigned at, unsigned where) const { return at + 2 >= where && at <= where + 2; }

    testsupport::ScopedVirtualClock clock;
    std::unique_ptr<ScriptedRenderer> tv;
    Recorder rec;
    UpnpCastBrowser browser;
    UpnpCastConnection connection;
    std::unique_ptr<UpnpCastPlayer> player;
};

// PLAYING at once while loading, the first seeks ignored: the start is sought once the renderer
// can seek, read back, and sought again until it holds; the bar shows the start meanwhile.
TEST_F(UpnpCastPlayerTest, TheStartPositionLandsOnARendererThatIgnoresEarlySeeks) {
    ScriptedRenderer::Options options;
    options.loadingPolls = 2;
    options.ignoredSeeks = 1;
    start(options);
    play(62);
    EXPECT_TRUE(ticksUntil([&] { return tv->position() >= 62; }, 8))
        << "the renderer is at " << tv->position() << " after " << tv->count("Seek") << " seeks";
    EXPECT_LE(tv->position(), 66u);
    EXPECT_GE(tv->count("Seek"), 2);
    for (const CastProgress& p : rec.progress)
        EXPECT_GE(p.currentTime, 62u) << "the bar went back to the renderer's start";
    // Read back as reached: no further seek.
    const int seeks = tv->count("Seek");
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(tv->count("Seek"), seeks);
    EXPECT_EQ(rec.lastStatus(), CastStatusPlaying);
    EXPECT_TRUE(rec.playerErrors.isEmpty()) << rec.playerErrors.join(' ').toStdString();

    // A new title starts at its start: nothing is sought.
    play(0);
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(tv->count("Seek"), seeks);
}

// The television switched off while ours plays or is paused, and on again (as the same device,
// stopped, with no item): the bar shows ours paused where it was within one polling period, and
// playing on casts it again from there.
TEST_F(UpnpCastPlayerTest, OffAndOnShowsOursPausedThenPlaysOnFromWhereItWas) {
    struct Case {
        const char* name;
        bool paused;
        bool byebye;
    };
    start();
    std::optional<std::int64_t> lastByebye;
    for (const Case c :
         {Case{"playing, with a byebye", false, true}, Case{"paused, with a byebye", true, true},
          Case{"playing, gone without a word", false, false}}) {
        SCOPED_TRACE(c.name);
        rec.progress.clear();
        play(0);
        ASSERT_TRUE(ticksUntil([&] { return shown().currentTime >= 12; }, 30));
        if (c.paused) {
            player->pause();
            ASSERT_TRUE(ticksUntil([&] { return rec.lastStatus() == CastStatusPaused; }, 5));
        }
        // A device that leaves again soon after it came back is not heeded for a while.
        if (c.byebye && lastByebye) {
            ASSERT_TRUE(ticksUntil(
                [&] { return clock.clock.nowMs() - *lastByebye > UpnpCastBrowser::kLeftMemoryMs; },
                40));
        }
        const unsigned at = shown().currentTime;
        const int disconnected = rec.disconnected;
        const CastReceiverPtr old = rec.named(tv->name());

        if (c.byebye)
            lastByebye = clock.clock.nowMs();
        tv->switchOff(c.byebye);
        tick();
        EXPECT_EQ(rec.lastStatus(), CastStatusPaused);
        EXPECT_EQ(shown().currentTime, at);
        EXPECT_EQ(shown().duration, 270u);
        EXPECT_FALSE(player->receiverAnswers());

        tv->switchOn();
        if (c.byebye) {
            ASSERT_TRUE(spinUntil([&] { return rec.disconnected > disconnected; }, kWait));
            ASSERT_TRUE(reconnect(old));
        } else {
            // Answers again, stopped with no item: still ours, paused where it was.
            tick();
            EXPECT_TRUE(player->receiverAnswers());
            EXPECT_EQ(rec.lastStatus(), CastStatusPaused);
            EXPECT_EQ(shown().currentTime, at);
        }
        const int casts = tv->count("SetAVTransportURI");
        player->resume();
        ASSERT_TRUE(spinUntil([&] { return tv->count("SetAVTransportURI") > casts; }, kWait));
        EXPECT_TRUE(ticksUntil([&] { return near(tv->position(), at + 1); }, 8))
            << "the renderer is at " << tv->position() << ", paused at " << at;
        EXPECT_TRUE(ticksUntil([&] { return rec.lastStatus() == CastStatusPlaying; }, 3));
        EXPECT_TRUE(rec.playerErrors.isEmpty()) << rec.playerErrors.join(' ').toStdString();
        rec.playerErrors.clear();
    }
}

// Another sender's item on the television ends our cast: ours is shown stopped where it was,
// never the other's state or times; pause and seek send nothing; playing on casts ours again.
TEST_F(UpnpCastPlayerTest, AForeignItemEndsOursAndLeavesItStoppedWhereItWas) {
    start();
    play(0);
    ASSERT_TRUE(ticksUntil([&] { return shown().currentTime >= 9; }, 20));
    const unsigned at = shown().currentTime;
    tv->playForeign(QStringLiteral("http://10.77.0.200:8000/other.mp4"), 100, 200);
    tick();
    EXPECT_EQ(rec.lastStatus(), CastStatusStopped);
    EXPECT_EQ(shown().currentTime, at);
    EXPECT_EQ(shown().duration, 270u);
    EXPECT_FALSE(player->relay().isHeld());

    const int pauses = tv->count("Pause");
    const int seeks = tv->count("Seek");
    player->pause();
    player->seekTo(100);
    tick();
    tick();
    EXPECT_EQ(tv->count("Pause"), pauses);
    EXPECT_EQ(tv->count("Seek"), seeks);
    EXPECT_EQ(tv->state(), "PLAYING");
    EXPECT_EQ(rec.lastStatus(), CastStatusStopped);
    EXPECT_EQ(shown().currentTime, at);

    const int casts = tv->count("SetAVTransportURI");
    player->resume();
    ASSERT_TRUE(spinUntil([&] { return tv->count("SetAVTransportURI") > casts; }, kWait));
    EXPECT_TRUE(tv->trackUri().contains(QStringLiteral("/cast/")));
    EXPECT_TRUE(ticksUntil([&] { return near(tv->position(), at + 1); }, 8))
        << "the renderer is at " << tv->position() << ", ours was at " << at;
    EXPECT_TRUE(ticksUntil([&] { return rec.lastStatus() == CastStatusPlaying; }, 3))
        << rec.lastStatus();
    EXPECT_TRUE(player->relay().isHeld());
}

TEST_F(UpnpCastPlayerTest, OurAddressEchoedInAnotherSpellingKeepsOurCast) {
    ScriptedRenderer::Options options;
    options.reescapedEcho = true;
    start(options);
    play(0);
    ASSERT_TRUE(ticksUntil([&] { return shown().currentTime >= 4; }, 10));
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(rec.lastStatus(), CastStatusPlaying);
    EXPECT_TRUE(player->relay().isHeld());
    EXPECT_EQ(shown().currentTime, tv->position());
}

} // namespace
