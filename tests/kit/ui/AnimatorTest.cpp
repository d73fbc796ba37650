// Block-style animations on the virtual clock.
#include "UiTestSupport.h"

#include "kit/ui/Animator.h"
#include "kit/ui/View.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kit::ui;

TEST(Animator, FrameMovesOverTheDurationAndCompletesOnce) {
    testsupport::ScopedVirtualClock clock;
    auto v = View::make(QRectF(0, 0, 375, 400));
    int completions = 0;
    bool finished = false;
    Animator::animate(
        0.3, [&] { v->setFrame(QRectF(0, 812, 375, 812)); },
        [&](bool f) {
            ++completions;
            finished = f;
        });
    // The model is final at once; the screen starts where the view was.
    EXPECT_EQ(v->frame(), QRectF(0, 812, 375, 812));
    EXPECT_EQ(v->presentationCenter(), QPointF(187.5, 200));
    clock.clock.advance(150);
    const double midY = v->presentationCenter().y();
    EXPECT_GT(midY, 200);
    EXPECT_LT(midY, 1218);
    EXPECT_NEAR(midY, (200 + 1218) / 2.0, 60); // ease-in-out is symmetric; frames come every 16 ms
    EXPECT_EQ(completions, 0);
    clock.clock.advance(200);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(finished);
    EXPECT_EQ(v->presentationCenter(), v->center());
    clock.clock.advance(1000);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Animator::runningCount(), 0);
}

TEST(Animator, DelayCurveAlphaTransformAndColour) {
    testsupport::ScopedVirtualClock clock;
    auto v = View::make(QRectF(0, 0, 10, 10));
    v->setBackgroundColor(Qt::black);
    Animator::animate(1.0, 0.5, AnimationCurve::Linear, [&] {
        v->setAlpha(0);
        v->setTransform(View::scaling(3, 3));
        v->setBackgroundColor(Qt::white);
    });
    clock.clock.advance(400); // still in the delay
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 1);
    clock.clock.advance(600); // half-way, linear
    EXPECT_NEAR(v->presentationAlpha(), 0.5, 0.02);
    EXPECT_NEAR(v->presentationTransform().m11(), 2, 0.05);
    EXPECT_NEAR(v->presentationBackgroundColor().red(), 128, 5);
    clock.clock.advance(600);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0);
}

TEST(Animator, LaterAnimationTakesOverAndTheFirstReportsUnfinished) {
    testsupport::ScopedVirtualClock clock;
    auto v = View::make(QRectF(0, 0, 10, 10));
    std::vector<bool> results;
    Animator::animate(
        1.0, [&] { v->setAlpha(0); }, [&](bool f) { results.push_back(f); });
    clock.clock.advance(500);
    const double from = v->presentationAlpha();
    Animator::animate(
        1.0, [&] { v->setAlpha(1); }, [&](bool f) { results.push_back(f); });
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), from); // continues from what is on screen
    clock.clock.advance(1100);
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
}

TEST(Animator, ZeroDurationAndNoChangeStillCompleteOnTheClock) {
    testsupport::ScopedVirtualClock clock;
    auto v = View::make(QRectF(0, 0, 10, 10));
    int done = 0;
    Animator::animate(
        0, [&] { v->setAlpha(0.5); }, [&](bool) { ++done; });
    Animator::animate(
        0.2, [] {}, [&](bool) { ++done; });
    EXPECT_EQ(done, 0); // never inside the call
    clock.clock.advance(300);
    EXPECT_EQ(done, 2);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0.5);
}

TEST(Animator, EasingCurves) {
    EXPECT_DOUBLE_EQ(Animator::ease(AnimationCurve::Linear, 0.3), 0.3);
    EXPECT_NEAR(Animator::ease(AnimationCurve::EaseInOut, 0.5), 0.5, 1e-6);
    EXPECT_LT(Animator::ease(AnimationCurve::EaseIn, 0.3), 0.3);
    EXPECT_GT(Animator::ease(AnimationCurve::EaseOut, 0.3), 0.3);
    EXPECT_NEAR(Animator::ease(AnimationCurve::EaseInOut, 1), 1, 1e-9);
}

// Each test brings its own virtual clock, and the next one is often built where the last one
// stood: the frame timer must follow the new clock, and animations left on the old one end.
TEST(Animator, ANewClockAtTheOldOnesAddressStillDrivesAnimations) {
    std::optional<testsupport::ScopedVirtualClock> clock;
    clock.emplace();
    const void* firstAddress = &clock->clock;
    auto v = View::make(QRectF(0, 0, 10, 10));
    int leftOver = 0;
    bool leftOverFinished = true;
    Animator::animate(
        10.0, [&] { v->setAlpha(0); },
        [&](bool f) {
            ++leftOver;
            leftOverFinished = f;
        });
    clock->clock.advance(100);
    clock.reset(); // ends mid-animation
    clock.emplace();
    ASSERT_EQ(static_cast<const void*>(&clock->clock), firstAddress);

    int completions = 0;
    Animator::animate(
        0.3, [&] { v->setCenter(QPointF(50, 50)); }, [&](bool) { ++completions; });
    EXPECT_EQ(leftOver, 1);
    EXPECT_FALSE(leftOverFinished);
    EXPECT_DOUBLE_EQ(v->presentationAlpha(), 0);
    clock->clock.advance(400);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(Animator::runningCount(), 0);
}
