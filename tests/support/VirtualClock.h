// A clock that only moves when a test advances it. Timers scheduled on it run, in due order, on
// their own queues during advance(); advance() waits for each before running the next, so a test
// sees every effect once it returns. Call advance() from the main thread.
#pragma once

#include "kit/core/Clock.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace kit {
class DispatchQueue;
}

namespace testsupport {

class VirtualClock final : public kit::Clock {
public:
    explicit VirtualClock(std::int64_t startMs = 1'700'000'000'000);
    ~VirtualClock() override;

    std::int64_t nowMs() const override;
    kit::TimerId schedule(std::int64_t delayMs, kit::DispatchQueue& queue,
                          std::function<void()> fn) override;
    void cancel(kit::TimerId id) override;

    // Moves time forward by `ms`, running every timer that falls due on the way.
    void advance(std::int64_t ms);
    std::size_t pendingCount() const;

private:
    struct Entry {
        kit::DispatchQueue* queue;
        std::function<void()> fn;
    };
    mutable std::mutex m_mutex;
    std::int64_t m_now;
    kit::TimerId m_nextId = 1;
    std::map<std::tuple<std::int64_t, kit::TimerId>, Entry> m_entries; // (due, id) in order
};

// Installs a VirtualClock for the scope of a test.
class ScopedVirtualClock {
public:
    ScopedVirtualClock() { kit::Clock::setCurrent(&clock); }
    ~ScopedVirtualClock() { kit::Clock::setCurrent(nullptr); }
    VirtualClock clock;
};

} // namespace testsupport
