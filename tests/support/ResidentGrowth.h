// How far this process's resident memory rose: now, and at its peak since the measure began
// (the kernel's peak is reset where it allows it; else the peak since the process began).
#pragma once

#include <QtGlobal>

#include <fstream>
#include <string>

namespace testsupport {

// A line of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when there is none.
inline qint64 residentStatusBytes(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string wanted = std::string(field) + ":";
    std::string key;
    qint64 kb = 0;
    while (status >> key) {
        if (key == wanted && status >> kb)
            return kb * 1024;
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

struct ResidentGrowth {
    qint64 base = 0;
    ResidentGrowth() {
        std::ofstream("/proc/self/clear_refs") << "5";
        base = residentStatusBytes("VmRSS");
    }
    qint64 now() const { return residentStatusBytes("VmRSS") - base; }
    qint64 peak() const { return residentStatusBytes("VmHWM") - base; }
};

constexpr qint64 kMiB = 1024 * 1024;

} // namespace testsupport
