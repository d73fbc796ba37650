// The bands the home tab and its pages are laid out around: the top bar (status bar and the
// title row) and the tab bar, taller on notched screens.
#pragma once

#include "kit/ui/Screen.h"

namespace HomeGeometry {

inline double topBarHeight() {
    return kit::ui::Screen::navigationBarHeight();
}
inline double tabBarHeight() {
    return kit::ui::Screen::isNotched() ? 83 : 49;
}
inline double screenWidth() {
    return kit::ui::Screen::mainBounds().width();
}
inline double screenHeight() {
    return kit::ui::Screen::mainBounds().height();
}

} // namespace HomeGeometry
