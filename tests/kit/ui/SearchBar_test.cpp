// The search bar: the magnifier and placeholder in the middle of the box while the field is
// empty and idle, at the left while it is edited or holds text, and at the left all the time
// once the centring switch is off.
#include "UiTestHelpers.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/SearchBar.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

TEST(SearchBar, ThePlaceholderIsCentredUntilEditingOrTheSwitchMovesItLeft) {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>();
    window.makeKey();
    window.setRootView(root);
    auto bar = std::make_shared<SearchBar>(QRectF(0, 100, 375, SearchBar::kHeight));
    bar->setPlaceholder("搜索影片");
    root->addSubview(bar);
    bar->layoutIfNeeded();
    const QRectF box = bar->boxRect();
    EXPECT_NEAR(bar->placeholderRect().center().x(), box.center().x(), 12);
    EXPECT_GT(bar->placeholderRect().left(), box.left() + 100);

    ASSERT_TRUE(bar->searchField().becomeFirstResponder());
    bar->layoutIfNeeded();
    const double leftWhileEditing = bar->placeholderRect().left();
    EXPECT_LT(leftWhileEditing, box.left() + 40);
    Keyboard::endEditing();
    bar->layoutIfNeeded();
    EXPECT_NEAR(bar->placeholderRect().center().x(), box.center().x(), 12);

    bar->setCenterPlaceholder(false);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->placeholderRect().left(), leftWhileEditing);
}

} // namespace
