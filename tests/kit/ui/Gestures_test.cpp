// Tests of the gesture recognisers and their arbiter: a single tap that waits for a double tap to
// fail (on the kit clock), the delegate's answers, a long press, swipes, and a pan inside a
// scroll view that cancels the touch of the button under the finger.
#include "UiTestHelpers.h"
#include "kit/ui/Button.h"
#include "kit/ui/LongPressGestureRecognizer.h"
#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SwipeGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

struct GestureFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    ViewPtr root = std::make_shared<View>();
    ViewPtr target = std::make_shared<View>(QRectF(50, 50, 200, 200));
    void SetUp() override {
        window.setRootView(root);
        root->addSubview(target);
        installGestures(window);
    }
    void tap(QPointF p) {
        window.tap(p);
        vclock.clock.advance(50);
    }
};

TEST_F(GestureFixture, SingleTapWaitsForTheDoubleTapToFail) {
    std::vector<std::string> fired;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Recognized)
            fired.push_back("single");
    });
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Recognized)
            fired.push_back("double");
    });
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    single->attach(*target);
    twice->attach(*target);

    tap(QPointF(100, 100));
    EXPECT_TRUE(fired.empty()) << "the single tap waits while a double tap is still possible";
    vclock.clock.advance(TapGestureRecognizer::kTapWindowMs);
    EXPECT_EQ(fired, (std::vector<std::string>{"single"}));

    fired.clear();
    tap(QPointF(100, 100));
    tap(QPointF(102, 101));
    EXPECT_EQ(fired, (std::vector<std::string>{"double"}));
    vclock.clock.advance(1000);
    EXPECT_EQ(fired, (std::vector<std::string>{"double"})) << "the single tap failed";
    EXPECT_EQ(single->state(), GestureState::Possible); // reset for the next gesture
    EXPECT_EQ(twice->state(), GestureState::Possible);

    // Two taps too far apart in time are two single taps.
    fired.clear();
    tap(QPointF(100, 100));
    vclock.clock.advance(500);
    tap(QPointF(100, 100));
    vclock.clock.advance(500);
    EXPECT_EQ(fired, (std::vector<std::string>{"single", "single"}));
}

// Without a wait on each other, the first tap of a double tap is a single tap that does not stop
// the double tap: two taps give two single taps and a double tap. Two recognisers that ask for the
// same taps still exclude each other (the deepest wins), and a pan beside them takes no tap.
TEST_F(GestureFixture, ADoubleTapAlsoDeliversTwoSingleTaps) {
    struct Case {
        const char* name;
        bool doubleOnParent; // else beside the single tap on the target
        bool singleOnParent; // a second single tap, on the parent
        bool panOnParent;
        std::vector<std::string> fired;
    } cases[] = {
        {"single and double on one view", false, false, false, {"single", "single", "double"}},
        {"double tap on the parent", true, false, false, {"single", "single", "double"}},
        {"a single tap on the parent too", false, true, false, {"single", "single", "double"}},
        {"a pan on the parent", false, false, true, {"single", "single", "double"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = std::make_shared<View>(QRectF(0, 300, 375, 300));
        auto child = std::make_shared<View>(QRectF(20, 20, 200, 200));
        root->addSubview(parent);
        parent->addSubview(child);
        std::vector<std::string> fired;
        auto recorder = [&](const char* what) {
            return [&fired, what](GestureRecognizer& r) {
                if (r.state() == GestureState::Recognized || r.state() == GestureState::Began)
                    fired.push_back(what);
            };
        };
        auto single = std::make_shared<TapGestureRecognizer>(recorder("single"));
        auto twice = std::make_shared<TapGestureRecognizer>(recorder("double"));
        twice->setNumberOfTapsRequired(2);
        auto outer = std::make_shared<TapGestureRecognizer>(recorder("parent single"));
        auto pan = std::make_shared<PanGestureRecognizer>(recorder("pan"));
        single->attach(*child);
        twice->attach(c.doubleOnParent ? *parent : *child);
        if (c.singleOnParent)
            outer->attach(*parent);
        if (c.panOnParent)
            pan->attach(*parent);

        tap(QPointF(100, 400));
        EXPECT_EQ(fired, (std::vector<std::string>{"single"})) << "the first tap is not held";
        tap(QPointF(102, 401));
        vclock.clock.advance(1000);
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(twice->state(), GestureState::Possible); // reset for the next gesture

        // A lone tap is a single tap, and the double tap gives up at the end of its window.
        fired.clear();
        tap(QPointF(100, 400));
        vclock.clock.advance(1000);
        tap(QPointF(100, 400));
        vclock.clock.advance(1000);
        EXPECT_EQ(fired, (std::vector<std::string>{"single", "single"}));
        parent->removeFromSuperview();
    }
}

TEST_F(GestureFixture, DelegateDecidesReceivingBeginningAndSimultaneity) {
    struct Delegate : GestureRecognizerDelegate {
        bool receive = true, begin = true, together = false;
        bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override {
            return receive;
        }
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                            GestureRecognizer&) override {
            return together;
        }
    } delegate;
    int inner = 0, outer = 0;
    auto innerPan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began)
            ++inner;
    });
    auto outerPan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began)
            ++outer;
    });
    innerPan->setDelegate(&delegate);
    innerPan->attach(*target);
    outerPan->attach(*root);
    struct Case {
        const char* name;
        bool receive, begin, together;
        int inner, outer;
    } cases[] = {
        {"deepest wins", true, true, false, 1, 0},
        {"not receiving leaves it to the ancestor", false, true, false, 0, 1},
        {"refusing to begin leaves it to the ancestor", true, false, false, 0, 1},
        {"simultaneous lets both begin", true, true, true, 1, 1},
    };
    for (const auto& c : cases) {
        delegate.receive = c.receive;
        delegate.begin = c.begin;
        delegate.together = c.together;
        inner = outer = 0;
        uitest::drag(window, vclock.clock, QPointF(100, 100), QPointF(100, 180));
        EXPECT_EQ(inner, c.inner) << c.name;
        EXPECT_EQ(outer, c.outer) << c.name;
    }
    innerPan->setDelegate(nullptr);
}

