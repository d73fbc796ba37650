// The search bar helper: the placeholder set and moved to the left edge of the box.
#include "util/UISearchBar.h"

#include "kit/ui/SearchBar.h"

#include <gtest/gtest.h>

namespace {

TEST(UISearchBar, ChangeLeftPlaceholderSetsTheTextAndPutsItAtTheLeft) {
    auto bar = std::make_shared<kit::ui::SearchBar>(QRectF(0, 0, 375, 44));
    bar->setPlaceholder("旧的提示");
    bar->layoutIfNeeded();
    const double centred = bar->placeholderRect().left();
    UISearchBar::changeLeftPlaceholder(*bar, "搜索片名、演员");
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->placeholder(), "搜索片名、演员");
    EXPECT_FALSE(bar->centersPlaceholder());
    // Right after the magnifier at the left of the box, well left of where it stood.
    EXPECT_LT(bar->placeholderRect().left(), bar->boxRect().left() + 30);
    EXPECT_LT(bar->placeholderRect().left(), centred - 50);
}

} // namespace
