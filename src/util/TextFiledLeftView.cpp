// The phone-binding screen's text field.
#include "util/TextFiledLeftView.h"

#include "util/UIColor.h"

// Computes a rectangle for each side view from that view's own size and the field's bounds, then
// applies both during layout. The two constructors set the same placeholder colour, so the look
// does not depend on how the field was made.
TextFiledLeftView::TextFiledLeftView() {
    setPlaceholderColor(UIColor::hexString("cccccc"));
}

TextFiledLeftView::TextFiledLeftView(const QRectF& frame) : kit::ui::TextField(frame) {
    setPlaceholderColor(UIColor::hexString("cccccc"));
}

QRectF TextFiledLeftView::leftViewRectForBounds(const QRectF& bounds) const {
    if (!leftView())
        return {};
    const QSizeF s = leftView()->bounds().size();
    // A 20 x 20 view in bounds of 300 x 44 at the origin lands at (15, 12).
    return QRectF(bounds.left() + 15, bounds.center().y() - s.height() / 2, s.width(), s.height());
}

QRectF TextFiledLeftView::rightViewRectForBounds(const QRectF& bounds) const {
    if (!rightView())
        return {};
    const QSizeF s = rightView()->bounds().size();
    return QRectF(bounds.right() - s.width() - 10, bounds.center().y() - s.height() / 2, s.width(),
                  s.height());
}

void TextFiledLeftView::layoutSubviews() {
    // Must come first: the frames set below then replace whatever the base layout chose.
    kit::ui::TextField::layoutSubviews();
    // The text rectangle follows the side views' frames, so moving them moves the text too.
    if (leftView())
        leftView()->setFrame(leftViewRectForBounds(bounds()));
    if (rightView())
        rightView()->setFrame(rightViewRectForBounds(bounds()));
}
