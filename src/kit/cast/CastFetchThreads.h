// Threads that fetch upstream bodies for the casting relay. A fetch may wait long for a slow
// server or receiver, so it gets a thread of its own, never one of the shared queues; finished
// threads wait for the next fetch rather than end, which spares a thread start per segment.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace kit {

class FetchThreads {
public:
    // Runs `job` on an idle fetch thread, or on a new one when none is idle.
    void run(std::function<void()> job);

private:
    void work();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    int m_idle = 0;
};

// The process's fetch threads. Never destroyed: a fetch still running at exit holds nothing of
// the process's other state.
FetchThreads& fetchers();

} // namespace kit
