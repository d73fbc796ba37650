// PanGestureRecognizer: see PanGestureRecognizer.h.
#include "kit/ui/PanGestureRecognizer.h"

#include <QLineF>

namespace kit::ui {

// Window deltas equal view deltas: the screens' views are neither scaled nor rotated.
QPointF PanGestureRecognizer::translationInView(const View*) const {
    return m_current - m_start - m_offset;
}

void PanGestureRecognizer::setTranslation(const QPointF& translation, const View*) {
    m_offset = m_current - m_start - translation;
}

QPointF PanGestureRecognizer::velocityInView(const View*) const { return m_velocity; }

void PanGestureRecognizer::touchesBegan(const Touch& touch) {
    m_start = m_current = m_lastLocation = touch.windowLocation;
    m_offset = {};
    m_velocity = {};
    m_lastTime = touch.timestampMs;
}

void PanGestureRecognizer::touchesMoved(const Touch& touch) {
    m_current = touch.windowLocation;
    const auto dt = touch.timestampMs - m_lastTime;
    if (dt > 0) {
        const QPointF v = (m_current - m_lastLocation) * (1000.0 / double(dt));
        // Smooth a little so one jittery sample does not decide a fling.
        m_velocity = m_velocity.isNull() ? v : v * 0.8 + m_velocity * 0.2;
        m_lastTime = touch.timestampMs;
        m_lastLocation = m_current;
    }
    if (state() == GestureState::Possible) {
        if (QLineF(m_start, m_current).length() >= kHysteresis &&
            mayBegin(touch, m_current - m_start))
            setState(GestureState::Began);
        return;
    }
    setState(GestureState::Changed);
}

void PanGestureRecognizer::touchesEnded(const Touch& touch) {
    // A finger that rested before lifting has no speed left.
    if (touch.timestampMs - m_lastTime > 100)
        m_velocity = {};
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Ended);
}

void PanGestureRecognizer::touchesCancelled(const Touch&) {
    setState(state() == GestureState::Possible ? GestureState::Failed : GestureState::Cancelled);
}

void PanGestureRecognizer::reset() {
    GestureRecognizer::reset();
    m_velocity = {};
    m_offset = {};
}

bool PanGestureRecognizer::mayBegin(const Touch&, const QPointF&) { return true; }

} // namespace kit::ui
