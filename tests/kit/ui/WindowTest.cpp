// The window: screen sizes, rotation, notch bands, overlays, touches along the responder chain.
#include "UiTestSupport.h"

#include "kit/ui/IdleTimer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace kit::ui;

// Each case builds a fresh window and reads the screen figures upright, then turned. 390x844 is
// taller than 375x812 and still counts as not notched, so the notch can't be decided by a height
// limit alone. Notched sizes get a 44 high status bar and a 34 high home indicator, the others 20
// and 0.
TEST(Window, ScreenSizesNotchAndRotation) {
    struct Case {
        QSize size;
        bool notched;
    };
    for (const Case& c : {Case{{375, 812}, true}, Case{{414, 896}, true}, Case{{375, 667}, false},
                          Case{{390, 844}, false}}) {
        Window w(c.size);
        // Screen's functions take no window argument, so this window is made key before they are
        // asked about its size.
        w.makeKey();
        EXPECT_EQ(Screen::mainBounds(), QRectF(0, 0, c.size.width(), c.size.height()));
        EXPECT_EQ(Screen::isNotched(), c.notched) << c.size.width();
        EXPECT_EQ(Screen::statusBarHeight(), c.notched ? 44 : 20);
        EXPECT_EQ(Screen::homeIndicatorHeight(), c.notched ? 34 : 0);
        // Turning swaps the two sides, 375x812 becoming 812x375, while the notch answer must stay
        // what it was upright. The window's own view has to follow as well as Screen.
        w.setLandscape(true);
        EXPECT_EQ(Screen::mainBounds().size(), QSizeF(c.size.height(), c.size.width()));
        EXPECT_EQ(Screen::isNotched(), c.notched);
        EXPECT_EQ(w.view()->bounds().size(), QSizeF(c.size.height(), c.size.width()));
    }
    EXPECT_EQ(Screen::parseSize("375x667"), QSize(375, 667));
    // A text with anything but the expected separator yields an invalid QSize, which callers can
    // test with isValid().
    EXPECT_FALSE(Screen::parseSize("375by667").isValid());
}

// The overlay goes in before the second root, so a replacement that was simply appended would end
// up above it. The new root has to take the front of the subview list, the bottom of the stack,
// and the old one has to be detached.
TEST(Window, RootIsReplaceableAndOverlaysStayOnTop) {
    Window w;
    auto first = View::make(), second = View::make(), overlay = View::make(QRectF(0, 0, 10, 10));
    w.setRootView(first);
    w.addOverlay(overlay);
    w.setRootView(second);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(w.view()->subviews().front(), second);
    EXPECT_EQ(w.view()->subviews().back(), overlay);
    // Nobody gave this view a frame: the window sizes its root to fill it, here at the default
    // 375x812, and does so again on a turn.
    EXPECT_EQ(second->frame(), QRectF(0, 0, 375, 812));
    EXPECT_EQ(overlay->window(), &w);
    w.setLandscape(true);
    EXPECT_EQ(second->frame(), QRectF(0, 0, 812, 375));
}

namespace {
// Logs the touches it gets under its own name, so the order of entries shows the path along the
// responder chain. The log is borrowed and has no initial value: a test must set it before the
// first touch.
struct Recorder : View {
    std::vector<std::string>* log;
    std::string name;
    bool handles = false;
    void touchesBegan(const Touch& t) override {
        // The x is converted to this view's own coordinates and cut to a whole number, so one
        // touch gives different figures in a parent and its child.
        log->push_back(name + " began " + std::to_string(int(t.locationIn(this).x())));
        // Calling the base method is what passes the touch on to the next responder; a view that
        // handles it ends the chain by not calling.
        if (!handles)
            View::touchesBegan(t);
    }
    void touchesEnded(const Touch& t) override {
        log->push_back(name + " ended");
        if (!handles)
            View::touchesEnded(t);
    }
};
} // namespace

TEST(Window, TouchesGoToTheHitViewThenUpTheChain) {
    Window w;
    std::vector<std::string> log;
    auto outer = std::make_shared<Recorder>();
    outer->log = &log;
    outer->name = "outer";
    outer->handles = true;
    outer->setFrame(QRectF(0, 0, 375, 812));
    auto inner = std::make_shared<Recorder>();
    inner->log = &log;
    inner->name = "inner";
    inner->setFrame(QRectF(100, 100, 50, 50));
    outer->addSubview(inner);
    w.setRootView(outer);
    w.tap({110, 110});
    // The inner view starts at 100, so x 110 reads 10 there and 110 in the outer one. The inner
    // view doesn't handle touches, so both phases reach it first and its parent next.
    EXPECT_EQ(log, (std::vector<std::string>{"inner began 10", "outer began 110", "inner ended",
                                             "outer ended"}));
    log.clear();
    // This point lies outside the inner frame of 100 to 150, so the hit test picks the outer view
    // directly and the inner one logs nothing.
    w.tap({10, 10});
    EXPECT_EQ(log, (std::vector<std::string>{"outer began 10", "outer ended"}));
}

TEST(Window, MouseEventsBecomeTouchesAndTheWidgetPaintsTheTree) {
    Window w;
    std::vector<std::string> log;
    auto root = std::make_shared<Recorder>();
    root->log = &log;
    root->name = "root";
    root->handles = true;
    root->setBackgroundColor(QColor("#123456"));
    w.setRootView(root);
    // Delivers one mouse event straight to the window. sendEvent returns after the event is
    // handled, so a stack object will do and the log can be read at once. The buttons argument is
    // the state after the event: left is held for a press or move, none for a release.
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    };
    send(QEvent::MouseButtonPress, {30, 40}, Qt::LeftButton);
    send(QEvent::MouseMove, {35, 45}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {35, 45}, Qt::NoButton);
    // The move leaves no entry because Recorder overrides the began and ended phases alone; it
    // must not show up as a second began either.
    EXPECT_EQ(log, (std::vector<std::string>{"root began 30", "root ended"}));

    // grab() paints the widget into a pixmap without showing it. The size check counts device
    // pixels, so it expects a pixel ratio of 1.
    const QImage shown = w.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(375, 812));
    EXPECT_EQ(uitest::pixel(shown, 100, 100), QColor("#123456"));
}

