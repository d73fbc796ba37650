#include "kit/core/NestedWait.h"

#include "kit/core/Clock.h"

#include <QEventLoop>
#include <QTimer>

#include <limits>

namespace kit {

bool waitUntil(const std::function<bool()>& done, std::int64_t timeoutMs) {
    const std::int64_t deadline = timeoutMs < 0 ? std::numeric_limits<std::int64_t>::max()
                                                : nowMs() + timeoutMs;
    QEventLoop loop; // gives a thread that never ran Qt an event dispatcher
    // Wakes the loop now and then so a time-out on the clock is noticed without an event.
    QTimer waker;
    waker.setInterval(5);
    waker.start();
    while (!done()) {
        if (nowMs() >= deadline)
            return done();
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace kit
