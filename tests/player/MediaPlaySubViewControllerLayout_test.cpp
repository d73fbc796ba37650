// The play screen's layout and life cycle on scripted players: the geometry on both phone sizes,
// the recommendations' height, the comment header scrolling away, full screen and its orientation
// requests, the rotation and swipe-back answers, the bar on the keyboard, appearing,
// disappearing and the background, and leaving by popping or dismissing.
#include "PlayScreenFixture.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/IdleTimer.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Slider.h"
#include "model/HomeChildCellModel.h"
#include "support/Pixels.h"

#include <QMouseEvent>

namespace playertest {
namespace {

namespace O = OrientationControl;

// Adds a way to swap the phone's size and puts back the keyboard and the device orientation, which
// are shared state outside the screen. Both are restored before the base fixture takes the rest
// down.
class PlayLayoutTest : public PlayScreenTest {
protected:
    void TearDown() override {
        kit::ui::Keyboard::hide();
        O::setDeviceOrientation(O::Portrait);
        PlayScreenTest::TearDown();
    }
    // A phone window of `size` (the fixture's is 375 × 812).
    void useScreen(QSize size) {
        // The root controller is reused, so it is detached from the old window before joining the
        // new one. The default screen size is set before the window and the next screen are built,
        // so that they measure themselves against the new size.
        kit::ui::ViewController::setRootViewController(*window, nullptr);
        kit::ui::Screen::setDefaultSize(size);
        window = std::make_unique<kit::ui::Window>(size);
        window->makeKey();
        kit::ui::ViewController::setRootViewController(*window, root);
    }
};

// S and B are the top and bottom insets, and the bar's position is relative to the content view.
// The player takes 375 × 9 / 16 = 210.9375 points, so the content starts at 44 + 210.9375 =
// 254.9375. The bar sits at 812 − 210.9375 − 44 − 34 − 49 = 474.0625, or at 667 − 210.9375 − 20 −
// 49 = 387.0625 on the plain phone.
TEST_F(PlayLayoutTest, GeometryOnANotchedAndAPlainPhone) {
    struct Case {
        QSize size;
        double S, B, contentTop, barTop;
    } cases[] = {
        {{375, 812}, 44, 34, 254.9375, 474.0625},
        {{375, 667}, 20, 0, 230.9375, 387.0625},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.height());
        useScreen(c.size);
        // Drops the players of the previous size, so that the ones found from here on belong to
        // this pass.
        players.clear();
        MediaPlaySubViewController& s = openLoaded("1011");
        const double W = 375, H = c.size.height(), P = 210.9375;
        EXPECT_EQ(s.view()->frame(), QRectF(0, 0, W, H));
        EXPECT_EQ(s.playerView()->frame(), QRectF(0, c.S, W, P));
        EXPECT_EQ(s.playView()->frame(), QRectF(0, 0, W, P));
        EXPECT_EQ(s.contentView()->frame(), QRectF(0, c.contentTop, W, H - P - c.S));
        EXPECT_EQ(s.contentFrame(), s.contentView()->frame());
        // The content view runs to the bottom of the screen, but the list stops short by the bar's
        // 49 points and the bottom inset, so its last rows are not hidden behind the bar.
        EXPECT_EQ(s.tableView()->frame(), QRectF(0, 0, W, H - P - c.S - c.B - 49));
        EXPECT_EQ(s.mediaCroView()->frame(), QRectF(0, c.barTop, W, 49));
        // Parked far off the left edge yet still inside the view tree: it ends at x = −900, so it
        // cannot be seen.
        EXPECT_EQ(s.volumeView()->frame(), QRectF(-1000, -100, 100, 100));
        EXPECT_EQ(s.volumeView()->superview(), s.view());
        EXPECT_TRUE(s.mediaHeaderView()->frame().height() > 0);
        EXPECT_EQ(s.tableView()->rectForRowAtIndexPath({0, 0}).height(),
                  MediaPlaySubViewController::recommendationsHeight(W, 6));
        EXPECT_EQ(s.tableView()->rectForHeaderInSection(1).height(), 52);
        advance(2000);
        const int h = c.size.height();
        const QImage shot = screenshot(QStringLiteral("play_screen_375x%1").arg(h));
        EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(s.playView()->fullBtn(), shot)), 0)
            << "the player's full-screen button is drawn at the player's bottom right";
        EXPECT_GT(
            pixels::darkIn(shot, pixels::frameOf(s.mediaHeaderView()->mediaTitleLabel(), shot)), 0)
            << "the title is written on the white page under the player";
        const kit::ui::View& field = s.mediaCroView()->commentTextViewSubView();
        EXPECT_EQ(pixels::centreOf(field, shot).name(), "#eeeeee")
            << "the bar's comment field is drawn at the bottom";
        kit::ui::Keyboard::show(291);
        advance(1000);
        // The bar grows from 49 to 103 points and its lower edge rests on the keyboard. The bottom
        // inset is left out because the keyboard covers it: 812 − 103 − 210.9375 − 44 − 291 =
        // 163.0625, and 42.0625 on the plain phone.
        EXPECT_EQ(s.mediaCroView()->frame(), QRectF(0, H - 103 - P - c.S - 291, W, 103));
        const QImage raised = screenshot(QStringLiteral("play_screen_keyboard_375x%1").arg(h));
        EXPECT_EQ(pixels::centreOf(field, raised).name(), "#eeeeee")
            << "the comment field rides on the keyboard";
        kit::ui::Keyboard::hide();
        advance(1000);
        s.playView()->fullBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
        advance(1500);
        EXPECT_EQ(s.playerView()->frame(), QRectF(0, 0, H, W));
        const QImage full = screenshot(QStringLiteral("play_screen_full_%1x375").arg(h));
        // Screenshots have two pixels per point, so 812 × 375 points give 1624 × 750 pixels.
        EXPECT_EQ(full.size(), QSize(2 * h, 2 * 375)) << "the screen is in landscape";
        // Its controls have hidden themselves by now: only the (black) video is on screen.
        EXPECT_EQ(pixels::colourIn(full, full.rect(), Qt::black), full.width() * full.height())
            << "the player alone fills the screen";
        // In full screen the back button returns to the upright layout and does not leave; leaving
        // is done by goBack below. The device is turned upright in between so that the next size
        // starts in portrait.
        s.playView()->leftBack(&s.playView()->leftBtnClick());
        advance(1000);
        O::setDeviceOrientation(O::Portrait);
        advance(0);
        screen->goBack();
        advance(1000);
        screen.reset();
    }
}

