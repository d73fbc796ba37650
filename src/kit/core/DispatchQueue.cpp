#include "kit/core/DispatchQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kit {

namespace {

thread_local const DispatchQueue* tl_currentQueue = nullptr;

// Marks the calling thread as running a block of `queue` for the scope.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(const DispatchQueue* queue) : m_previous(tl_currentQueue) {
        tl_currentQueue = queue;
    }
    ~CurrentQueueScope() { tl_currentQueue = m_previous; }

private:
    const DispatchQueue* m_previous;
};

class MainQueue final : public DispatchQueue {
public:
    void async(std::function<void()> fn) override {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            qWarning("main queue: no application object, block dropped");
            return;
        }
        QMetaObject::invokeMethod(
            app, [this, fn = std::move(fn)] {
                CurrentQueueScope scope(this);
                fn();
            },
            Qt::QueuedConnection);
    }
    void sync(const std::function<void()>& fn) override {
        if (isMainThread()) {
            fn();
            return;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app, [this, &fn] {
                CurrentQueueScope scope(this);
                fn();
            },
            Qt::BlockingQueuedConnection);
    }
    bool isCurrent() const override { return isMainThread(); }
};

// A pool that grows when every worker is busy (a block may wait on the network), like the
// platform's global queues; idle workers end after a while.
class GlobalQueue final : public DispatchQueue {
public:
    void async(std::function<void()> fn) override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->tasks.push_back(std::move(fn));
        // Idle workers count until they wake, so compare them with every block still waiting:
        // a burst of blocks must not queue up behind a few workers busy waiting on the network.
        if (m_shared->idle >= static_cast<int>(m_shared->tasks.size())) {
            m_shared->cv.notify_one();
            return;
        }
        ++m_shared->threads;
        lock.unlock();
        std::thread([shared = m_shared, self = this] { run(shared, self); }).detach();
    }
    void sync(const std::function<void()>& fn) override {
        CurrentQueueScope scope(this);
        fn();
    }
    bool isCurrent() const override { return tl_currentQueue == this; }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::function<void()>> tasks;
        int idle = 0;
        int threads = 0;
    };

    static void run(const std::shared_ptr<Shared>& shared, const DispatchQueue* self) {
        std::unique_lock lock(shared->mutex);
        for (;;) {
            if (shared->tasks.empty()) {
                ++shared->idle;
                bool woke = shared->cv.wait_for(lock, std::chrono::seconds(10),
                                                [&] { return !shared->tasks.empty(); });
                --shared->idle;
                if (!woke) {
                    --shared->threads;
                    return;
                }
            }
            auto task = std::move(shared->tasks.front());
            shared->tasks.pop_front();
            lock.unlock();
            {
                CurrentQueueScope scope(self);
                task();
            }
            task = nullptr;
            lock.lock();
        }
    }

    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

DispatchQueue& mainQueue() {
    static MainQueue* queue = new MainQueue; // lives for the whole process
    return *queue;
}

DispatchQueue& globalQueue(QueuePriority priority) {
    // Priorities share one pool; the platform's only promise is concurrency.
    (void)priority;
    static GlobalQueue* queue = new GlobalQueue;
    return *queue;
}

struct SerialQueue::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread worker;
    std::thread::id workerId;
};

SerialQueue::SerialQueue(std::string name) : m_state(std::make_shared<State>()) {
    m_state->name = std::move(name);
    auto state = m_state;
    const DispatchQueue* self = this;
    m_state->worker = std::thread([state, self] {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->cv.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty())
                return;
            auto task = std::move(state->tasks.front());
            state->tasks.pop_front();
            lock.unlock();
            {
                CurrentQueueScope scope(self);
                task();
            }
            task = nullptr;
            lock.lock();
        }
    });
    m_state->workerId = m_state->worker.get_id();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->cv.notify_all();
    if (std::this_thread::get_id() == m_state->workerId)
        m_state->worker.detach();
    else
        m_state->worker.join();
}

void SerialQueue::async(std::function<void()> fn) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(fn));
    }
    m_state->cv.notify_one();
}

void SerialQueue::sync(const std::function<void()>& fn) {
    if (isCurrent()) {
        fn();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    async([&] {
        fn();
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == m_state->workerId;
}

const std::string& SerialQueue::name() const { return m_state->name; }

} // namespace kit
