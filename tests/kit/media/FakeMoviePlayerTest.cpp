// The scripted player's own parts: what a screen asked is counted, the script sets what the
// screen reads, and nothing is posted after shut down. Its notice order is the real player's,
// checked against the same table as the libmpv player (NoticeOrder_test).
#include "kit/media/FakeMoviePlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kit;

namespace {

TEST(FakeMoviePlayerTest, CountsWhatWasAskedAndIsSilentAfterShutdown) {
    FakeMoviePlayer player(QStringLiteral("http://127.0.0.1/t/index.m3u8"));
    int notices = 0;
    for (auto name :
         {MovieNotification::PreparedToPlayDidChange, MovieNotification::LoadStateDidChange,
          MovieNotification::PlaybackStateDidChange, MovieNotification::PlaybackDidFinish})
        player.addObserver(&notices, name, [&](const MovieNotice&) { ++notices; });
    player.setShouldAutoplay(true);
    player.pause(); // held before it is ready
    player.prepareToPlay();
    player.becomeReady();
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::Paused);
    EXPECT_EQ(player.loadState(), MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.setDuration(30);
    player.setCurrentPlaybackTime(12.5);
    EXPECT_EQ(player.seeks, std::vector<double>{12.5});
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::SeekingForward);
    player.finishSeek();
    EXPECT_TRUE(player.isPlaying());
    player.startRecordWithFileName(QStringLiteral("/tmp/record.mp4"));
    EXPECT_TRUE(player.isRecording());
    EXPECT_EQ(player.recordingPath, "/tmp/record.mp4");
    player.finish(MovieFinishReason::PlaybackEnded);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 30);
    EXPECT_FALSE(player.isRecording());

    notices = 0;
    player.shutdown();
    player.becomeReady();
    player.play();
    player.finish(MovieFinishReason::PlaybackError);
    EXPECT_EQ(notices, 0) << "nothing after shut down";
    EXPECT_EQ(player.prepareCount, 1);
    EXPECT_EQ(player.playCount, 1);
    EXPECT_EQ(player.pauseCount, 1);
    EXPECT_EQ(player.shutdownCount, 1);
}

} // namespace
