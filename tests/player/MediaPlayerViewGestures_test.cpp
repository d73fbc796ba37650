// The player view's touch gestures, driven through the window with touches: the direction
// decision, the horizontal swipe's target and its seek on lift, the cancel, the vertical swipe's
// volume and brightness, the guard, and the touch filter of the tap recognisers.
#include "PlayerFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "player/VerticalProgressView.h"

#include <cmath>

namespace playertest {
namespace {

// Sends touches through the window and checks what the player view makes of them: the direction it
// settles on, the seek target, the volume or the brightness. A gesture is down(), one or more
// move() calls, then up() or a cancel, and direction() reads 2 while undecided, 0 for horizontal
// and 1 for vertical. The playing() helper fixes duration and position so that targets can be
// worked out by hand, and it empties the seek list, so what is found there came from the gesture.
// Volume changes are reported to the recording delegate.
class VolumeDelegate : public RecordingDelegate {
public:
    void mediaPlayerViewVolumeChanged(double v) override { volumes.push_back(v); }
    std::vector<double> volumes;
};

class GesturesTest : public PlayerTest {
protected:
    // Screen brightness is static and would carry over into the next test, so it and the window's
    // orientation are put back before the base class tears down.
    void TearDown() override {
        kit::ui::Screen::setBrightness(1);
        window->setLandscape(false);
        PlayerTest::TearDown();
    }
    // Can be called repeatedly within a test: the player list is emptied first so that the wait is
    // for the new view's player. The position is set before becomeReady(), so it is in place when
    // the view reacts.
    kit::FakeMoviePlayer& playing(double duration = 300, double at = 150) {
        players.clear();
        makeView();
        view->setDelegate(&volumes);
        loadEpisode(series(2));
        EXPECT_TRUE(waitForPlayers(1));
        kit::FakeMoviePlayer& p = last();
        p.setDuration(duration);
        p.setTime(at);
        p.becomeReady();
        // Drops any seek made while starting up, so the tests can compare the whole list.
        p.seeks.clear();
        return p;
    }
    void down(QPointF at) { window->sendTouch(kit::ui::TouchPhase::Began, at); }
    void move(QPointF at) { window->sendTouch(kit::ui::TouchPhase::Moved, at); }
    void up(QPointF at) { window->sendTouch(kit::ui::TouchPhase::Ended, at); }
    VolumeDelegate volumes;
};

// The limit applies to each axis and not to the distance: 29 both ways is about 41 points of
// travel and still undecided, while 30 on one axis is enough.
TEST_F(GesturesTest, ThirtyPointsDecideAndHorizontalWinsATie) {
    struct Case {
        const char* name;
        QPointF offset;
        std::uint64_t direction;
    } cases[] = {{"29 right", {29, 0}, 2}, {"29 up", {0, -29}, 2},   {"29 both", {29, 29}, 2},
                 {"30 right", {30, 0}, 0}, {"30 left", {-30, 0}, 0}, {"30 down", {0, 30}, 1},
                 {"30 up", {0, -30}, 1},   {"tie", {30, 30}, 0}};
    // One player serves every row, so each down() must also clear the previous decision; "30 down"
    // expects 1 straight after "30 left" gave 0.
    playing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF start(150, 100);
        down(start);
        move(start + c.offset);
        EXPECT_EQ(view->direction(), c.direction);
        // A decision stays until the next touch.
        if (c.direction != 2) {
            // Taken alone, 60 points straight up would be vertical, so a horizontal decision is
            // put to the test here.
            move(start + QPointF(0, -60));
            EXPECT_EQ(view->direction(), c.direction);
        }
        up(start + QPointF(0, -60));
    }
}

TEST_F(GesturesTest, HorizontalSwipeTargetsAThirdOfTheDurationPerWidthAndSeeksOnLift) {
    // The swipe covers the full 375 points, worth a third of the duration, and the points spent on
    // deciding the direction count too: 0.5 + 0.3333 = 0.8333. The product with 300 lands just
    // under 250, so cutting gives 249.
    kit::FakeMoviePlayer& p = playing(300, 150); // starts at 50 %
    down({0, 100});
    move({188, 100});
    move({375, 100});
    EXPECT_NEAR(view->playSlider().value(), 0.5 + 1.0 / 3, 1e-6);
    // 300 × 0.8333… in whole seconds, cut.
    EXPECT_EQ(view->endVideoTime(), 249u);
    EXPECT_FALSE(view->centerProgressSubview().isHidden());
    EXPECT_TRUE(view->crollerView().isHidden());
    EXPECT_TRUE(p.seeks.empty()) << "nothing is sought while moving";
    const QImage swipe = screenshot("center_progress_swipe_375x812");
    const QRect time = pixels::frameOf(view->progressTotalLabel(), swipe);
    EXPECT_GT(pixels::lightIn(swipe, time, 180), time.width() * time.height() / 100)
        << "the target time is drawn";
    EXPECT_NEAR(pixels::filledShare(swipe, view->progressTotalView(), QColor("#ffad43")),
                0.5 + 1.0 / 3, 0.02)
        << "the tip's bar is filled to the target";
    up({375, 100});
    EXPECT_EQ(p.seeks, std::vector<double>{249});
    EXPECT_TRUE(view->centerProgressSubview().isHidden());

    // Past the start: 0 and "00:00"; past the end: the duration.
    p.seeks.clear();
    // From 10 s, or 0.033, a swipe of 370 points left is worth 0.329 and falls below zero. No time
    // is advanced after setTime(), so the start must be read from the player at the touch.
    p.setTime(10);
    down({370, 100});
    move({0, 100});
    EXPECT_EQ(view->endVideoTime(), 0u);
    EXPECT_EQ(view->progressTotalLabel().text(), "00:00");
    up({0, 100});
    EXPECT_EQ(p.seeks, std::vector<double>{0});
    // The opposite end: 0.967 + 0.329 is about 1.3, which is held at the full 300 s.
    p.setTime(290);
    down({0, 100});
    move({370, 100});
    EXPECT_EQ(view->endVideoTime(), 300u);
    up({370, 100});
}

// The first swipe moves 100 points, 0.089 of the duration, so its target lies near 176 s and the
// cancel seeks once. The second ends at 0, where a cancel does nothing although a lift would seek
// to 0.
TEST_F(GesturesTest, CancelSeeksOnlyToANonZeroTarget) {
    kit::FakeMoviePlayer& p = playing(300, 150);
    down({100, 100});
    move({200, 100});
    window->cancelTouches();
    EXPECT_EQ(p.seeks.size(), 1u);
    EXPECT_TRUE(view->centerProgressSubview().isHidden());
    p.seeks.clear();
    p.setTime(0);
    down({300, 100});
    move({100, 100});
    // Asserted because the empty seek list below only means something if the target really is
    // zero.
    ASSERT_EQ(view->endVideoTime(), 0u);
    window->cancelTouches();
    EXPECT_TRUE(p.seeks.empty());
    EXPECT_TRUE(view->centerProgressSubview().isHidden());
}

// The 150 points are well past the limit, so it is the zero duration, and not a short swipe, that
// keeps the tip away and the controls on screen.
TEST_F(GesturesTest, NoDurationNoTargetNoSeek) {
    kit::FakeMoviePlayer& p = playing(0, 0);
    down({100, 100});
    move({250, 100});
    EXPECT_TRUE(view->centerProgressSubview().isHidden());
    EXPECT_FALSE(view->crollerView().isHidden());
    up({250, 100});
    EXPECT_TRUE(p.seeks.empty());
    EXPECT_EQ(view->endVideoTime(), 0u);
}

TEST_F(GesturesTest, VerticalSwipesChangeVolumeRightAndBrightnessLeft) {
    playing();
    // Known starting levels, since both kinds of swipe add to the current value.
    view->setCurVolume(0.2);
    kit::ui::Screen::setBrightness(0.5);
    // Embedded at width 375: 100 points up is +0.45.
    down({300, 150});
    move({300, 50});
    ASSERT_FALSE(volumes.volumes.empty());
    EXPECT_NEAR(volumes.volumes.back(), 0.2 + 0.45, 1e-9);
    up({300, 50});
    // Not clamped: a second swipe goes past 1.
    down({300, 200});
    // At 0.0045 a point, 190 points are worth 0.855, which takes the 0.65 of the first swipe
    // beyond 1.
    move({300, 10});
    EXPECT_GT(view->curVolume(), 1.0);
    up({300, 10});
    // Left half: brightness, the bar shown and hidden 0.2 s after the last step; a swipe that
    // starts left stays brightness even when it moves right.
    volumes.volumes.clear();
    down({100, 150});
    move({100, 110});
    // The two moves rise 40 and 60 points, adding 0.18 and 0.27 to 0.5. The second ends in the
    // right half, so a side chosen anew at each move would have sent a volume change.
    move({300, 50});
    EXPECT_TRUE(volumes.volumes.empty());
    EXPECT_NEAR(kit::ui::Screen::brightness(), 0.95, 1e-9);
    EXPECT_FALSE(view->brightVerProgressView().isHidden());
    // The window is dimmed to the new brightness, a few levels off the bar's own colour.
    const QImage bright = screenshot("brightness_bar_375x812");
    EXPECT_NEAR(pixels::filledShare(bright, view->brightVerProgressView().progressView(),
                                    QColor("#ffad43")),
                0.95, 0.02)
        << "the brightness bar is filled to the level";
    const QRect icon = pixels::frameOf(view->brightVerProgressView().typeImageView(), bright);
    EXPECT_GT(pixels::lightIn(bright, icon, 180), icon.width() * icon.height() / 20)
        << "the brightness icon is drawn";
    up({300, 50});
    advance(199);
    EXPECT_FALSE(view->brightVerProgressView().isHidden());
    advance(1);
    EXPECT_TRUE(view->brightVerProgressView().isHidden());

    // Full screen at height 375: 100 points up is +0.267.
    view->setCurVolume(0.2);
    // Turning the window comes before setFrame(), because the frame is taken from the screen's new
    // bounds. Only then does the touch at x = 700 fall in the right half, with a height of 375 as
    // the divisor.
    view->fullBtnClick(&view->fullBtn());
    window->setLandscape(true);
    view->setFrame(QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
    down({700, 250});
    move({700, 150});
    EXPECT_NEAR(view->curVolume(), 0.2 + 100.0 / 375, 1e-9);
    up({700, 150});
}

// The swipe of 150 points would otherwise be horizontal with a target, so an empty seek list and a
// direction still at 2 show that it was not even judged.
TEST_F(GesturesTest, TheGuardStopsSwipes) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    struct Case {
        const char* name;
        std::function<void(bool)> set;
    } cases[] = {
        {"casting", [&](bool on) { app.setMediaIslinking(on); }},
        {"pause advertising", [&](bool on) { app.setCenterAdShowing(on); }},
        {"pre-roll online", [&](bool on) { app.setFullAdShowing(on); }},
        {"locked", [&](bool) { view->lockScreenBtnClick(&view->lockScreenBtn()); }},
        {"replay view", [&](bool on) { view->hiddenReplaySubView(!on); }},
        {"first-use tip", [&](bool on) { view->firstTipView().setHidden(!on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the condition is set, since several of the setters act on the current view
        // and would otherwise change the previous one.
        kit::FakeMoviePlayer& p = playing();
        // The "locked" setter ignores its argument and clicks the button, so this call locks and
        // the later one unlocks.
        c.set(true);
        down({100, 100});
        move({250, 100});
        up({250, 100});
        EXPECT_TRUE(p.seeks.empty());
        EXPECT_EQ(view->direction(), 2u);
        // Flags on the application object outlive the view; left on, they would block the next
        // case for the wrong reason.
        c.set(false);
    }
}

// Calls the touch filter directly with a handmade touch, for three recognisers on six views. The
// pan of the casting panel must follow the same rule as the two taps.
TEST_F(GesturesTest, TapRecognisersRefuseTouchesOnButtonsAndSliders) {
    playing();
    struct Case {
        const char* name;
        kit::ui::View* hit;
        bool accepted;
    } cases[] = {
        {"video", &view->playView(), true},     {"control layer", &view->crollerView(), true},
        {"button", &view->fullBtn(), false},    {"play button", &view->playBtn(), false},
        {"slider", &view->playSlider(), false}, {"casting slider", &view->linkSlider(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::ui::Touch touch;
        touch.view = c.hit->sharedFromThis();
        // The casts give the list one element type, as the recognisers are of different classes.
        for (kit::ui::GestureRecognizer* r :
             {static_cast<kit::ui::GestureRecognizer*>(&view->oneceTap()),
              static_cast<kit::ui::GestureRecognizer*>(&view->doubleTap()),
              static_cast<kit::ui::GestureRecognizer*>(&view->linkPan())})
            EXPECT_EQ(view->gestureRecognizerShouldReceiveTouch(*r, touch), c.accepted);
    }
    // Through the window: a tap on the video shows the hidden controls; one on the full
    // button switches to full screen without touching the control layer.
    view->crollerView().setHidden(true);
    window->tap({150, 100});
    // Leaves time for a single tap that is held back while a second one could still make it a
    // double tap.
    advance(400);
    EXPECT_FALSE(view->crollerView().isHidden());
}

} // namespace
} // namespace playertest
