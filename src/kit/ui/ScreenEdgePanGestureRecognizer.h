// ScreenEdgePanGestureRecognizer: a pan that only starts from the left edge of its view (within
// 20 points) and only when it first moves rightwards, like the phone's swipe-back.
#pragma once

#include "kit/ui/PanGestureRecognizer.h"

namespace kit::ui {

class ScreenEdgePanGestureRecognizer : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;

    static constexpr double kEdgeWidth = 20;

    void touchesBegan(const Touch& touch) override;

protected:
    bool mayBegin(const Touch& touch, const QPointF& translation) override;
};

} // namespace kit::ui
