// LongPressGestureRecognizer: see LongPressGestureRecognizer.h.
#include "kit/ui/LongPressGestureRecognizer.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <QLineF>

namespace kit::ui {

// Drives a press through its states with a one-shot timer on the main queue. A touch down starts
// the timer, and if the recognizer is still Possible when it fires, the gesture begins. Moves
// before that are measured against the allowed distance from the start point; later ones are
// reported as Changed. Lift, cancel, reset and destruction all cancel the timer, so a short touch
// doesn't begin late.
LongPressGestureRecognizer::~LongPressGestureRecognizer() {
    if (m_timer)
        m_timer->cancel();
}

void LongPressGestureRecognizer::touchesBegan(const Touch& touch) {
    m_start = touch.windowLocation;
    // Held weakly, so a waiting timer doesn't keep the recognizer alive; the callback does nothing
    // once it is gone.
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    m_timer = OneShot::after(std::int64_t(m_minimumSeconds * 1000), kit::mainQueue(), [weak] {
        auto self = weak.lock();
        if (self && self->state() == GestureState::Possible)
            static_cast<LongPressGestureRecognizer*>(self.get())->setState(GestureState::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const Touch& touch) {
    if (state() == GestureState::Possible) {
        if (QLineF(m_start, touch.windowLocation).length() > m_allowableMovement)
            setState(GestureState::Failed);
        return;
    }
    setState(GestureState::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const Touch&) {
    if (m_timer)
        m_timer->cancel();
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const Touch&) {
    if (m_timer)
        m_timer->cancel();
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
}

void LongPressGestureRecognizer::reset() {
    GestureRecognizer::reset();
    if (m_timer)
        m_timer->cancel();
}

} // namespace kit::ui
