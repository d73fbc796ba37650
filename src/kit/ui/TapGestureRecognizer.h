// TapGestureRecognizer: recognises a number of taps in a row (numberOfTapsRequired). Between taps
// of a multi-tap it waits on the kit clock; a finger that moves more than 10 points, lands more
// than 45 points from the first tap, or a second tap that comes too late makes it fail.
#pragma once

#include "kit/ui/GestureRecognizer.h"

namespace kit {
class OneShot;
}

namespace kit::ui {

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    ~TapGestureRecognizer() override;

    int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = std::max(1, taps); }

    static constexpr int kTapWindowMs = 350; // longest gap between taps of a multi-tap

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void reset() override;

private:
    int m_tapsRequired = 1;
    int m_taps = 0;
    QPointF m_firstLocation;
    QPointF m_downLocation;
    std::shared_ptr<OneShot> m_timer;
};

} // namespace kit::ui
