// The relay's fetch threads.
#include "kit/cast/CastFetchThreads.h"

#include <thread>

namespace kit {

void FetchThreads::run(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // An idle thread that was woken but has not taken its job yet still counts as idle: compare
    // with the jobs waiting, or a second job would wait for the end of the first.
    if (std::size_t(m_idle) < m_jobs.size())
        std::thread([this] { work(); }).detach();
    else
        m_wake.notify_one();
}

void FetchThreads::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [&] { return !m_jobs.empty(); });
        --m_idle;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

FetchThreads& fetchers() {
    static auto* threads = new FetchThreads;
    return *threads;
}

} // namespace kit
