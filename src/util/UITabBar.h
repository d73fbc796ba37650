// The red badge dot on a four-item tab bar.
#pragma once

#include "kit/ui/View.h"

namespace UITabBar {

// Replaces any dot of `index` with a 10 x 10 red dot (corner radius 5, tag index + 888) at
// x = width * (index + 0.6) / 4 and y = height * 0.1, each rounded up to a whole point.
void showBadgeOnItemIndex(kit::ui::View& tabBar, int index);
void hideBadgeOnItemIndex(kit::ui::View& tabBar, int index);
// Removes every subview tagged index + 888.
void removeBadgeOnItemIndex(kit::ui::View& tabBar, int index);

} // namespace UITabBar
