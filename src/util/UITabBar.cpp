// The red badge dot on a four-item tab bar.
#include "util/UITabBar.h"

#include <cmath>

namespace UITabBar {

namespace {
constexpr int kBadgeTagBase = 888;
}

void showBadgeOnItemIndex(kit::ui::View& tabBar, int index) {
    // Clearing first keeps one dot per index however often this is called.
    removeBadgeOnItemIndex(tabBar, index);
    const QRectF bounds = tabBar.bounds();
    auto dot = kit::ui::View::make();
    dot->setTag(index + kBadgeTagBase);
    dot->setCornerRadius(5);
    dot->setBackgroundColor(Qt::red);
    // On a bar 375 wide, index 1 gives 375 * 1.6 / 4 = 150.
    dot->setFrame(QRectF(std::ceil(bounds.width() * (index + 0.6) / 4),
                         std::ceil(bounds.height() * 0.1), 10, 10));
    tabBar.addSubview(dot);
}

void hideBadgeOnItemIndex(kit::ui::View& tabBar, int index) {
    removeBadgeOnItemIndex(tabBar, index);
}

void removeBadgeOnItemIndex(kit::ui::View& tabBar, int index) {
    // Matches are gathered before the first removal, so that the loop over subviews() has finished
    // by the time the list changes.
    std::vector<kit::ui::ViewPtr> doomed;
    for (const auto& subview : tabBar.subviews())
        if (subview->tag() == index + kBadgeTagBase)
            doomed.push_back(subview);
    for (const auto& subview : doomed)
        subview->removeFromSuperview();
}

} // namespace UITabBar
