// The event-loop wait of the tests.
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    // One more pass handles events still pending when the condition became true, before the test
    // goes on; the result is true whatever they change.
    QCoreApplication::processEvents();
    return true;
}

} // namespace testsupport
