// This process's memory, as the benchmarks report it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace bench {

// The peak resident memory so far, in KiB.
inline long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:"), in KiB; -1 when there is none.
inline long statusKilobytes(const char* key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

// The resident memory now, in KiB.
inline long residentKilobytes() { return statusKilobytes("VmRSS:"); }

} // namespace bench
