/*
 * Runs callbacks on a dispatch queue at times kept by the current Clock, once or repeatedly. Both
 * kinds keep their state in a shared block under its own mutex, and call the user's function with
 * that mutex released, so the function may call back into its timer. A one-shot settles the race
 * between firing and cancelling with a flag; a repeating timer numbers its schedules and ignores a
 * callback whose number is out of date.
 */
#include "kit/core/Timer.h"

#include "kit/core/DispatchQueue.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kit {

struct OneShot::State {
    std::mutex mutex;
    Clock* clock = nullptr;
    std::uint64_t clockSerial = 0;
    TimerId id = 0;
    // True until the callback claims it or cancel() clears it; whichever takes the mutex first
    // wins.
    bool pending = true;
};

std::shared_ptr<OneShot> OneShot::after(std::int64_t delayMs, DispatchQueue& queue,
                                        std::function<void()> fn) {
    std::shared_ptr<OneShot> timer(new OneShot);
    auto state = std::make_shared<State>();
    timer->m_state = state;
    Clock& clock = Clock::current();
    // Held across schedule() so that a callback starting at once on another thread waits until the
    // id is stored.
    std::lock_guard lock(state->mutex);
    state->clock = &clock;
    state->clockSerial = clock.serial();
    state->id = clock.schedule(delayMs, queue, [state, fn = std::move(fn)] {
        {
            std::lock_guard held(state->mutex);
            if (!state->pending)
                return;
            state->pending = false;
        }
        // Outside the lock: Settings calls cancel() while holding a mutex that its own callback
        // takes, which could deadlock if this mutex were still held here.
        fn();
    });
    return timer;
}

// Does not cancel: the scheduled callback shares the state and still fires after the handle is
// dropped.
OneShot::~OneShot() = default;

// Does not wait for a function that has already begun.
void OneShot::cancel() {
    std::lock_guard lock(m_state->mutex);
    if (!m_state->pending)
        return;
    m_state->pending = false;
    if (Clock::isLive(m_state->clock, m_state->clockSerial))
        m_state->clock->cancel(m_state->id);
}

bool OneShot::isPending() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->pending;
}

struct RepeatingTimer::Impl : std::enable_shared_from_this<RepeatingTimer::Impl> {
    std::mutex mutex;
    std::condition_variable tickDone;
    State state = State::Idle;
    std::int64_t intervalMs;
    DispatchQueue* queue;
    std::function<void()> tick;
    bool tickAtStart;
    Clock* clock = nullptr;
    std::uint64_t clockSerial = 0;
    TimerId pending = 0;
    // Raised by each schedule and unschedule, so a callback already queued for an earlier one does
    // nothing.
    std::uint64_t generation = 0;
    std::int64_t nextDue = 0;
    bool inTick = false;
    bool held = false; // fireNever(): only fireNow() sets the next firing
    std::thread::id tickThread;

    // Schedules the next tick at `nextDue` (or at once when it is past).
    // The clock the timer started on may be gone (a test's virtual clock): go on from now on
    // the current one.
    void bindLocked(Clock& c) {
        clock = &c;
        clockSerial = c.serial();
    }

    void rebindIfClockGoneLocked() {
        if (Clock::isLive(clock, clockSerial))
            return;
        bindLocked(Clock::current());
        // The old due time means nothing on another clock, so the tick becomes due at once.
        nextDue = clock->nowMs();
    }

    void scheduleLocked() {
        rebindIfClockGoneLocked();
        std::uint64_t gen = ++generation;
        std::weak_ptr<Impl> weak = shared_from_this();
        pending = clock->schedule(nextDue - clock->nowMs(), *queue, [weak, gen] {
            if (auto self = weak.lock())
                self->fire(gen);
        });
    }

    void unscheduleLocked() {
        ++generation;
        if (pending && Clock::isLive(clock, clockSerial))
            clock->cancel(pending);
        pending = 0;
    }

