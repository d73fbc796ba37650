// The order of a movie player's notices, written once as a table and checked against both the
// libmpv player (on real media over 127.0.0.1) and the scripted player screen tests use: a
// screen test written on the fake then sees only orders the program produces. The first-frame
// notice is left out (the fake has none: tests hand it frames).
#include "MediaFixture.h"

#include "kit/core/NestedWait.h"
#include "kit/media/FakeMoviePlayer.h"
#include "kit/media/MpvMoviePlayer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace kit;

namespace {

enum class Act {
    Prepare,          // autoplay on
    PauseThenPrepare, // a pre-roll holds the player before it is ready
    SeekForward,      // to 0.5 s before the end
    SeekBackward,     // to 0.5 s
    Play,
    Pause,
    Stop,
    PlayToEnd,
};

struct Step {
    Act act;
    std::vector<std::string> notices; // "prepared", "load:<bits>", "state:<n>", "finish:<n>"
};

struct Scenario {
    const char* name;
    bool missingMedia;
    std::vector<Step> steps;
};

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> table = {
        {"autoplay, a seek, to the end",
         false,
         {{Act::Prepare, {"prepared", "load:1", "state:1", "load:3"}},
          {Act::SeekForward, {"state:4", "state:1", "load:3"}},
          {Act::PlayToEnd, {"state:0", "finish:0"}}}},
        {"held before ready, seeks while paused, play, pause, stop",
         false,
         {{Act::PauseThenPrepare, {"prepared", "load:1", "state:2", "load:3"}},
          {Act::SeekForward, {"state:4", "state:2", "load:3"}},
          {Act::SeekBackward, {"state:5", "state:2", "load:3"}},
          {Act::Play, {"state:1"}},
          {Act::Pause, {"state:2"}},
          {Act::Stop, {"state:0", "finish:2"}}}},
        {"media that cannot load", true, {{Act::Prepare, {"finish:1"}}}},
    };
    return table;
}

// Notices as short texts, the first frame left out.
struct Journal {
    std::vector<std::string> events;
    void attach(MoviePlayer& player) {
        player.addObserver(this, MovieNotification::PreparedToPlayDidChange,
                           [this](const MovieNotice&) { events.push_back("prepared"); });
        player.addObserver(this, MovieNotification::LoadStateDidChange,
                           [this, &player](const MovieNotice&) {
                               events.push_back("load:" + std::to_string(player.loadState()));
                           });
        player.addObserver(
            this, MovieNotification::PlaybackStateDidChange, [this, &player](const MovieNotice&) {
                events.push_back("state:" + std::to_string(int(player.playbackState())));
            });
        player.addObserver(this, MovieNotification::PlaybackDidFinish,
                           [this](const MovieNotice& n) {
                               events.push_back("finish:" + std::to_string(int(n.finishReason)));
                           });
    }
};

std::string text(const std::vector<std::string>& events) {
    std::string all;
    for (const auto& e : events)
        all += e + " ";
    return all;
}

// Runs a scenario's steps on a player, `perform` doing each act (and, for the fake, what the
// engine would answer), `settle` waiting until the step's notices have had time to arrive.
template <class Perform, class Settle>
void run(const Scenario& scenario, MoviePlayer& player, Perform perform, Settle settle) {
    Journal journal;
    journal.attach(player);
    for (const Step& step : scenario.steps) {
        journal.events.clear();
        perform(step.act);
        settle(journal, step.notices.size());
        EXPECT_EQ(journal.events, step.notices) << "got: " << text(journal.events);
    }
}

TEST(NoticeOrderTest, TheFakePlayerFollowsTheTable) {
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        FakeMoviePlayer player(QStringLiteral("http://127.0.0.1/t/index.m3u8"));
        player.setDuration(media_test::kMp4Seconds);
        run(
            scenario, player,
            [&](Act act) {
                switch (act) {
                case Act::Prepare:
                    player.setShouldAutoplay(true);
                    player.prepareToPlay();
                    if (scenario.missingMedia)
                        player.finish(MovieFinishReason::PlaybackError);
                    else
                        player.becomeReady();
                    break;
                case Act::PauseThenPrepare:
                    player.setShouldAutoplay(true);
                    player.pause();
                    player.prepareToPlay();
                    player.becomeReady();
                    break;
                case Act::SeekForward:
                    player.setCurrentPlaybackTime(media_test::kMp4Seconds - 0.5);
                    player.finishSeek();
                    break;
                case Act::SeekBackward:
                    player.setCurrentPlaybackTime(0.5);
                    player.finishSeek();
                    break;
                case Act::Play:
                    player.play();
                    break;
                case Act::Pause:
                    player.pause();
                    break;
                case Act::Stop:
                    player.stop();
                    break;
                case Act::PlayToEnd:
                    player.finish(MovieFinishReason::PlaybackEnded);
                    break;
                }
            },
            [](Journal&, size_t) {});
    }
}

TEST(NoticeOrderTest, TheLibmpvPlayerFollowsTheTable) {
    qputenv("VELMORA_MPV_AO", "null");
    QString error;
    media_test::MediaFixture* media = media_test::MediaFixture::shared(&error);
    ASSERT_NE(media, nullptr) << error.toStdString();
    MoviePlayerOptions options;
    options.setFormatOption(QStringLiteral("headers"),
                            QStringLiteral("referer:%1").arg(media_test::kReferer));
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        MpvMoviePlayer player(scenario.missingMedia ? media->missingUrl() : media->mp4Url(),
                              options);
        run(
            scenario, player,
            [&](Act act) {
                switch (act) {
                case Act::Prepare:
                    player.setShouldAutoplay(true);
                    player.prepareToPlay();
                    break;
                case Act::PauseThenPrepare:
                    player.setShouldAutoplay(true);
                    player.pause();
                    player.prepareToPlay();
                    break;
                case Act::SeekForward:
                    player.setCurrentPlaybackTime(media_test::kMp4Seconds - 0.5);
                    break;
                case Act::SeekBackward:
                    player.setCurrentPlaybackTime(0.5);
                    break;
                case Act::Play:
                    player.play();
                    break;
                case Act::Pause:
                    player.pause();
                    break;
                case Act::Stop:
                    player.stop();
                    break;
                case Act::PlayToEnd:
                    break; // it plays on by itself
                }
            },
            [](Journal& journal, size_t expected) {
                // Real playback: wait for the step's notices, then a moment for any extra one (a
                // fixed wait: no further notice may come).
                waitUntil([&] { return journal.events.size() >= expected; }, 20000);
                waitUntil([] { return false; }, 300);
            });
    }
}

} // namespace