TEST(Window, RendersTheWholeWindowAtTwoScales) {
    Window w(QSize(375, 667));
    auto root = View::make();
    root->setBackgroundColor(Qt::white);
    w.setRootView(root);
    const QImage one = w.renderImage(1);
    const QImage two = w.renderImage(2);
    EXPECT_EQ(one.size(), QSize(375, 667));
    EXPECT_EQ(two.size(), QSize(750, 1334));
    // The image carries its scale as the pixel ratio, so 750x1334 pixels still stand for 375x667
    // points.
    EXPECT_EQ(two.devicePixelRatio(), 2);
    // The sample lies beyond 375x667, so it fails if the tree is drawn unscaled into the top left
    // quarter of the larger image.
    EXPECT_EQ(uitest::pixel(two, 700, 1300), QColor(Qt::white));
}

TEST(IdleTimer, RecordsTheSwitch) {
    // The count is shared by the whole process and other tests may have raised it, so only the
    // difference is checked.
    const int before = IdleTimer::changeCount();
    IdleTimer::setDisabled(true);
    IdleTimer::setDisabled(true);
    EXPECT_TRUE(IdleTimer::isDisabled());
    IdleTimer::setDisabled(false);
    // Three calls add two changes: on, a repeat that changes nothing, and off. This relies on the
    // switch being off at the start, and the last call leaves it off for later tests.
    EXPECT_EQ(IdleTimer::changeCount(), before + 2);
}

TEST(Window, QuickSecondTapCountsAsADoubleTap) {
    // Time moves only through advance() here, so the gaps between taps are exact and the test
    // doesn't wait.
    testsupport::ScopedVirtualClock clock;
    Window w;
    std::vector<int> counts;
    struct Taps : View {
        std::vector<int>* counts;
        void touchesEnded(const Touch& t) override { counts->push_back(t.tapCount); }
    };
    auto root = std::make_shared<Taps>();
    root->counts = &counts;
    w.setRootView(root);
    w.tap({100, 100});
    clock.clock.advance(200);
    w.tap({105, 102});
    clock.clock.advance(1000);
    w.tap({105, 102});
    clock.clock.advance(100);
    w.tap({300, 600}); // far away
    // The second tap comes 200 later and 5 across, 2 down, so it counts 2. The third is at the
    // same spot but 1000 later, so counting starts again at 1. The fourth is soon enough, 100
    // later, but too far off, so it is 1 too.
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1, 1}));
}

// An overlay the window's size follows the window through a turn and lays itself out again:
// one that covers the window and one still sliding in from below keep their panel docked at the
// window's foot, inside it. A smaller overlay (a card) is left where it is.
TEST(Window, WholeWindowOverlaysFollowATurnAndLayThemselvesOutAgain) {
    // The panel's place is worked out from the bounds inside layoutSubviews, so it is right after
    // a turn only if the window both resizes the overlay and causes it to be laid out again.
    struct Docked : View {
        ViewPtr panel = View::make();
        Docked() { addSubview(panel); }
        void layoutSubviews() override {
            View::layoutSubviews();
            panel->setFrame(QRectF(0, bounds().height() - 100, bounds().width(), 100));
        }
    };
    Window w;
    w.setRootView(View::make());
    auto covering = std::make_shared<Docked>();
    covering->setFrame(QRectF(0, 0, 375, 812));
    auto sliding = std::make_shared<Docked>();
    sliding->setFrame(QRectF(0, 406, 375, 812)); // half way in
    auto card = View::make(QRectF(20, 30, 100, 100));
    // The shared pointers are converted to ViewPtr because a braced list in a range for needs
    // elements of one type.
    for (const ViewPtr& v : {ViewPtr(covering), ViewPtr(sliding), card})
        w.addOverlay(v);
    // Laying out before the turn puts the panels at their upright places, so the later checks
    // can't pass on a first layout that merely came late.
    w.view()->layoutIfNeeded();

    w.setLandscape(true);
    w.view()->layoutIfNeeded();
    const QRectF turned(0, 0, 812, 375);
    EXPECT_EQ(covering->frame(), turned);
    // A null target converts to window coordinates: the panel's top is 375 - 100 = 275.
    EXPECT_EQ(covering->panel->convertRectTo(covering->panel->bounds(), nullptr),
              QRectF(0, 275, 812, 100));
    // The offset keeps its share of the height: 406 / 812 is one half, and half of 375 is 187.5.
    // The panel inside is measured in the overlay's own coordinates, so it is at 275 as in the
    // covering one.
    EXPECT_EQ(sliding->frame(), QRectF(0, 187.5, 812, 375)) << "still half way in";
    EXPECT_EQ(sliding->panel->frame(), QRectF(0, 275, 812, 100));
    EXPECT_EQ(card->frame(), QRectF(20, 30, 100, 100));

    w.setLandscape(false);
    w.view()->layoutIfNeeded();
    // Turning back must restore the first figures without drift: the panel is at 812 - 100 = 712
    // and the sliding overlay at 406 again.
    EXPECT_EQ(covering->panel->convertRectTo(covering->panel->bounds(), nullptr),
              QRectF(0, 712, 375, 100));
    EXPECT_EQ(sliding->frame(), QRectF(0, 406, 375, 812));
}
