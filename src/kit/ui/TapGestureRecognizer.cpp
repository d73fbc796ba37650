// TapGestureRecognizer: see TapGestureRecognizer.h.
#include "kit/ui/TapGestureRecognizer.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <QLineF>

namespace kit::ui {

// Counts taps across touches: a touch that lands stops the pending timer and is checked against
// the first tap's place, and a lifted finger adds to the count. Enough taps recognise the gesture;
// otherwise a timer is left to fail it.
TapGestureRecognizer::~TapGestureRecognizer() {
    if (m_timer)
        m_timer->cancel();
}

void TapGestureRecognizer::touchesBegan(const Touch& touch) {
    if (m_timer)
        m_timer->cancel();
    if (m_taps == 0)
        m_firstLocation = touch.windowLocation;
    else if (QLineF(m_firstLocation, touch.windowLocation).length() > 45)
        return setState(GestureState::Failed);
    m_downLocation = touch.windowLocation;
}

void TapGestureRecognizer::touchesMoved(const Touch& touch) {
    if (QLineF(m_downLocation, touch.windowLocation).length() > 10)
        setState(GestureState::Failed);
}

void TapGestureRecognizer::touchesEnded(const Touch&) {
    ++m_taps;
    if (m_taps >= m_tapsRequired)
        return setState(GestureState::Recognized);
    // The weak pointer keeps a waiting timer from holding the recognizer alive, and the state
    // check makes a late shot do nothing once the gesture has left Possible.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = OneShot::after(kTapWindowMs, kit::mainQueue(), [weak] {
        auto self = std::static_pointer_cast<TapGestureRecognizer>(weak.lock());
        if (self && self->state() == GestureState::Possible)
            self->setState(GestureState::Failed);
    });
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    m_taps = 0;
    if (m_timer)
        m_timer->cancel();
}

} // namespace kit::ui
