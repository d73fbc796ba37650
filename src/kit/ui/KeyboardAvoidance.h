// KeyboardAvoidance: keeps the end of a scroll view's content reachable while the keyboard is up.
// It follows the keyboard's frame notices: the scroll view's bottom content inset grows by the
// height of the part of the scroll view that the keyboard will cover, and loses it again when the
// keyboard leaves. Insets the owner sets meanwhile are kept; only the keyboard's share changes.
// Main thread only.
#pragma once

#include "kit/core/NotificationCenter.h"

#include <QRectF>

#include <memory>

namespace kit::ui {

class ScrollView;

class KeyboardAvoidance {
public:
    // Follows the keyboard for `scrollView` for as long as the returned object lives (the scroll
    // view is held weakly); starts from the keyboard as it is now.
    static std::shared_ptr<KeyboardAvoidance> attach(ScrollView& scrollView);
    ~KeyboardAvoidance();
    KeyboardAvoidance(const KeyboardAvoidance&) = delete;
    KeyboardAvoidance& operator=(const KeyboardAvoidance&) = delete;

    // The points of the scroll view's bottom inset that belong to the keyboard now.
    double keyboardInset() const { return m_applied; }
    // Applies a keyboard frame (window coordinates; an empty or off-screen frame: no keyboard).
    void applyKeyboardFrame(const QRectF& keyboardFrame);

private:
    KeyboardAvoidance() = default;
    std::weak_ptr<ScrollView> m_scrollView;
    double m_applied = 0;
    kit::Observations m_observations{this};
};

} // namespace kit::ui
