// ScreenEdgePanGestureRecognizer: see ScreenEdgePanGestureRecognizer.h.
#include "kit/ui/ScreenEdgePanGestureRecognizer.h"

#include <cmath>

namespace kit::ui {

// Narrows a pan to the left edge: a touch beyond kEdgeWidth, measured from the view's own left
// bound, fails at once, and mayBegin() then judges the first direction.
void ScreenEdgePanGestureRecognizer::touchesBegan(const Touch& touch) {
    PanGestureRecognizer::touchesBegan(touch);
    const View* v = view();
    const QPointF p = v ? touch.locationIn(v) : touch.windowLocation;
    const double left = v ? v->bounds().left() : 0;
    if (p.x() - left > kEdgeWidth)
        setState(GestureState::Failed);
}

bool ScreenEdgePanGestureRecognizer::mayBegin(const Touch&, const QPointF& translation) {
    // An exact diagonal such as (10, 10) passes; (0, 5) and (4, 9) fail.
    if (translation.x() <= 0 || std::abs(translation.x()) < std::abs(translation.y())) {
        setState(GestureState::Failed);
        return false;
    }
    return true;
}

} // namespace kit::ui
