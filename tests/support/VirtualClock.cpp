/*
 * Keeps simulated time and a map of pending callbacks ordered by due time, then id. Scheduling
 * adds an entry; advancing takes due entries from the front and sets the time to each one's due
 * moment before its callback runs. One mutex guards the time, the ids and the map.
 */
#include "support/VirtualClock.h"

#include "kit/core/DispatchQueue.h"

#include <future>

namespace testsupport {

VirtualClock::VirtualClock(std::int64_t startMs) : m_now(startMs) {}
VirtualClock::~VirtualClock() = default;

std::int64_t VirtualClock::nowMs() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

kit::TimerId VirtualClock::schedule(std::int64_t delayMs, kit::DispatchQueue& queue,
                                    std::function<void()> fn) {
    std::lock_guard lock(m_mutex);
    kit::TimerId id = m_nextId++;
    // A negative delay counts as zero. At time 1000 a delay of 50 gives the key (1050, id), and
    // the growing id keeps timers with equal due times in the order they were scheduled.
    m_entries.emplace(std::make_tuple(m_now + std::max<std::int64_t>(0, delayMs), id),
                      Entry{&queue, std::move(fn)});
    return id;
}

void VirtualClock::cancel(kit::TimerId id) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (std::get<1>(it->first) == id) {
            m_entries.erase(it);
            return;
        }
    }
}

void VirtualClock::advance(std::int64_t ms) {
    std::int64_t target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + ms;
    }
    for (;;) {
        Entry entry;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.begin();
            if (it == m_entries.end() || std::get<0>(it->first) > target) {
                m_now = target;
                return;
            }
            m_now = std::get<0>(it->first);
            entry = std::move(it->second);
            m_entries.erase(it);
        }
        // The lock is released by now, so a callback may call schedule() or cancel(); a timer it
        // adds that is due by the target runs in this same advance.
        if (entry.queue == &kit::mainQueue()) {
            entry.queue->sync(entry.fn); // inline when advance() runs on the main thread
        } else {
            // Run on the queue's own thread, as the real clock would, and wait for it.
            std::promise<void> done;
            entry.queue->async([&] {
                entry.fn();
                done.set_value();
            });
            done.get_future().wait();
        }
    }
}

std::size_t VirtualClock::pendingCount() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace testsupport
