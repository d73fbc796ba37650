// KeyboardAvoidance: see KeyboardAvoidance.h.
#include "kit/ui/KeyboardAvoidance.h"

#include "kit/ui/Keyboard.h"
#include "kit/ui/ScrollView.h"

#include <algorithm>

namespace kit::ui {

std::shared_ptr<KeyboardAvoidance> KeyboardAvoidance::attach(ScrollView& scrollView) {
    std::shared_ptr<KeyboardAvoidance> avoidance(new KeyboardAvoidance());
    avoidance->m_scrollView = std::static_pointer_cast<ScrollView>(scrollView.sharedFromThis());
    KeyboardAvoidance* self = avoidance.get();
    // Each will-show and will-hide is preceded by a frame change that says where the keyboard
    // ends; a keyboard that leaves ends below the screen and so covers nothing.
    self->m_observations.observe(Keyboard::kWillChangeFrame, [self] {
        self->applyKeyboardFrame(Keyboard::frameChange().endFrame);
    });
    if (Keyboard::isVisible())
        self->applyKeyboardFrame(Keyboard::frame());
    return avoidance;
}

KeyboardAvoidance::~KeyboardAvoidance() = default;

void KeyboardAvoidance::applyKeyboardFrame(const QRectF& keyboardFrame) {
    auto scroll = m_scrollView.lock();
    if (!scroll)
        return;
    double covered = 0;
    if (scroll->window() && !keyboardFrame.isEmpty()) {
        const QRectF frame = scroll->convertRectTo(scroll->bounds(), nullptr);
        covered = std::clamp(frame.bottom() - keyboardFrame.top(), 0.0, frame.height());
    }
    EdgeInsets inset = scroll->contentInset();
    inset.bottom = std::max(0.0, inset.bottom - m_applied) + covered;
    m_applied = covered;
    scroll->setContentInset(inset);
}

} // namespace kit::ui
