// The player view's reactions to the application's notices and the system volume, the centre
// progress tip, and the observations going away; with screenshots of the prompts and bars.
#include "PlayerFixture.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Timer.h"
#include "kit/services/SystemVolume.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Slider.h"
#include "player/VerticalProgressView.h"

namespace playertest {
namespace {

// Drives the player view from outside the touch path: a notice is posted, the volume is changed or
// a view method is called, and the test then reads the view's widgets and the fake player's
// counters. The playing() helper sets the usual start, a view with one ready player, and advance()
// moves time in milliseconds, so delays are checked on both sides of their limit. The application
// object, the notification centre and the volume service are shared with the view, so conditions
// set there must be in place before the event that reads them. Screenshots back up the state
// checks by measuring drawn pixels.
class EventsTest : public PlayerTest {
protected:
    // The duration is set before becomeReady(), so it is already known when the view reacts to
    // readiness. The wait uses EXPECT because a function that returns a value cannot use ASSERT;
    // after a failed wait the code still goes on to last().
    kit::FakeMoviePlayer& playing(double duration = 3600) {
        makeView();
        loadEpisode(series(2));
        EXPECT_TRUE(waitForPlayers(1));
        kit::FakeMoviePlayer& p = last();
        p.setDuration(duration);
        p.becomeReady();
        return p;
    }
    // The tests check results straight after this call, so they rely on observers having run by
    // the time it returns.
    static void post(const QString& name) { kit::NotificationCenter::defaultCenter().post(name); }
};

// Five conditions times two notices give ten runs in which the play count must not move, followed
// by one unblocked run for each notice.
TEST_F(EventsTest, ReturningResumesUnlessOneOfFiveThingsHolds) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    struct Case {
        const char* name;
        std::function<void(bool)> set;
    } cases[] = {
        {"pre-roll on screen", [&](bool on) { app.setFullAdShowing(on); }},
        {"casting", [&](bool on) { app.setMediaIslinking(on); }},
        {"pause advertising on screen", [&](bool on) { app.setCenterAdShowing(on); }},
        {"episode ended",
         [&](bool on) {
             // Only the true call acts, since an end cannot be taken back; the next playing()
             // makes a new view instead. The two settings come before finish() so that they apply
             // when the end is handled.
             if (on) {
                 app.setAutoPlayNextMedia(false);
                 app.setTimeOption(0);
                 last().finish(kit::MovieFinishReason::PlaybackEnded);
             }
         }},
        {"launch advertising again", [&](bool on) { app.setLaunchAdIsShow(on); }},
    };
    for (const QString& notice :
         {AppNotification::appdidbecome, AppNotification::launchAdDissmissed}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " / " + notice.toStdString());
            // Without this, the wait for one player inside playing() could be met by the player of
            // the previous case.
            players.clear();
            kit::FakeMoviePlayer& p = playing();
            p.pause(); // the user had paused before leaving
            c.set(true);
            // Read after the condition is set, so only a play caused by the notice itself can
            // change the count.
            const int plays = p.playCount;
            post(notice);
            EXPECT_EQ(p.playCount, plays);
            c.set(false);
        }
        // The counter-check: the same pause and notice with no condition set must resume.
        // Otherwise a view that ignored the notice altogether would pass the loop above.
        players.clear();
        kit::FakeMoviePlayer& p = playing();
        p.pause();
        post(notice);
        EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Playing) << notice.toStdString();
        EXPECT_TRUE(view->playBtn().isSelected());
    }
}

TEST_F(EventsTest, GoingToTheBackgroundPausesAndSaves) {
    kit::FakeMoviePlayer& p = playing();
    const int pauses = p.pauseCount;
    post(AppNotification::appEnterBackGround);
    EXPECT_EQ(p.pauseCount, pauses + 1);
    EXPECT_FALSE(view->playBtn().isSelected());
    p.pause();
    post(AppNotification::appEnterBackGround); // not playing: no second pause
    // The two are the first notice and the test's own p.pause(); a pause made by the second notice
    // would give three.
    EXPECT_EQ(p.pauseCount, pauses + 2);
}

