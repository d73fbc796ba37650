// Keyboard avoidance: a scroll view's bottom inset follows the keyboard's notices (the covered
// part while it is up, nothing once it leaves), an inset of the owner's own is kept, and the
// last row of a long list can be scrolled above the keyboard.
#include "UiTestHelpers.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/KeyboardAvoidance.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

struct AvoidanceFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    ViewPtr root = std::make_shared<View>();
    void SetUp() override {
        window.makeKey();
        window.setRootView(root);
    }
    void TearDown() override { Keyboard::endEditing(); }
};

TEST_F(AvoidanceFixture, TheBottomInsetFollowsTheKeyboardAndKeepsTheOwnersInset) {
    // From y 100 to 600: a keyboard of 291 from 376 covers 224 of it.
    auto scroll = std::make_shared<ScrollView>(QRectF(0, 100, 375, 500));
    scroll->setContentSize(QSizeF(375, 2000));
    scroll->setContentInset(EdgeInsets{5, 0, 10, 0});
    auto field = std::make_shared<TextField>(QRectF(0, 40, 375, 40));
    root->addSubview(scroll);
    root->addSubview(field);
    auto avoidance = KeyboardAvoidance::attach(*scroll);
    EXPECT_EQ(scroll->contentInset().bottom, 10);

    ASSERT_TRUE(field->becomeFirstResponder());
    const double covered = 600 - (667 - Keyboard::kDefaultHeight);
    EXPECT_EQ(avoidance->keyboardInset(), covered);
    EXPECT_EQ(scroll->contentInset().bottom, 10 + covered);
    EXPECT_EQ(scroll->contentInset().top, 5);
    // The end of the content can be brought above the keyboard.
    scroll->setContentOffset(scroll->maximumContentOffset());
    const QRectF lastPoint = scroll->convertRectTo(QRectF(0, 1999, 1, 1), nullptr);
    EXPECT_LT(lastPoint.bottom(), Keyboard::frame().top());

    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_EQ(avoidance->keyboardInset(), 0);
    EXPECT_EQ(scroll->contentInset().bottom, 10);
}

TEST_F(AvoidanceFixture, AViewAboveTheKeyboardOrGoneIsLeftAlone) {
    auto high = std::make_shared<ScrollView>(QRectF(0, 0, 375, 200));
    root->addSubview(high);
    auto avoidance = KeyboardAvoidance::attach(*high);
    Keyboard::show();
    EXPECT_EQ(high->contentInset().bottom, 0);
    Keyboard::hide();

    // Attached while the keyboard is already up: applied at once.
    auto low = std::make_shared<ScrollView>(QRectF(0, 300, 375, 367));
    root->addSubview(low);
    Keyboard::show();
    auto late = KeyboardAvoidance::attach(*low);
    EXPECT_EQ(low->contentInset().bottom, Keyboard::kDefaultHeight);
    // A scroll view that went away is not touched (and nothing crashes).
    low->removeFromSuperview();
    low.reset();
    Keyboard::hide();
    EXPECT_EQ(late->keyboardInset(), Keyboard::kDefaultHeight);
}

} // namespace
