// TextFiledLeftView: the text field of the phone-binding screen: its left view sits 15 points in,
// its right view 10 points in from the right, and its placeholder is pale ("cccccc"), drawn in
// the field's font and centred vertically.
#pragma once

#include "kit/ui/TextField.h"

class TextFiledLeftView : public kit::ui::TextField {
public:
    TextFiledLeftView();
    explicit TextFiledLeftView(const QRectF& frame);

    // Where the side views go for `bounds`: the plain field's places moved inwards.
    QRectF leftViewRectForBounds(const QRectF& bounds) const;
    QRectF rightViewRectForBounds(const QRectF& bounds) const;

    void layoutSubviews() override;
};
