// The UPnP player against a renderer that behaves as real ones were measured to (ScriptedRenderer):
// the start position lands although the renderer ignores seeks while it loads, what is reported
// follows the renderer when it goes, comes back or plays another sender's item, and our address
// echoed in another spelling is still ours; a renderer that answers late is answering, and a start
// seek whose answer went with a connection is followed on the next. Polls run on the virtual clock;
// the renderer's answers come over the test network (late on the virtual clock when it is slow).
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

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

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
    // Plays `ms` of the virtual clock in steps of 100 ms, or until `until`; after each step, waits
    // until every poll started has reached the renderer (or waits in the sender behind answers
    // held), the renderer has sent every answer it owes by then, and the polls those answers end
    // have ended and been reported; then calls `each`. False when that does not come, or `until`
    // does not.
    bool playFor(std::int64_t ms, const std::function<bool()>& until = {},
                 const std::function<void()>& each = {}) {
        constexpr std::int64_t kStepMs = 100;
        const std::size_t reports = rec.progress.size();
        const int positionAnswers = tv->answered("GetPositionInfo");
        const int stateAnswers = tv->answered("GetTransportInfo");
        const std::uint64_t ended = player->pollsEnded();
        const std::uint64_t polls = player->pollsStarted();
        // Each poll asks both.
        const int positions = tv->count("GetPositionInfo");
        const int states = tv->count("GetTransportInfo");
        const auto arrived = [&] {
            const int asked = std::min(tv->count("GetPositionInfo") - positions,
                                       tv->count("GetTransportInfo") - states);
            // A session sends at most two requests to a host at once: with two answers held,
            // the rest wait in the sender.
            return tv->waiting() >= 2 || std::uint64_t(asked) >= player->pollsStarted() - polls;
        };
        const auto settled = [&] {
            const std::uint64_t done = player->pollsEnded() - ended;
            return arrived() && tv->owed() == 0 &&
                   done >=
                       std::uint64_t(std::min(tv->answered("GetPositionInfo") - positionAnswers,
                                              tv->answered("GetTransportInfo") - stateAnswers)) &&
                   rec.progress.size() - reports >= done;
        };
        for (std::int64_t t = 0; t < ms && !(until && until()); t += kStepMs) {
            clock.clock.advance(kStepMs);
            if (!spinUntil(settled, kWait))
                return false;
            if (each)
                each();
        }
        return !until || until();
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

// A television that answers every action late (1.3 s, 3 s: a busy set, a loaded Wi-Fi) is
// answering: 30 s of play never show ours paused and its late answers move the bar, one poll out at
// a time; ❚❚ pauses it, and ▶ plays it on from there with Play alone. One that stops answering is
// shown paused within the bound.
TEST_F(UpnpCastPlayerTest, ATelevisionThatAnswersLateIsNotAGoneOne) {
    start();
    for (const std::int64_t delay : {1300, 3000}) {
        SCOPED_TRACE(delay);
        rec.progress.clear();
        play(0);
        ASSERT_TRUE(ticksUntil([&] { return shown().currentTime >= 2; }, 10));
        tv->setAnswerDelay(delay);
        const std::size_t before = rec.statuses.size();
        const unsigned from = shown().currentTime;
        const int polls = tv->count("GetPositionInfo");
        bool answering = true;
        ASSERT_TRUE(
            playFor(30'000, {}, [&] { answering = answering && player->receiverAnswers(); }));
        EXPECT_TRUE(answering) << "the television counted as not answering";
        const std::vector<unsigned> seen(rec.statuses.begin() + std::ptrdiff_t(before),
                                         rec.statuses.end());
        EXPECT_EQ(std::count(seen.begin(), seen.end(), CastStatusPaused), 0)
            << "shown paused while it played";
        EXPECT_EQ(rec.lastStatus(), CastStatusPlaying);
        EXPECT_GE(shown().currentTime, from + 5) << "the late answers did not move the bar";
        EXPECT_LE(tv->count("GetPositionInfo") - polls, int(30'000 / delay) + 1)
            << "polls piled up";

        player->pause();
        ASSERT_TRUE(playFor(10'000, [&] {
            return tv->state() == "PAUSED_PLAYBACK" && rec.lastStatus() == CastStatusPaused;
        })) << tv->state();
        const unsigned pausedAt = tv->position();
        const int casts = tv->count("SetAVTransportURI");
        EXPECT_TRUE(player->receiverAnswers());
        player->resume();
        ASSERT_TRUE(playFor(10'000, [&] {
            return tv->state() == "PLAYING" && rec.lastStatus() == CastStatusPlaying;
        })) << tv->state();
        EXPECT_EQ(tv->count("SetAVTransportURI"), casts) << "cast again instead of played on";
        EXPECT_TRUE(tv->position() >= pausedAt && tv->position() <= pausedAt + 4)
            << "at " << tv->position() << ", paused at " << pausedAt;
        EXPECT_TRUE(rec.playerErrors.isEmpty()) << rec.playerErrors.join(' ').toStdString();
        // What it still owes comes before the next case plays.
        tv->setAnswerDelay(0);
        ASSERT_TRUE(playFor(delay + 1000));
    }

    tv->stopAnswering();
    const std::int64_t silentFrom = clock.clock.nowMs();
    ASSERT_TRUE(playFor(20'000, [&] { return rec.lastStatus() == CastStatusPaused; }));
    EXPECT_LE(clock.clock.nowMs() - silentFrom,
              UpnpCastPlayer::kAnswerWithinMs + UpnpCastPlayer::kPollIntervalMs);
    EXPECT_FALSE(player->receiverAnswers());
}

// The bar's back (the connection ended, the player detached) while the start position's seek is
// out: its answer goes with the connection, and on the next one the seek is read back and sent
// again; the television reaches the start within the start's time and the bar shows its time.
TEST_F(UpnpCastPlayerTest, AStartSeekOutWhenTheConnectionGoesIsFollowedOnTheNext) {
    ScriptedRenderer::Options options;
    options.loadingPolls = 1;
    options.ignoredSeeks = 1;
    start(options);
    play(62);
    const std::int64_t playedAt = clock.clock.nowMs();
    tv->setAnswerDelay(1000);
    ASSERT_TRUE(playFor(5000, [&] { return tv->count("Seek") >= 1; }));
    ASSERT_EQ(tv->answered("Seek"), 0) << "the seek is to be out";

    player->setConnection(nullptr);
    connection.disconnect();
    tv->setAnswerDelay(0);
    ASSERT_TRUE(reconnect());
    player->setConnection(&connection);
    EXPECT_TRUE(ticksUntil([&] { return tv->position() >= 62; }, 10))
        << "the television is at " << tv->position() << " after " << tv->count("Seek") << " seeks";
    EXPECT_LE(clock.clock.nowMs() - playedAt, UpnpCastPlayer::kStartSeekMs);
    tick();
    EXPECT_TRUE(near(shown().currentTime, tv->position()))
        << "the bar shows " << shown().currentTime << ", the television is at " << tv->position();
}

} // namespace