TEST_F(EventsTest, VolumeBarShowsTheNewLevelAndHidesHalfASecondAfterTheLast) {
    playing();
    VazAvaVud& app = VazAvaVud::defaultObj();
    // Recorded by hand so that the first step, setting the volume to 0.5, meets an equal value and
    // counts as no change.
    app.setSysVolume(0.5);
    VerticalProgressView& bar = view->volumeVerProgressView();
    // The steps build on each other: 0.5, then 0.5625 after the key up, 0.5 after the key down,
    // then 0.8. The 0.01 of the first step is what the bar reads while no change has reached it.
    struct Step {
        const char* name;
        std::function<void()> act;
        bool shown;
        double level;
    } steps[] = {
        {"the value already recorded changes nothing", [&] { volume->setVolume(0.5); }, false,
         0.01},
        {"a volume key steps by 1/16", [&] { window->sendKey(Qt::Key_VolumeUp); }, true,
         0.5 + 1.0 / 16},
        {"Ctrl+- is the key without volume keys",
         [&] { window->sendKey(Qt::Key_Minus, Qt::ControlModifier); }, true, 0.5},
        {"another level", [&] { volume->setVolume(0.8); }, true, 0.8},
    };
    // Passes the window's keys on to the shared volume service; the two sendKey() steps depend on
    // it, so it must be installed before the loop.
    window->setKeyHook([](int key, int modifiers) {
        return kit::SystemVolume::shared().handleKey(key, modifiers);
    });
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(!bar.isHidden(), s.shown);
        EXPECT_DOUBLE_EQ(bar.progressValue(), s.level);
        // Skipped for the first step, where the recorded volume is 0.5 but the untouched bar reads
        // 0.01.
        if (s.shown) {
            EXPECT_DOUBLE_EQ(app.sysVolume(), s.level);
        }
        advance(300); // presses closer together than the hiding delay
    }
    const QImage shown = screenshot("volume-bar");
    EXPECT_NEAR(pixels::filledShare(shown, bar.progressView(), QColor("#ffad43")), 0.8, 0.02)
        << "the volume bar is filled to the level";
    const QRect icon = pixels::frameOf(bar.typeImageView(), shown);
    EXPECT_GT(pixels::lightIn(shown, icon, 180), icon.width() * icon.height() / 20)
        << "the volume icon is drawn";
    // The loop already let 300 ms pass after the last change, so this makes 499 and the next
    // millisecond completes the 500.
    advance(199);
    EXPECT_FALSE(bar.isHidden());
    advance(1);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_DOUBLE_EQ(view->lastVolume(), 0.8);
}

// A quarter of 3600 s is 900 s, hence 15:00. The first argument of hiddenCenterProgress() is false
// while the finger moves and true once it lifts.
TEST_F(EventsTest, CentreProgressTipAtAQuarterOfAnHour) {
    kit::FakeMoviePlayer& p = playing(3600);
    p.setTime(0);
    advance(500);
    view->hiddenCenterProgress(false, 0.25);
    EXPECT_FALSE(view->centerProgressSubview().isHidden());
    EXPECT_TRUE(view->playCenterView().isHidden());
    EXPECT_EQ(view->curTimeLabel().text(), "15:00");
    EXPECT_EQ(view->progressTotalLabel().text(), "15:00");
    EXPECT_EQ(view->totalProgressLabel().text(), "/ 01:00:00");
    EXPECT_DOUBLE_EQ(view->progressTotalView().progress(), 0.25);
    EXPECT_NEAR(view->playSlider().value(), 0.25, 1e-6);
    // The tick is held while the finger moves: the label keeps the target.
    p.setTime(10);
    // Long enough for a running tick to have replaced the label with 00:10, the player's own time.
    advance(2000);
    EXPECT_EQ(view->curTimeLabel().text(), "15:00");
    // The tip hides 5 s after the last update even with the finger down.
    view->hiddenCenterProgress(false, 0.26);
    // The delay runs from the 0.26 update. Counted from the 0.25 one, which is 2 s older, the tip
    // would be gone by now.
    advance(4999);
    EXPECT_FALSE(view->centerProgressSubview().isHidden());
    advance(1);
    EXPECT_TRUE(view->centerProgressSubview().isHidden());
    // Lifting the finger restarts the tick at once.
    view->hiddenCenterProgress(false, 0.3);
    view->hiddenCenterProgress(true, 0.3);
    EXPECT_TRUE(view->centerProgressSubview().isHidden());
    // Runs what is due at once without moving time. The label goes back to the player's 10 s, not
    // the 0.3 target of 18:00, because this path has not sought the player.
    advance(0);
    EXPECT_EQ(view->curTimeLabel().text(), "00:10");
}

// The four seconds count from becomeReady() in playing(), as no time is advanced in between.
TEST_F(EventsTest, ControlsFadeOutFourSecondsAfterPlaybackBecomesPossible) {
    playing();
    EXPECT_FALSE(view->crollerView().isHidden());
    advance(3999);
    EXPECT_FALSE(view->crollerView().isHidden());
    advance(1);   // the fade starts
    advance(600); // and ends: hidden, at full alpha again for the next showing
    EXPECT_TRUE(view->crollerView().isHidden());
    EXPECT_DOUBLE_EQ(view->crollerView().alpha(), 1);
    // A new load shows the layer again half a second later.
    loadEpisode(series(2), 1);
    advance(500);
    EXPECT_FALSE(view->crollerView().isHidden());
}