// The height is a fixed 57 points plus one row for every started group of three. Eight items need
// three rows, and an empty list still keeps the 57 points.
TEST_F(PlayLayoutTest, RecommendationsComeInRowsOfThree) {
    // (375 − 6) / 3 = 123 points per cover, 190 high at the 123:190 ratio, plus 10 + 36 + 10 gives
    // 246. Eight items therefore come to 3 × 246 + 57 = 795.
    const double row = (375.0 - 6) / 3 / 123 * 190 + 10 + 36 + 10;
    for (auto [count, rows] : {std::pair{8, 3}, {6, 2}, {1, 1}, {0, 0}})
        EXPECT_DOUBLE_EQ(MediaPlaySubViewController::recommendationsHeight(375, std::size_t(count)),
                         row * rows + 57)
            << count;
}

// Scrolls past the section's start and expects its header to stay at its own place in the content.
// A pinned header would move along with the offset instead.
TEST_F(PlayLayoutTest, TheCommentHeaderScrollsAwayInsteadOfStaying) {
    MediaPlaySubViewController& s = openLoaded("1013");
    kit::ui::TableView& table = *s.tableView();
    ASSERT_EQ(table.numberOfSections(), 2) << "the comments arrived";
    // Taken before scrolling, as the place the header must keep. An offset 30 points past its top
    // cuts into the header, and one 200 points past it is well into the comments.
    const QRectF own = table.rectForHeaderInSection(1);
    for (double past : {30.0, 200.0}) {
        table.setContentOffset(QPointF(0, own.top() + past));
        table.layoutIfNeeded();
        const kit::ui::ViewPtr header = table.headerViewForSection(1);
        ASSERT_TRUE(header) << past;
        EXPECT_EQ(header->frame(), own) << past; // with its rows, not pinned at the top
        // Guards against getting the same look by shifting the list's inset, which would move its
        // resting position at the top.
        EXPECT_EQ(table.contentInset().top, 0) << past;
    }
    // Any scroll ends editing.
    bool resigned = false;
    // Stands in for a text field being edited. The callback gives up first responder status
    // itself, as a real field does when asked to resign, and records that it was asked.
    kit::ui::Keyboard::setFirstResponder(s.view(), [&] {
        resigned = true;
        kit::ui::Keyboard::clearFirstResponder(s.view());
    });
    table.setContentOffset(QPointF(0, 40));
    EXPECT_TRUE(resigned);
}

