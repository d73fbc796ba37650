// Helpers shared by the view kit's tests of lists, gestures and screens: finger drags on the
// virtual clock and a window with a plain root view.
#pragma once

#include "kit/ui/Window.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>

namespace uitest {

// Drags from `from` to `to` in `steps` moves, `stepMs` apart on the virtual clock; `lift` ends
// the touch (otherwise the finger stays down).
inline void drag(kit::ui::Window& window, testsupport::VirtualClock& clock, QPointF from,
                 QPointF to, int steps = 10, int stepMs = 16, bool lift = true) {
    window.sendTouch(kit::ui::TouchPhase::Began, from);
    for (int i = 1; i <= steps; ++i) {
        clock.advance(stepMs);
        window.sendTouch(kit::ui::TouchPhase::Moved, from + (to - from) * (double(i) / steps));
    }
    if (lift)
        window.sendTouch(kit::ui::TouchPhase::Ended, to);
}

// Runs what was posted to the main queue.
inline void drainMain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace uitest
