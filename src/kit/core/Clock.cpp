/*
 * Supplies real time and delayed calls, and records which clock objects still exist. schedule()
 * files an entry ordered by due time; one scheduler thread sleeps until the earliest is due and
 * hands its function to the entry's queue. nowMs() reads the wall clock while timers wait on the
 * steady clock, so setting the system time does not move a pending timer.
 */
#include "kit/core/Clock.h"

#include "kit/core/DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

namespace kit {

namespace {

// Real time; timers wait on one scheduler thread and are then queued on their target queue.
class SystemClock final : public Clock {
public:
    std::int64_t nowMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }

    TimerId schedule(std::int64_t delayMs, DispatchQueue& queue,
                     std::function<void()> fn) override {
        std::lock_guard lock(m_mutex);
        // The thread starts with the first timer; it blocks on m_mutex until this call returns.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        TimerId id = m_nextId++;
        // A negative delay counts as 0, so the entry is due at once.
        auto due = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(std::max<std::int64_t>(0, delayMs));
        // The id in the key keeps timers with the same due time apart and runs them in the order
        // they were scheduled.
        m_entries.emplace(std::make_pair(due, id), Entry{&queue, std::move(fn)});
        // The new entry may be due before the one the thread is waiting for.
        m_cv.notify_one();
        return id;
    }

    // Searches by id because the map is ordered by time. An entry already handed to its queue is
    // no longer here, so its function still runs.
    void cancel(TimerId id) override {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->first.second == id) {
                m_entries.erase(it);
                return;
            }
        }
    }

private:
    struct Entry {
        // Not owned: the queue must still exist when the timer comes due.
        DispatchQueue* queue;
        std::function<void()> fn;
    };
    using Key = std::pair<std::chrono::steady_clock::time_point, TimerId>;

    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_entries.empty()) {
                m_cv.wait(lock);
                continue;
            }
            auto it = m_entries.begin();
            // A copy: a cancel while this waits frees the entry, and the wait reads the time
            // again when it wakes.
            const auto due = it->first.first;
            if (due > std::chrono::steady_clock::now()) {
                m_cv.wait_until(lock, due);
                // Starts over instead of assuming the time has come: the wake may be early, or the
                // first entry may have changed.
                continue;
            }
            Entry entry = std::move(it->second);
            m_entries.erase(it);
            // Released so that schedule() and cancel() are not held up, or deadlocked, by what the
            // queue does.
            lock.unlock();
            entry.queue->async(std::move(entry.fn));
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<Key, Entry> m_entries;
    TimerId m_nextId = 1;
    std::thread m_thread; // detached at exit: the clock lives for the whole process
};

SystemClock& systemClock() {
    // Never deleted, so the scheduler thread cannot outlive the mutex and map it uses.
    static SystemClock* clock = new SystemClock;
    return *clock;
}

std::atomic<Clock*> g_current{nullptr};

std::mutex g_liveMutex;
std::uint64_t g_nextSerial = 1;
std::map<const Clock*, std::uint64_t>& liveClocks() {
    static auto* clocks = new std::map<const Clock*, std::uint64_t>; // lives for the whole process
    return *clocks;
}

} // namespace

Clock::Clock() {
    std::lock_guard lock(g_liveMutex);
    m_serial = g_nextSerial++;
    liveClocks()[this] = m_serial;
}

Clock::~Clock() {
    std::lock_guard lock(g_liveMutex);
    liveClocks().erase(this);
}

bool Clock::isLive(const Clock* clock, std::uint64_t serial) {
    std::lock_guard lock(g_liveMutex);
    auto it = liveClocks().find(clock);
    // If a clock with serial 3 dies and a new one at the same address gets 4, asking for 3 gives
    // false.
    return it != liveClocks().end() && it->second == serial;
}

int Clock::localHour() const {
    std::time_t t = static_cast<std::time_t>(nowSeconds());
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_hour;
}

Clock& Clock::current() {
    Clock* clock = g_current.load();
    // Null stands for the system clock, which is created when first needed.
    return clock ? *clock : systemClock();
}

void Clock::setCurrent(Clock* clock) { g_current.store(clock); }

} // namespace kit
