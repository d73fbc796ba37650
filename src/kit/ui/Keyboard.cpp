// Keyboard: see Keyboard.h.
#include "kit/ui/Keyboard.h"

#include "kit/core/NotificationCenter.h"
#include "kit/ui/Window.h"

namespace kit::ui {

namespace {
// Keeps one process-wide keyboard record behind state(), shared by the static methods. Showing or
// hiding works out a band along the bottom of the key window, stores it as the latest frame
// change, and only then posts the notices, so a handler that calls frameChange() gets the move
// being announced. The same record holds the view being edited and the callback that ends its
// editing.
struct KeyboardState {
    bool visible = false;
    double height = 0;
    double onScreenHeight = Keyboard::kDefaultHeight;
    View* responder = nullptr;
    std::function<void()> resign;
    Keyboard::FrameChange change;
};
KeyboardState& state() {
    static KeyboardState s;
    return s;
}
QSizeF screen() {
    Window* w = Window::keyWindow();
    return w ? QSizeF(w->screenSize()) : QSizeF(375, 812);
}
} // namespace

void Keyboard::show(double height) {
    auto& s = state();
    const bool wasVisible = s.visible;
    const bool changed = !s.visible || s.height != height;
    s.visible = true;
    s.height = height;
    if (!changed)
        return;
    const QSizeF size = screen();
    // From below the screen when it comes up, from where it was when it changes height.
    const QRectF begin =
        wasVisible ? s.change.endFrame : QRectF(0, size.height(), size.width(), height);
    // On a screen 812 high with height 291, the end frame's top is 521 and a first show begins at
    // 812.
    s.change = FrameChange{QRectF(0, size.height() - height, size.width(), height), begin};
    auto& center = kit::NotificationCenter::defaultCenter();
    center.post(kWillChangeFrame);
    center.post(kWillShow);
    center.post(kDidShow);
}

void Keyboard::setOnScreenHeight(double height) {
    state().onScreenHeight = height;
}

double Keyboard::onScreenHeight() {
    return state().onScreenHeight;
}

void Keyboard::showForEditing() {
    const double height = state().onScreenHeight;
    if (height > 0)
        show(height);
}

void Keyboard::hide() {
    auto& s = state();
    if (!s.visible)
        return;
    const QSizeF size = screen();
    s.change = FrameChange{QRectF(0, size.height(), size.width(), s.height),
                           QRectF(0, size.height() - s.height, size.width(), s.height)};
    auto& center = kit::NotificationCenter::defaultCenter();
    center.post(kWillChangeFrame);
    center.post(kWillHide);
    // Cleared between the notices: in will-hide handlers frame() still gives the band on screen,
    // in did-hide handlers it has height 0.
    s.visible = false;
    center.post(kDidHide);
}

bool Keyboard::isVisible() {
    return state().visible;
}

Keyboard::FrameChange Keyboard::frameChange() {
    return state().change;
}

QRectF Keyboard::frame() {
    const QSizeF size = screen();
    const auto& s = state();
    if (!s.visible)
        return QRectF(0, size.height(), size.width(), 0);
    return QRectF(0, size.height() - s.height, size.width(), s.height);
}

View* Keyboard::firstResponder() {
    return state().responder;
}

void Keyboard::setFirstResponder(View* responder, std::function<void()> resign) {
    auto& s = state();
    if (s.responder && s.responder != responder) {
        auto previous = std::move(s.resign);
        // Cleared before the callback runs, so a clearFirstResponder() for the old view from
        // inside it finds no match, and a nested takeover does not end the same editing twice.
        s.responder = nullptr;
        if (previous)
            previous();
    }
    s.responder = responder;
    s.resign = std::move(resign);
}

void Keyboard::clearFirstResponder(View* responder) {
    auto& s = state();
    if (s.responder == responder) {
        s.responder = nullptr;
        s.resign = nullptr;
    }
}

void Keyboard::endEditing() {
    auto& s = state();
    // Runs a copy, since the callback may call clearFirstResponder(), which empties the stored
    // function while it would still be executing.
    if (auto resign = s.resign)
        resign();
}

} // namespace kit::ui
