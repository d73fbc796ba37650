// The scripted player screen tests rely on: the same notices in the same order as the real one.
#include "kit/media/FakeMoviePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

TEST(FakeMoviePlayerTest, ScriptedNoticesFollowTheRealOrder) {
    FakeMoviePlayer player(QStringLiteral("http://127.0.0.1/t/index.m3u8"));
    std::vector<std::string> seen;
    for (auto [name, text] : {std::pair{MovieNotification::PreparedToPlayDidChange, "prepared"},
                              std::pair{MovieNotification::LoadStateDidChange, "load"},
                              std::pair{MovieNotification::PlaybackStateDidChange, "state"},
                              std::pair{MovieNotification::PlaybackDidFinish, "finish"}}) {
        player.addObserver(
            &seen, name, [&seen, &player, text = std::string(text)](const MovieNotice& n) {
                seen.push_back(text == "state"
                                   ? "state:" + std::to_string(int(player.playbackState()))
                               : text == "finish" ? "finish:" + std::to_string(int(n.finishReason))
                                                  : text);
            });
    }
    player.setShouldAutoplay(true);
    player.pause(); // held before it is ready
    player.prepareToPlay();
    player.becomeReady();
    EXPECT_EQ(seen, (std::vector<std::string>{"prepared", "load", "state:2"}));
    EXPECT_EQ(player.loadState(), MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.setDuration(30);
    player.setCurrentPlaybackTime(12.5);
    EXPECT_EQ(player.seeks, std::vector<double>{12.5});
    player.startRecordWithFileName(QStringLiteral("/tmp/record.mp4"));
    EXPECT_TRUE(player.isRecording());
    player.finish(MovieFinishReason::PlaybackEnded);
    EXPECT_EQ(seen.back(), "finish:0");
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 30);
    EXPECT_FALSE(player.isRecording());

    seen.clear();
    player.shutdown();
    player.becomeReady();
    player.play();
    player.finish(MovieFinishReason::PlaybackError);
    EXPECT_TRUE(seen.empty()) << "nothing after shut down";
    EXPECT_EQ(player.prepareCount, 1);
    EXPECT_EQ(player.playCount, 1);
    EXPECT_EQ(player.pauseCount, 1);
}

} // namespace
