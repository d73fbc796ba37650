// Extensions of the view: the slide-down removal of overlays, the on-screen test, and the border
// and corner setters that layouts use.
#pragma once

#include "kit/ui/View.h"

#include <QColor>

namespace UIView {

// Clears the background, slides the view over 0.3 s to (0, screen height, screen width, screen
// height) and then removes it from its superview.
void removeSelf(kit::ui::View& view);
// False when the view is hidden, has no superview, or its frame in window coordinates is empty;
// otherwise whether that rectangle meets the main screen's bounds.
bool isDisplayedInScreen(const kit::ui::View& view);
// A negative width is ignored.
void setBorderWidth(kit::ui::View& view, double width);
void setBorderColor(kit::ui::View& view, const QColor& color);
// Sets the radius and clips to the bounds exactly when the radius is above 0.
void setCornerRadius(kit::ui::View& view, double radius);

} // namespace UIView
