// A click as a user's mouse makes it: a press and a release handed to the top-level window's
// native window, from which Qt gives them to the widget under the point (a widget's mask
// respected) - an embedded browser page, or the window that turns them into touches. The kit's
// own tap skips that step.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// `at` in the window's coordinates; the window must be shown.
inline void clickWindow(QWidget& window, const QPointF& at) {
    // The native window can be made anew when a browser page joins it: look it up each time.
    QWindow* native = window.windowHandle();
    if (!native)
        return;
    const QPointF global = window.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(native, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(native, &release);
}

} // namespace testsupport