TEST_F(EventsTest, NoObservationIsLeftAfterRemoveNtf) {
    const QStringList names = {OrientationControl::deviceOrientationDidChange,
                               AppNotification::appEnterBackGround,
                               AppNotification::appdidbecome,
                               AppNotification::iscellulardown_ON,
                               AppNotification::hasClosePlayerTimeEnd,
                               AppNotification::launchAdDissmissed};
    auto& center = kit::NotificationCenter::defaultCenter();
    // Counts are compared with those from before the view existed, so observers that belong to
    // others do not disturb the result.
    std::vector<int> before;
    for (const QString& n : names)
        before.push_back(center.observerCount(n));
    const int volumeBefore = volume->observerCount();
    makeView();
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(center.observerCount(names[int(i)]), before[i] + 1)
            << names[int(i)].toStdString();
    EXPECT_EQ(volume->observerCount(), volumeBefore + 1);
    // The view is still alive here, so the counts must fall through this call and not through its
    // destruction.
    view->removeNtf();
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(center.observerCount(names[int(i)]), before[i]) << names[int(i)].toStdString();
    EXPECT_EQ(volume->observerCount(), volumeBefore);
    // Checks the effect as well as the count: a changed level no longer brings up the bar.
    volume->setVolume(0.9);
    EXPECT_TRUE(view->volumeVerProgressView().isHidden());
}

TEST_F(EventsTest, OrientationChangesAreNoticed) {
    int seen = 0;
    kit::NotificationCenter::defaultCenter().addObserver(
        this, OrientationControl::deviceOrientationDidChange, [&] { ++seen; });
    // Counts as a change only if the orientation was something else before, so the expected two
    // rest on not starting in LandscapeLeft.
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeLeft);
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeLeft);
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    // The observer captures the local counter by reference and must be gone before the function
    // returns.
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(seen, 2); // only changes
}

TEST_F(EventsTest, PromptAndReplayScreenshots) {
    // Both settings are made before the load, which is when they lead to the prompt instead of a
    // player.
    VazAvaVud::defaultObj().setNetType(2);
    VazAvaVud::defaultObj().userModel()->setIsCelluar(false);
    makeView();
    loadEpisode(series(1));
    advance(500);
    const QImage prompt = screenshot("cellular-prompt");
    // The prompt's text and its button, light on the dark cover.
    EXPECT_FALSE(view->cellNetSubview().isHidden());
    EXPECT_GT(pixels::lightIn(prompt, pixels::frameOf(view->cellnetTitleLabel(), prompt), 180), 50);
    // The button is compared with the prompt's own colour, sampled 4 points in from its corner, so
    // the check does not depend on the button being light.
    EXPECT_GT(
        pixels::inkIn(prompt, pixels::frameOf(view->cellnetBtn(), prompt),
                      pixels::at(prompt, view->cellNetSubview().convertPointTo({4, 4}, nullptr))),
        50);
    VazAvaVud::defaultObj().setAutoPlayNextMedia(false);
    VazAvaVud::defaultObj().setTimeOption(0);
    // The cellular permission is still false here; this click alone lets the load go on and the
    // first player appear.
    view->cellnetBtnClick(); // "继续播放"
    EXPECT_TRUE(view->cellNetSubview().isHidden());
    ASSERT_TRUE(waitForPlayers(1));
    last().setDuration(60);
    last().becomeReady();
    last().finish(kit::MovieFinishReason::PlaybackEnded);
    EXPECT_FALSE(view->centerReplaySUbview().isHidden());
    EXPECT_TRUE(view->replayVerTitleLabel().isHidden()); // title and back only in full screen
    const QImage replay = screenshot("replay-view");
    // The replay button over the player, where the prompt was.
    EXPECT_GT(pixels::lightIn(replay, pixels::frameOf(view->centerReplayBtn(), replay), 180), 30);
    // Compared with the earlier picture, so a prompt still standing in the same place would fail.
    EXPECT_GT(
        pixels::differIn(prompt, replay, pixels::frameOf(view->centerReplaySUbview(), replay)),
        200);
    // Replay starts the episode afresh (the cellular check runs again: allowed now).
    VazAvaVud::defaultObj().userModel()->setIsCelluar(true);
    view->centerReplayBtnClick();
    EXPECT_TRUE(view->centerReplaySUbview().isHidden());
    // A second player with the address of the same episode shows that replay loads again and does
    // not reuse the finished player.
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(last().url(), variantUrl(1));
}

} // namespace
} // namespace playertest
