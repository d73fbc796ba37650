// Extensions of the view.
#include "util/UIView.h"

#include "kit/ui/Animator.h"
#include "kit/ui/Screen.h"

namespace UIView {

void removeSelf(kit::ui::View& view) {
    view.setBackgroundColor(QColor());
    const QRectF screen = kit::ui::Screen::mainBounds();
    // Held weakly so that the pending completion does not keep the view alive; if the view has
    // gone by then, nothing is left to remove.
    std::weak_ptr<kit::ui::View> weak = view.weak_from_this();
    kit::ui::Animator::animate(
        0.3, [&] { view.setFrame(QRectF(0, screen.height(), screen.width(), screen.height())); },
        [weak](bool) {
            if (auto strong = weak.lock())
                strong->removeFromSuperview();
        });
}

bool isDisplayedInScreen(const kit::ui::View& view) {
    if (view.isHidden() || !view.superview())
        return false;
    // A frame is expressed in the superview's coordinates, so the superview does the conversion,
    // and the null target stands for the window.
    const QRectF inWindow = view.superview()->convertRectTo(view.frame(), nullptr);
    if (inWindow.isEmpty())
        return false;
    return inWindow.intersects(kit::ui::Screen::mainBounds());
}

void setBorderWidth(kit::ui::View& view, double width) {
    if (width < 0)
        return;
    view.setBorderWidth(width);
}

void setBorderColor(kit::ui::View& view, const QColor& color) {
    view.setBorderColor(color);
}

void setCornerRadius(kit::ui::View& view, double radius) {
    view.setCornerRadius(radius);
    // Setting the radius back to 0 also turns clipping off, even if it was switched on elsewhere.
    view.setClipsToBounds(radius > 0);
}

} // namespace UIView
