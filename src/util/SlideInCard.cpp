/*
 * Brings a screen-sized overlay into view and builds the white card that can sit on it. An overlay
 * starts at one of the off-screen frames and is added to a view by the caller; slideIn then moves
 * it to the origin and darkens it on landing. showOnBackdrop takes the other way, with no slide
 * and the black there from the start. Nothing is remembered between calls.
 */
#include "util/SlideInCard.h"

#include "kit/ui/Animator.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "util/UIColor.h"

using namespace kit::ui;

namespace SlideInCard {

QRectF frameAboveScreen() {
    const QRectF screen = Screen::mainBounds();
    return QRectF(0, -screen.height(), screen.width(), screen.height());
}

QRectF frameBelowScreen() {
    const QRectF screen = Screen::mainBounds();
    return QRectF(0, screen.height(), screen.width(), screen.height());
}

void slideIn(const std::shared_ptr<View>& overlay, double backdropAlpha) {
    const QRectF screen = Screen::mainBounds();
    // Both closures hold the overlay, so it lives until the animation has finished even if its
    // owner lets go.
    Animator::animate(
        0.3, [overlay, screen] { overlay->setFrame(QRectF(QPointF(0, 0), screen.size())); },
        [overlay, backdropAlpha](bool) {
            // An overlay closed while it was still sliding in has moved off the screen and
            // cleared its backdrop; darkening it now would darken its way out.
            if (overlay->frame().topLeft() != QPointF(0, 0) || !overlay->superview())
                return;
            overlay->setBackgroundColor(UIColor::hexString("000000", backdropAlpha));
        });
}

std::shared_ptr<View> makeCard(const QRectF& frame, double cornerRadius) {
    auto card = View::make<View>(frame);
    card->setBackgroundColor(Qt::white);
    card->setCornerRadius(cornerRadius);
    card->setClipsToBounds(true);
    return card;
}

std::shared_ptr<View> showOnBackdrop(const std::shared_ptr<View>& card, double backdropAlpha) {
    Window* window = Window::keyWindow();
    // Without a key window the card is left untouched, so the caller must check for null.
    if (!window)
        return nullptr;
    auto backdrop = View::make<View>(Screen::mainBounds());
    backdrop->setBackgroundColor(UIColor::hexString("000000", backdropAlpha));
    backdrop->addSubview(card);
    window->addOverlay(backdrop);
    return backdrop;
}

} // namespace SlideInCard