TEST_F(GestureFixture, TargetsAndDelegatesThatAreGoneAreNotCalled) {
    struct Screen : GestureRecognizerDelegate {
        int taps = 0;
        bool begin = true;
        void tapped(GestureRecognizer&) { ++taps; }
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    };
    auto shared = std::make_shared<Screen>();
    auto plain = std::make_unique<Screen>();
    plain->begin = false; // while it lives, it refuses
    auto tapShared = std::make_shared<TapGestureRecognizer>();
    tapShared->addTarget(shared, &Screen::tapped);
    tapShared->attach(*target);
    auto tapPlain = std::make_shared<TapGestureRecognizer>();
    tapPlain->addTarget(plain.get(), &Screen::tapped);
    tapPlain->setDelegate(plain.get());
    tapPlain->attach(*root);
    tap(QPointF(100, 100));
    tap(QPointF(300, 400));
    EXPECT_EQ(shared->taps, 1);
    EXPECT_EQ(plain->taps, 0); // refused by its delegate

    // The screens go while their recognisers stay on the views: taps still end, calling nobody.
    shared.reset();
    plain.reset();
    EXPECT_EQ(tapPlain->delegate(), nullptr);
    tap(QPointF(100, 100));
    tap(QPointF(300, 400));
    EXPECT_EQ(tapPlain->state(), GestureState::Possible);
}

TEST_F(GestureFixture, PanReportsTranslationVelocityAndStates) {
    std::vector<GestureState> states;
    QPointF translation, velocity;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& r) {
        auto& p = static_cast<PanGestureRecognizer&>(r);
        states.push_back(p.state());
        translation = p.translationInView(target.get());
        velocity = p.velocityInView(target.get());
    });
    pan->attach(*target);
    uitest::drag(window, vclock.clock, QPointF(100, 100), QPointF(200, 100), 5, 10, false);
    EXPECT_EQ(translation, QPointF(100, 0));
    EXPECT_NEAR(velocity.x(), 2000, 1); // 20 points every 10 ms
    window.sendTouch(TouchPhase::Ended, QPointF(200, 100));
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), GestureState::Began);
    EXPECT_EQ(states[1], GestureState::Changed);
    EXPECT_EQ(states.back(), GestureState::Ended);
}

TEST_F(GestureFixture, LongPressAndSwipe) {
    int pressed = 0, swiped = 0;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& r) {
        if (r.state() == GestureState::Began)
            ++pressed;
    });
    press->attach(*target);
    window.sendTouch(TouchPhase::Began, QPointF(100, 100));
    vclock.clock.advance(400);
    EXPECT_EQ(pressed, 0);
    vclock.clock.advance(200);
    EXPECT_EQ(pressed, 1);
    window.sendTouch(TouchPhase::Ended, QPointF(100, 100));
    target->removeGestureRecognizer(press.get());

    auto swipe = std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swiped; });
    swipe->setDirection(SwipeGestureRecognizer::Left);
    swipe->attach(*target);
    uitest::drag(window, vclock.clock, QPointF(200, 100), QPointF(120, 105));
    EXPECT_EQ(swiped, 1);
    uitest::drag(window, vclock.clock, QPointF(100, 100), QPointF(180, 105)); // wrong way
    uitest::drag(window, vclock.clock, QPointF(200, 100), QPointF(190, 180)); // downwards
    EXPECT_EQ(swiped, 1);
}

