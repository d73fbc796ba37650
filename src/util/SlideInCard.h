// The card that alerts and panels share: a white rounded card on a screen-sized overlay that
// slides in over 0.3 s and then darkens behind the card. `UIView::removeSelf` is the way out.
// Alerts, notices and the panels of the screens start from these instead of repeating them.
#pragma once

#include "kit/ui/View.h"

#include <QRectF>

#include <memory>

namespace SlideInCard {

// A screen-sized frame just above the main screen, where an alert starts.
QRectF frameAboveScreen();
// A screen-sized frame just below the main screen, where a sheet starts.
QRectF frameBelowScreen();
// Slides `overlay` (already added) from its frame to cover the screen over 0.3 s, then gives it
// the black backdrop at `backdropAlpha`. An overlay closed on its way in is not darkened.
void slideIn(const std::shared_ptr<kit::ui::View>& overlay, double backdropAlpha);
// The white card at `frame` with rounded, clipped corners.
std::shared_ptr<kit::ui::View> makeCard(const QRectF& frame, double cornerRadius);
// Puts `card` on a screen-sized backdrop of black at `backdropAlpha` over the key window, at
// once; the backdrop (holding the card) is returned, null when there is no key window.
std::shared_ptr<kit::ui::View> showOnBackdrop(const std::shared_ptr<kit::ui::View>& card,
                                              double backdropAlpha);

} // namespace SlideInCard
