// Time spent on a CPU by the calling thread: unlike the wall clock, a machine busy with other
// work does not lengthen it, so a test can bound how much work a thread did in one go.
#pragma once

#include <cstdint>
#include <ctime>

namespace testsupport {

// The calling thread's CPU time so far, in microseconds.
inline std::int64_t threadCpuUs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

} // namespace testsupport