    void fire(std::uint64_t gen) {
        std::unique_lock lock(mutex);
        if (gen != generation || state != State::Running)
            return;
        pending = 0;
        std::int64_t now = clock->nowMs();
        // With an interval of 100, a tick due at 1000 that runs at 1350 moves the due time to
        // 1300. That one fires at once, and the next is due at 1400, still on the original phase.
        nextDue += intervalMs;
        while (nextDue <= now - intervalMs) // a late tick does not fire the missed ones
            nextDue += intervalMs;
        // Scheduled before the tick runs, so a slow tick does not shift the phase and a pause() or
        // cancel() made inside it stops the next one.
        scheduleLocked();
        inTick = true;
        tickThread = std::this_thread::get_id();
        auto fn = tick;
        lock.unlock();
        fn();
        lock.lock();
        inTick = false;
        tickDone.notify_all();
    }
};

RepeatingTimer::RepeatingTimer(std::int64_t intervalMs, DispatchQueue& queue,
                               std::function<void()> tick, bool tickAtStart)
    : m_impl(std::make_shared<Impl>()) {
    // At least 1: with an interval of zero the catch-up loop in fire() might never end and
    // resume() would divide by zero.
    m_impl->intervalMs = std::max<std::int64_t>(1, intervalMs);
    m_impl->queue = &queue;
    m_impl->tick = std::move(tick);
    m_impl->tickAtStart = tickAtStart;
}

RepeatingTimer::~RepeatingTimer() {
    cancel();
}

void RepeatingTimer::start() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->state != State::Idle)
        return;
    m_impl->bindLocked(Clock::current());
    m_impl->state = State::Running;
    m_impl->nextDue = m_impl->clock->nowMs() + (m_impl->tickAtStart ? 0 : m_impl->intervalMs);
    m_impl->scheduleLocked();
}

// Keeps nextDue, from which resume() works out the phase; a tick already running is not waited
// for.
void RepeatingTimer::pause() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->state != State::Running)
        return;
    m_impl->state = State::Paused;
    m_impl->unscheduleLocked();
}

void RepeatingTimer::resume() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->state != State::Paused || m_impl->held)
        return;
    m_impl->state = State::Running;
    m_impl->rebindIfClockGoneLocked();
    std::int64_t now = m_impl->clock->nowMs();
    if (m_impl->nextDue < now) {
        // Ticks that fell due while paused are coalesced into one, delivered at once; the
        // next one keeps the original phase.
        std::int64_t missed = (now - m_impl->nextDue) / m_impl->intervalMs;
        // With an interval of 100, due at 200 and resumed at 450, two whole intervals are skipped:
        // the tick due at 400 fires at once and the next at 500.
        m_impl->nextDue += missed * m_impl->intervalMs;
    }
    m_impl->scheduleLocked();
}

// Also starts an idle timer and lifts the hold of fireNever(). The tick is scheduled, not run
// inside this call, and later ones are counted from now.
void RepeatingTimer::fireNow() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->state == State::Cancelled)
        return;
    if (m_impl->state == State::Idle)
        m_impl->bindLocked(Clock::current());
    m_impl->state = State::Running;
    m_impl->held = false;
    m_impl->unscheduleLocked();
    m_impl->rebindIfClockGoneLocked();
    m_impl->nextDue = m_impl->clock->nowMs();
    m_impl->scheduleLocked();
}

void RepeatingTimer::fireNever() {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->state == State::Cancelled || m_impl->state == State::Idle)
        return;
    m_impl->state = State::Paused;
    m_impl->held = true;
    m_impl->unscheduleLocked();
}

// Final: no other method leaves this state. The caller must not hold a lock that the tick needs,
// since this may wait for it; a tick cancelling its own timer does not wait for itself.
void RepeatingTimer::cancel() {
    std::unique_lock lock(m_impl->mutex);
    if (m_impl->state == State::Cancelled)
        return;
    m_impl->state = State::Cancelled;
    if (m_impl->clock)
        m_impl->unscheduleLocked();
    // A tick running on another thread finishes before cancel() returns.
    if (m_impl->inTick && m_impl->tickThread != std::this_thread::get_id())
        m_impl->tickDone.wait(lock, [&] { return !m_impl->inTick; });
}

RepeatingTimer::State RepeatingTimer::state() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->state;
}

} // namespace kit
