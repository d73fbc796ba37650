// Keyboard: a stand-in for the phone's on-screen keyboard. Text inputs show it when they start
// editing and hide it when they end; it reports its frame (a band of the given height along the
// bottom of the key window) through the platform's notices, posted on the main thread:
// "UIKeyboardWillShowNotification", "UIKeyboardDidShowNotification",
// "UIKeyboardWillHideNotification", "UIKeyboardDidHideNotification" (read frame() in the handler).
// Before each will-show and will-hide it posts "UIKeyboardWillChangeFrameNotification", whose
// begin and end frames, duration and curve frameChange() gives in the handler (notices carry no
// user information). It also keeps the first responder, the one text input being edited.
#pragma once

#include "kit/ui/Animator.h"

#include <QRectF>
#include <QString>

#include <functional>

namespace kit::ui {

class View;

class Keyboard {
public:
    static inline const QString kWillShow = QStringLiteral("UIKeyboardWillShowNotification");
    static inline const QString kDidShow = QStringLiteral("UIKeyboardDidShowNotification");
    static inline const QString kWillHide = QStringLiteral("UIKeyboardWillHideNotification");
    static inline const QString kDidHide = QStringLiteral("UIKeyboardDidHideNotification");
    static inline const QString kWillChangeFrame =
        QStringLiteral("UIKeyboardWillChangeFrameNotification");
    static constexpr double kDefaultHeight = 291; // the phone's keyboard with its word bar
    static constexpr double kAnimationDuration = 0.25;

    // What the latest will-change-frame notice announces. The end frame is in window
    // coordinates; a keyboard that leaves ends just below the screen (its top on the bottom
    // edge), keeping its height.
    struct FrameChange {
        QRectF endFrame;
        QRectF beginFrame; // where the keyboard was: below the screen when it was hidden
        double duration = kAnimationDuration; // seconds
        AnimationCurve curve = AnimationCurve::EaseInOut;
    };
    static FrameChange frameChange();

    // The on-screen keyboard that text inputs bring up: a band of this height along the bottom
    // of the key window (the phone's, kDefaultHeight, unless set: screens' tests type on it), or
    // none with 0, as on a desktop whose keyboard is the physical one.
    static void setOnScreenHeight(double height);
    static double onScreenHeight();
    // What a text input does when it starts editing: shows the on-screen keyboard, or announces
    // nothing at all when there is none (no screen moves for a keyboard that is not there).
    static void showForEditing();
    static void show(double height = kDefaultHeight);
    static void hide();
    static bool isVisible();
    // The keyboard's frame in window coordinates (height 0 below the screen when hidden).
    static QRectF frame();

    // The text input being edited; `resign` ends its editing when another input takes over.
    static View* firstResponder();
    static void setFirstResponder(View* responder, std::function<void()> resign);
    static void clearFirstResponder(View* responder);
    // Ends whatever editing is going on (the platform's endEditing).
    static void endEditing();
};

} // namespace kit::ui
