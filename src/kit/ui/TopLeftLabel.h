// TopLeftLabel: a label whose text starts at the top of its bounds instead of being centred
// vertically (multi-line texts of alerts, panels and cells).
#pragma once

#include "kit/ui/Label.h"

namespace kit::ui {

class TopLeftLabel : public Label {
public:
    using Label::Label;
    QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) override;
};

} // namespace kit::ui