// Follows one switch into full screen by the button and back, checking the requested orientation,
// the shared app flags and the layout together. It then repeats the switch directly for several
// device positions.
TEST_F(PlayLayoutTest, FullScreenRequestsItsOrientationAndTakesTheScreen) {
    window->setKeyHook(O::handleTurnKey);
    MediaPlaySubViewController& s = openLoaded("1011");
    MediaPlayerView& player = *s.playView();

    // The button: landscape-left whatever the device, the player over the whole screen.
    O::setDeviceOrientation(O::FaceUp);
    player.fullBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    advance(0);
    EXPECT_TRUE(s.fullScreen());
    EXPECT_EQ(s.omSupportOrientations(), O::Option::LandscapeLeft);
    EXPECT_TRUE(VazAvaVud::defaultObj().allowRotation());
    EXPECT_TRUE(VazAvaVud::defaultObj().isScreenFull());
    EXPECT_TRUE(window->isLandscape());
    EXPECT_EQ(s.playerView()->frame(), QRectF(0, 0, 812, 375));
    EXPECT_EQ(player.frame(), QRectF(0, 0, 812, 375));
    EXPECT_TRUE(s.contentView()->isHidden());
    EXPECT_TRUE(s.mediaCroView()->isHidden());
    EXPECT_TRUE(player.linkBtn().isHidden());
    EXPECT_TRUE(s.prefersHomeIndicatorAutoHidden());
    EXPECT_TRUE(s.homeIndicatorAutoHidden());
    ASSERT_NE(s.observer(), nullptr);
    advance(1500);
    const QImage shot = screenshot("play_screen_full_controls_812x375");
    EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(player.mediaNameTitleLabel(), shot)), 0)
        << "the episode's title is written at the top";
    EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(player.playSlider(), shot)), 0)
        << "the progress bar is drawn at the bottom";

    // Leaving always asks for portrait; every switch watches the device anew.
    const OMDeviceOrientationObserver* first = s.observer();
    player.leftBack(&player.leftBtnClick());
    advance(0);
    EXPECT_FALSE(s.fullScreen());
    EXPECT_EQ(s.omSupportOrientations(), O::Option::Portrait);
    EXPECT_FALSE(VazAvaVud::defaultObj().allowRotation());
    EXPECT_FALSE(window->isLandscape());
    EXPECT_NE(s.observer(), first);
    EXPECT_EQ(s.playerView()->frame(), QRectF(0, 44, 375, 210.9375));
    EXPECT_EQ(s.mediaCroView()->frame(), QRectF(0, 474.0625, 375, 49));
    EXPECT_FALSE(s.contentView()->isHidden());
    EXPECT_FALSE(s.prefersHomeIndicatorAutoHidden());
    // Still two screens on the stack: in full screen the back button ended full screen without
    // popping.
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // Turning the device: left and right keep their side; face up or down asks for nothing.
    struct Case {
        int device;
        unsigned option;
    } cases[] = {{O::LandscapeLeft, O::Option::LandscapeLeft},
                 {O::LandscapeRight, O::Option::LandscapeRight},
                 {O::FaceUp, O::Option::Portrait},
                 {O::FaceDown, O::Option::Portrait}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        // Returns upright first so that every pass makes a real switch. The device is turned
        // before fullScreen(true, false) is called, because that call picks its side from the
        // device's position at that moment.
        s.fullScreen(false, false);
        O::setDeviceOrientation(c.device);
        advance(0);
        s.fullScreen(true, false);
        // Face up gives portrait here although the button gave landscape-left for the same
        // position, so the two ways into full screen must not be merged.
        EXPECT_EQ(s.omSupportOrientations(), c.option);
        O::setDeviceOrientation(O::Portrait);
        advance(0);
    }
    s.fullScreen(false, false);
    window->setKeyHook({});
}

