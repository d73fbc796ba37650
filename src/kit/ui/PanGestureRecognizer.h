// PanGestureRecognizer: a continuous drag. It begins once the finger has moved 10 points, then
// reports translation (from the touch-down point, adjustable with setTranslation) and velocity
// in points per second measured on the kit clock's touch timestamps.
#pragma once

#include "kit/ui/GestureRecognizer.h"

#include <cstdint>

namespace kit::ui {

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;

    QPointF translationInView(const View* view = nullptr) const;
    void setTranslation(const QPointF& translation, const View* view = nullptr);
    QPointF velocityInView(const View* view = nullptr) const;

    static constexpr double kHysteresis = 10;

    bool isContinuous() const override { return true; }
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void reset() override;

protected:
    // Whether a drag that has passed the hysteresis with this translation may begin; subclasses
    // restrict it (edge pans).
    virtual bool mayBegin(const Touch& touch, const QPointF& translation);
    QPointF startLocation() const { return m_start; }

private:
    QPointF m_start;
    QPointF m_current;
    QPointF m_offset; // setTranslation's adjustment
    QPointF m_velocity;
    QPointF m_lastLocation;
    std::int64_t m_lastTime = 0;
};

} // namespace kit::ui
