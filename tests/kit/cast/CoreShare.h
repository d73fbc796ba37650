// The program's share of a core while fake devices send, for the discovery tests and the
// flapping benchmark.
#pragma once

#include "FakeDevices.h"

#include <chrono>
#include <functional>

namespace cast_test {

// CPU time of the program, the fake devices' thread left out: its share of a core over a window
// of real time. Under load the window stretches with the work in it, so the share stays a measure
// of the program's own work.
class CoreShare {
public:
    explicit CoreShare(const FakeDevices& devices);
    double share() const;

private:
    double cpu() const;
    const FakeDevices& m_devices;
    double m_cpu;
    std::chrono::steady_clock::time_point m_start;
};

// Runs the event loop until `done` or `ms` have passed, looking only four times a second, so that
// the program's own events are nearly all that wake the loop meanwhile.
bool runQuietlyUntil(const std::function<bool()>& done, int ms);

} // namespace cast_test