TEST_F(PlayLayoutTest, RotationAndSwipeBackAnswers) {
    MediaPlaySubViewController& s = openLoaded("1011");
    EXPECT_EQ(s.supportedInterfaceOrientations(), 30u);
    EXPECT_TRUE(s.shouldAutorotate());
    EXPECT_EQ(s.preferredInterfaceOrientationForPresentation(), 3);
    EXPECT_EQ(s.preferredStatusBarStyle(), kit::ui::StatusBarStyle::LightContent);
    EXPECT_EQ(s.preferredStatusBarUpdateAnimation(), kit::ui::StatusBarAnimation::Fade);
    EXPECT_FALSE(s.prefersStatusBarHidden());
    // The same button locks and unlocks. While locked the screen refuses to rotate, and the second
    // press must give rotation back.
    s.playView()->lockScreenBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(s.shouldAutorotate());
    EXPECT_TRUE(s.isLockScreen());
    s.playView()->lockScreenBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(s.shouldAutorotate());

    // The stack's swipe-back asks this screen: only upright, and never from a single screen.
    kit::ui::GestureRecognizer& swipe = nav->interactivePopGestureRecognizer();
    // The cast selects the screen's delegate base, whose address may differ from that of the
    // screen object itself.
    EXPECT_EQ(swipe.delegate(), static_cast<kit::ui::GestureRecognizerDelegate*>(&s));
    EXPECT_TRUE(s.gestureRecognizerShouldBegin(swipe));
    O::setDeviceOrientation(O::LandscapeLeft);
    advance(0);
    EXPECT_FALSE(s.gestureRecognizerShouldBegin(swipe));
    // Turned upright again before the stack is cut down to one screen, so that the refusal below
    // can be explained by the missing screen underneath and not by the orientation.
    O::setDeviceOrientation(O::Portrait);
    advance(0);
    nav->setViewControllers({screen}, false);
    advance(0);
    EXPECT_FALSE(s.gestureRecognizerShouldBegin(swipe));
}

// Showing starts from just below the screen (y = 812) and hiding from the raised place (812 − 291
// = 521). In between the bar stands at 163.0625 in the content view, then returns to its resting
// 474.0625 and its height of 49.
TEST_F(PlayLayoutTest, TheBarRidesOnTheKeyboard) {
    MediaPlaySubViewController& s = openLoaded("1011");
    kit::ui::Keyboard::show(291);
    EXPECT_EQ(kit::ui::Keyboard::frameChange().beginFrame, QRectF(0, 812, 375, 291));
    advance(1000);
    EXPECT_EQ(s.keyboardHeight(), 291);
    EXPECT_EQ(s.mediaCroView()->frame(), QRectF(0, 812 - 103 - 210.9375 - 44 - 291, 375, 103));
    kit::ui::Keyboard::hide();
    EXPECT_EQ(kit::ui::Keyboard::frameChange().beginFrame, QRectF(0, 812 - 291, 375, 291));
    advance(1000);
    EXPECT_EQ(s.keyboardHeight(), 0);
    EXPECT_EQ(s.mediaCroView()->frame(), QRectF(0, 474.0625, 375, 49));
}

