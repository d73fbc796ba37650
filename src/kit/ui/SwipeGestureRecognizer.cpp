// SwipeGestureRecognizer: see SwipeGestureRecognizer.h.
#include "kit/ui/SwipeGestureRecognizer.h"

#include <cmath>

namespace kit::ui {

void SwipeGestureRecognizer::touchesBegan(const Touch& touch) { m_start = touch.windowLocation; }

void SwipeGestureRecognizer::touchesMoved(const Touch& touch) {
    evaluate(touch.windowLocation, false);
}

void SwipeGestureRecognizer::touchesEnded(const Touch& touch) {
    evaluate(touch.windowLocation, true);
}

void SwipeGestureRecognizer::evaluate(const QPointF& location, bool final) {
    const QPointF d = location - m_start;
    const bool horizontal = std::abs(d.x()) >= std::abs(d.y());
    const double along = horizontal ? std::abs(d.x()) : std::abs(d.y());
    const double across = horizontal ? std::abs(d.y()) : std::abs(d.x());
    int moved = 0;
    if (horizontal)
        moved = d.x() > 0 ? Right : Left;
    else
        moved = d.y() > 0 ? Down : Up;
    if (along >= kMinimumTravel) {
        if ((m_direction & moved) && across <= along / 2)
            return setState(GestureState::Recognized);
        return setState(GestureState::Failed);
    }
    if (final)
        setState(GestureState::Failed);
}

} // namespace kit::ui
