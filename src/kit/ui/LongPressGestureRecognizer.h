// LongPressGestureRecognizer: a continuous gesture that begins when the finger has rested for
// minimumPressDuration (on the kit clock) without moving more than allowableMovement, then
// reports moves as Changed and the lift as Ended.
#pragma once

#include "kit/ui/GestureRecognizer.h"

namespace kit {
class OneShot;
}

namespace kit::ui {

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~LongPressGestureRecognizer() override;

    double minimumPressDuration() const { return m_minimumSeconds; }
    void setMinimumPressDuration(double seconds) { m_minimumSeconds = seconds; }
    double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }

    bool isContinuous() const override { return true; }
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

private:
    double m_minimumSeconds = 0.5;
    double m_allowableMovement = 10;
    QPointF m_start;
    std::shared_ptr<OneShot> m_timer;
};

} // namespace kit::ui