// Covers the screen with another one, sets up a reason to stay paused, and comes back. Playback
// may resume in the first case alone, while the idle timer and the play key are renewed on every
// return.
TEST_F(PlayLayoutTest, PlaybackPausesAwayAndContinuesOnReturnUnlessSomethingHoldsIt) {
    MediaPlaySubViewController& s = openLoaded("1011");
    EXPECT_TRUE(kit::ui::IdleTimer::isDisabled());
    EXPECT_TRUE(last().isPlaying());
    VazAvaVud& app = VazAvaVud::defaultObj();
    struct Case {
        const char* name;
        // Called with true while the screen is covered and with false after the checks, so each
        // hold must undo whatever it set. The advertising cases change both the app's flag and the
        // view.
        std::function<void(bool)> hold;
        bool continues;
    } cases[] = {
        {"nothing holds it", [](bool) {}, true},
        {"a pre-roll",
         [&](bool on) {
             app.setHasFullAd(on);
             on ? s.insertAdView() : s.removeAdView();
         },
         false},
        {"casting", [&](bool on) { app.setMediaIslinking(on); }, false},
        {"the pause advertising",
         [&](bool on) {
             app.setHasCenterAd(on);
             if (on) {
                 s.insertCenterAdView();
                 s.showCenterAdVew(true);
             } else {
                 s.removeAdView();
             }
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nav->pushViewController(std::make_shared<kit::ui::ViewController>(), false);
        advance(0);
        EXPECT_FALSE(last().isPlaying());
        EXPECT_FALSE(kit::ui::IdleTimer::isDisabled());
        c.hold(true);
        // Counted before the pop, since coming back is what sends the request. Expecting exactly
        // one more also catches a doubled request.
        const int keys = count("/App/UserInfo/getUserInfo");
        nav->popViewControllerAnimated(false);
        advance(0);
        EXPECT_EQ(last().isPlaying(), c.continues);
        EXPECT_TRUE(kit::ui::IdleTimer::isDisabled());
        EXPECT_TRUE(waitFor([&] { return count("/App/UserInfo/getUserInfo") == keys + 1; }))
            << "a fresh play key at every appearance";
        c.hold(false);
        // With the hold lifted, playback is started again so that the next case has a running
        // player to pause.
        s.playView()->continueMedia();
    }

    // The background pauses (coming back is the player's own business).
    kit::NotificationCenter::defaultCenter().post(AppNotification::appEnterBackGround);
    EXPECT_FALSE(last().isPlaying());
}

// One goBack path serves both ways of being shown: with a screen beneath it on the stack it pops,
// and when presented it dismisses. Either way the player must be shut down.
TEST_F(PlayLayoutTest, LeavingPopsFromAStackAndDismissesWhenPresented) {
    MediaPlaySubViewController& s = openLoaded("1011");
    // Does not keep the screen alive. Once the fixture's own reference is dropped, an expired
    // pointer proves that no timer, callback or view still holds it.
    std::weak_ptr<MediaPlaySubViewController> weak = screen;
    // Switched on beforehand so that the checks after leaving can see goBack clear them.
    kit::ui::IdleTimer::setDisabled(true);
    VazAvaVud::defaultObj().setFullAdShowing(true);
    s.playView()->leftBack(&s.playView()->leftBtnClick());
    advance(1000);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_GE(last().shutdownCount, 1);
    EXPECT_EQ(s.playView(), nullptr);
    EXPECT_FALSE(VazAvaVud::defaultObj().allowRotation());
    EXPECT_FALSE(VazAvaVud::defaultObj().fullAdShowing());
    EXPECT_FALSE(kit::ui::IdleTimer::isDisabled());
    screen.reset();
    advance(1000);
    EXPECT_TRUE(weak.expired());

    // Presented (one screen in its stack, or none): dismissed.
    auto presented = std::make_shared<MediaPlaySubViewController>();
    presented->setMediaId("1011");
    nav->presentViewController(presented, false);
    // Two players in total: the one from the first part of the test and the presented screen's
    // own.
    ASSERT_TRUE(waitForPlayers(2));
    presented->goBack();
    advance(1000);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_GE(last().shutdownCount, 1);
}

// Takes the screen off its stack without goBack, so the shutdown has to come from its destruction.
// That path must leave the new stack as it is, with the replacing screen still on top.
TEST_F(PlayLayoutTest, DestructionShutsThePlayerDownWithoutNavigating) {
    open("1011");
    ASSERT_TRUE(waitForPlayers(1));
    auto other = std::make_shared<kit::ui::ViewController>();
    // Replaced on its stack without leaving through goBack.
    nav->setViewControllers({root, other}, false);
    screen.reset();
    advance(1000);
    EXPECT_GE(last().shutdownCount, 1);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->viewControllers().back(), other);
}

// Works in both directions: a swipe sets the system volume through the slider, and a change made
// elsewhere moves the slider. A request of 1.4 ends at 1.0, the top of the range.
TEST_F(PlayLayoutTest, TheVolumeSwipeGoesThroughTheVolumeSlider) {
    MediaPlaySubViewController& s = openLoaded("1011");
    ASSERT_NE(s.volumeViewSlider(), nullptr);
    EXPECT_DOUBLE_EQ(VazAvaVud::defaultObj().sysVolume(), volume->volume());
    s.mediaPlayerViewVolumeChanged(0.7);
    EXPECT_NEAR(volume->volume(), 0.7, 1e-6);
    s.mediaPlayerViewVolumeChanged(1.4);
    EXPECT_DOUBLE_EQ(volume->volume(), 1.0);
    volume->setVolume(0.3); // the keys: the slider follows
    EXPECT_NEAR(s.volumeViewSlider()->value(), 0.3, 1e-6);
}

// A finger on the window's mouse: pressed at `from`, moved to `to` in `steps` moves 16 ms
// apart, held still for `holdMs` (so the release flings only when the finger was still moving)
// and lifted.
void mouseDrag(kit::ui::Window& window, const std::function<void(std::int64_t)>& advance,
               QPointF from, QPointF to, int steps, std::int64_t holdMs) {
    // Sends the event straight to the window with both local and global positions, so no real
    // pointer is involved.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
        advance(16);
        // Moves along a straight line in equal parts. For 300 points, 30 steps give 10 points
        // every 16 ms and 4 steps give 75, which makes the step count the finger's speed.
        send(QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
    }
    // After the wait, a move to the same spot tells the recognizer that the finger has come to
    // rest, so the release carries no speed. Without a hold the last movement's speed goes into
    // the release.
    if (holdMs > 0) {
        advance(holdMs);
        send(QEvent::MouseMove, to, Qt::LeftButton);
    }
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Scrolls down, drags back by more than that distance and expects the list to come to rest at
// zero. It covers both a slow pull beyond the top and a fling, which reach the resting place in
// different ways.
TEST_F(PlayLayoutTest, TheListReturnsToItsTopWithTheWholeHeaderAfterADragBack) {
    struct Case {
        const char* name;
        double down;       // how far the list is scrolled down first, by a slow drag
        int backSteps;     // the drag back toward the top, 300 points long
        std::int64_t hold; // held still before the release (0: a fling)
    };
    const Case cases[] = {
        {"a short scroll dragged back slowly past the top", 40, 30, 200},
        {"a long scroll dragged back slowly past the top", 260, 30, 200},
        {"a long scroll flung back toward the top", 260, 4, 0},
    };
    MediaPlaySubViewController& s = openLoaded("1013");
    kit::ui::TableView& table = *s.tableView();
    const auto step = [this](std::int64_t ms) { advance(ms); };
    // 210.9375 + 44 = 254.9375, the lower edge of the player and so the place where the header
    // must begin.
    const double contentTop = 375.0 * 9 / 16 + 44; // the list's top in the window
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->view()->layoutIfNeeded();
        // Drags upward by 10 points more than the case names, 270 for a case of 260. The check
        // after it asks for just over half the named distance, as it has to show no more than that
        // the list really moved.
        mouseDrag(*window, step, {187, 650}, {187, 650 - c.down - 10}, 30, 200);
        advance(3000);
        ASSERT_GT(table.contentOffset().y(), c.down / 2) << "scrolled down first";
        mouseDrag(*window, step, {187, 400}, {187, 700}, c.backSteps, c.hold);
        // Three seconds let a fling or a bounce at the top die down before the resting place is
        // measured.
        advance(3000);
        window->view()->layoutIfNeeded();
        EXPECT_NEAR(table.contentOffset().y(), 0, 0.5);
        // The header's title row shows whole, right under the player.
        const QPointF headerTop = s.mediaHeaderView()->convertPointTo(QPointF(0, 0), nullptr);
        EXPECT_NEAR(headerTop.y(), contentTop, 0.5);
    }
}

} // namespace
} // namespace playertest
