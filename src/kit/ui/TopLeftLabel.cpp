// TopLeftLabel: the label's text rectangle moved to the top of the bounds.
#include "kit/ui/TopLeftLabel.h"

namespace kit::ui {

QRectF TopLeftLabel::textRectForBounds(const QRectF& bounds, int numberOfLines) {
    QRectF r = Label::textRectForBounds(bounds, numberOfLines);
    r.moveTop(bounds.top());
    return r;
}

} // namespace kit::ui
