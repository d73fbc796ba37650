// SwipeGestureRecognizer: a discrete gesture recognised when the finger travels 50 points in one
// of the allowed directions, mostly straight (sideways drift under half the travel).
#pragma once

#include "kit/ui/GestureRecognizer.h"

namespace kit::ui {

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    // Flags, combinable, with the platform's values.
    enum Direction { Right = 1, Left = 2, Up = 4, Down = 8 };

    using GestureRecognizer::GestureRecognizer;

    int direction() const { return m_direction; }
    void setDirection(int directions) { m_direction = directions; }

    static constexpr double kMinimumTravel = 50;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;

private:
    void evaluate(const QPointF& location, bool final);

    int m_direction = Right;
    QPointF m_start;
};

} // namespace kit::ui
