// A finger drag through the window as a user makes it, on the virtual clock.
#pragma once

#include "kit/ui/Window.h"
#include "support/VirtualClock.h"

#include <QPointF>

namespace usertest {

// Puts a finger down at `from` and moves it to `to` in ten steps 16 ms apart, then holds it
// still there so the scroll view does not fling when it lifts. The finger stays down: the caller
// sends the end of the touch.
inline void pressAndDrag(kit::ui::Window& window, testsupport::ScopedVirtualClock& clock,
                         const QPointF& from, const QPointF& to) {
    window.sendTouch(kit::ui::TouchPhase::Began, from);
    for (int i = 1; i <= 10; ++i) {
        clock.clock.advance(16);
        window.sendTouch(kit::ui::TouchPhase::Moved, from + (to - from) * (i / 10.0));
    }
    clock.clock.advance(200);
    window.sendTouch(kit::ui::TouchPhase::Moved, to);
}

} // namespace usertest
