// The position the player view shows while a seek runs on the real engine: a press on "+15 s"
// near the end of a 6 s episode never shows a time past its duration.
#include "EnginePlayerViewFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

namespace {

using namespace playertest;

class SeekTimeOnEngine : public EnginePlayerViewTest {};

int secondsOf(const QString& text) {
    int seconds = 0;
    for (const QString& part : text.split(QLatin1Char(':')))
        seconds = seconds * 60 + part.toInt();
    return seconds;
}

TEST_F(SeekTimeOnEngine, TheTimeLabelNeverPassesTheDuration) {
    loadEpisode(served("/plain/index.m3u8"));
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    enterFullScreen();
    ASSERT_TRUE(waitFor([&] { return shown(view->fastForwardBtn()); }));
    const double duration = player()->duration();
    press(view->fastForwardBtn());
    ASSERT_EQ(player()->playbackState(), kit::MoviePlaybackState::SeekingForward);
    view->updateTaskInfo(); // a tick while the seek past the end runs
    const QString shownTime = view->curTimeLabel().text();
    EXPECT_LE(secondsOf(shownTime), int(std::ceil(duration))) << shownTime.toStdString();
    EXPECT_LE(view->playSlider().value(), 1.0f);
}

} // namespace
