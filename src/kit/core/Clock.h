// The clock every timed behaviour runs on. Tests install a VirtualClock and advance it, so a
// one-hour countdown finishes in milliseconds.
#pragma once

#include <cstdint>
#include <functional>

namespace kit {

class DispatchQueue;

using TimerId = std::uint64_t;

class Clock {
public:
    Clock();
    virtual ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    // False once the clock of that address and serial has been destroyed: a timer started on a
    // test's virtual clock may outlive it and must then not call back into it. The serial tells
    // a new clock apart from a dead one at the same address.
    static bool isLive(const Clock* clock, std::uint64_t serial);
    std::uint64_t serial() const { return m_serial; }

    // Unix time in milliseconds.
    virtual std::int64_t nowMs() const = 0;
    std::int64_t nowSeconds() const { return nowMs() / 1000; }
    // Hour of the day (0-23) in the local time zone.
    int localHour() const;

    // Runs `fn` on `queue` once `delayMs` has passed on this clock. Cancelling an id that has
    // already run, or was never scheduled, does nothing.
    virtual TimerId schedule(std::int64_t delayMs, DispatchQueue& queue, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // The process-wide clock: the system clock unless a test installed another one.
    static Clock& current();
    // Installs `clock` (not owned) as the current clock; nullptr restores the system clock.
    static void setCurrent(Clock* clock);

private:
    std::uint64_t m_serial;
};

// Shorthands for the current clock.
inline std::int64_t nowMs() { return Clock::current().nowMs(); }
inline std::int64_t nowSeconds() { return Clock::current().nowSeconds(); }

} // namespace kit
