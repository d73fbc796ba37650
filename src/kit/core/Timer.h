// Timers on the current Clock: one-shot, repeating, and the pausable repeating timer whose
// first tick comes at once (a dispatch timer source).
#pragma once

#include "kit/core/Clock.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace kit {

class DispatchQueue;

// Runs `fn` on `queue` after `delayMs`. The returned handle cancels on cancel(); dropping the
// handle does not cancel.
class OneShot {
public:
    static std::shared_ptr<OneShot> after(std::int64_t delayMs, DispatchQueue& queue,
                                          std::function<void()> fn);
    void cancel();
    bool isPending() const;
    ~OneShot();

private:
    OneShot() = default;
    struct State;
    std::shared_ptr<State> m_state;
};

// A repeating timer source. Created idle; start() begins ticking (the first tick at once when
// `tickAtStart`, else after one interval). pause() holds the ticks; a tick that fell due while
// paused is delivered once on resume(), after which the original phase continues. cancel() is
// final and allowed in every state, paused included. All controls are safe from any thread and
// from inside a tick; no tick runs after cancel() returns on another thread than the tick's.
class RepeatingTimer {
public:
    enum class State { Idle, Running, Paused, Cancelled };

    RepeatingTimer(std::int64_t intervalMs, DispatchQueue& queue, std::function<void()> tick,
                   bool tickAtStart = true);
    ~RepeatingTimer(); // cancels

    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    void start();
    void pause();
    void resume();
    // Sets the next firing to now (Running afterwards, from Idle or Paused too): the tick runs
    // at once and the phase restarts from it.
    void fireNow();
    // Holds the next firing until fireNow() sets it again (state Paused; resume() does not
    // release it): no tick is delivered for the time it was held.
    void fireNever();
    void cancel();
    State state() const;

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace kit