TEST_F(GestureFixture, PanInsideScrollViewScrollsItAndCancelsTheButton) {
    auto scroll = std::make_shared<ScrollView>(QRectF(0, 0, 375, 600));
    scroll->setContentSize(QSizeF(375, 2000));
    root->addSubview(scroll);
    auto button = std::make_shared<Button>(QRectF(20, 100, 200, 100));
    int taps = 0, cancels = 0;
    button->addTarget(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
    button->addTarget(ControlEvent::TouchCancel, [&](Control&) { ++cancels; });
    scroll->addSubview(button);

    uitest::drag(window, vclock.clock, QPointF(100, 150), QPointF(100, 50));
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_GT(scroll->contentOffset().y(), 50);
    EXPECT_EQ(scroll->contentOffset().x(), 0);
    vclock.clock.advance(3000);

    // A tap still reaches the button.
    scroll->setContentOffset(QPointF(0, 0));
    window.tap(QPointF(100, 150));
    EXPECT_EQ(taps, 1);

    // Paging: a slow half-page drag settles back, a faster one turns the page.
    scroll->setPagingEnabled(true);
    uitest::drag(window, vclock.clock, QPointF(100, 500), QPointF(100, 300), 20, 40);
    vclock.clock.advance(1000);
    EXPECT_EQ(scroll->contentOffset().y(), 0);
    uitest::drag(window, vclock.clock, QPointF(100, 500), QPointF(100, 300), 5, 10);
    vclock.clock.advance(1000);
    EXPECT_EQ(scroll->contentOffset().y(), 600);
}

// As on the phone, a control's own tap wins over the tap recognisers of the views around it;
// a tap beside the control still reaches them.
TEST_F(GestureFixture, AButtonsTapWinsOverItsAncestorsTapRecognisers) {
    for (const bool withDoubleTap : {false, true}) {
        SCOPED_TRACE(withDoubleTap ? "with a double tap on the parent" : "single tap only");
        auto parent = std::make_shared<View>(QRectF(0, 300, 375, 200));
        root->addSubview(parent);
        auto button = std::make_shared<Button>(QRectF(20, 20, 100, 44));
        parent->addSubview(button);
        int buttonTaps = 0, parentTaps = 0, parentDoubleTaps = 0;
        button->addTarget(ControlEvent::TouchUpInside, [&](Control&) { ++buttonTaps; });
        auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
            if (r.state() == GestureState::Recognized)
                ++parentTaps;
        });
        single->attach(*parent);
        if (withDoubleTap) {
            auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& r) {
                if (r.state() == GestureState::Recognized)
                    ++parentDoubleTaps;
            });
            twice->setNumberOfTapsRequired(2);
            single->requireGestureRecognizerToFail(twice);
            twice->attach(*parent);
        }

        tap(QPointF(50, 340)); // on the button
        vclock.clock.advance(1000);
        EXPECT_EQ(buttonTaps, 1);
        EXPECT_EQ(parentTaps, 0);
        EXPECT_EQ(parentDoubleTaps, 0);

        tap(QPointF(300, 450)); // beside it
        vclock.clock.advance(1000);
        EXPECT_EQ(buttonTaps, 1);
        EXPECT_EQ(parentTaps, 1);
        parent->removeFromSuperview();
    }
}

// A recogniser whose view went away mid-gesture ends without calling its target: here a scroll
// view dropped while the finger drags its content (the touch keeps only the content alive).
TEST_F(GestureFixture, AGestureWhoseViewIsGoneCallsNobody) {
    auto scroll = std::make_shared<ScrollView>(QRectF(0, 0, 375, 600));
    scroll->setContentSize(QSizeF(375, 2000));
    auto content = std::make_shared<View>(QRectF(0, 0, 375, 2000));
    scroll->addSubview(content);
    root->addSubview(scroll);
    int panCalls = 0;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer&) { ++panCalls; });
    pan->attach(*scroll);
    // Both pans of the scroll view run: its own, and this one.
    struct Both : GestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                            GestureRecognizer&) override {
            return true;
        }
    } both;
    pan->setDelegate(&both);

    uitest::drag(window, vclock.clock, QPointF(100, 400), QPointF(100, 300), 5, 16, false);
    ASSERT_GT(panCalls, 0);
    ASSERT_TRUE(scroll->isDragging());
    const int callsBefore = panCalls;
    scroll->removeFromSuperview();
    content->removeFromSuperview();
    scroll.reset();
    content.reset();
    for (int i = 1; i <= 5; ++i) {
        vclock.clock.advance(16);
        window.sendTouch(TouchPhase::Moved, QPointF(100, 300 - 10 * i));
    }
    window.sendTouch(TouchPhase::Ended, QPointF(100, 250));
    EXPECT_EQ(panCalls, callsBefore);
    EXPECT_EQ(pan->state(), GestureState::Possible) << "reset for the next touch";
    pan->setDelegate(nullptr);
}

} // namespace
