// A process's core share with the fake devices' thread left out, and a quiet wait.
#include "CoreShare.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace cast_test {

// Measures how much of one core the process uses from construction on, and offers a wait that adds
// few wakeups of its own. Both CPU readings leave out the fake devices' thread: 0.5 s of CPU in a
// 2 s window gives a share of 0.25.
CoreShare::CoreShare(const FakeDevices& devices)
    : m_devices(devices), m_cpu(cpu()), m_start(std::chrono::steady_clock::now()) {}

double CoreShare::share() const {
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - m_start;
    return (cpu() - m_cpu) / wall.count();
}

// The constructor calls this to fill m_cpu, so m_devices must stay declared before it.
double CoreShare::cpu() const {
    return processCpuSeconds() - m_devices.threadCpuSeconds();
}

bool runQuietlyUntil(const std::function<bool()>& done, int ms) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(250);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    // Asked afresh, so a condition met between the last look and the timeout still counts.
    return done();
}

} // namespace cast_test
