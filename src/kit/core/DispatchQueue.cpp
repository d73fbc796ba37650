#include "kit/core/DispatchQueue.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {

namespace {

thread_local const DispatchQueue* tl_currentQueue = nullptr;

// Runs a block; an exception never leaves it, so it never ends a worker thread or the process.
// Blocks that can fail report their failure themselves; this only keeps the process alive.
void runGuarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        qCritical("dispatch queue: a block threw: %s", e.what());
    } catch (...) {
        qCritical("dispatch queue: a block threw");
    }
}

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
        // The block goes through a list under a mutex of our own, and each posted call runs the
        // oldest one: the order is kept, and the hand-over between threads is one the thread
        // checker sees (Qt's event queue is locked inside Qt, out of its sight).
        {
            std::lock_guard lock(m_pendingMutex);
            m_pending.push_back(std::move(fn));
        }
        QMetaObject::invokeMethod(
            app,
            [this] {
                std::function<void()> next;
                {
                    std::lock_guard lock(m_pendingMutex);
                    if (m_pending.empty())
                        return;
                    next = std::move(m_pending.front());
                    m_pending.pop_front();
                }
                CurrentQueueScope scope(this);
                runGuarded(next);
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
        // The end of the block is marked with a mutex of our own rather than Qt's blocking
        // connection, whose semaphore is invisible to the thread checker (it then takes what the
        // block wrote for a race with the caller). The mark is made on the main thread as soon
        // as the block has run: the call object may go last on the caller's thread, after a
        // reference count the checker cannot see. It is made again when the call object goes, so
        // a call dropped at shutdown releases the caller too.
        struct Done {
            std::mutex mutex;
            std::condition_variable cv;
            bool done = false;
            void mark() {
                std::lock_guard lock(mutex);
                done = true;
                cv.notify_one();
            }
        };
        struct Mark {
            explicit Mark(std::shared_ptr<Done> d) : done(std::move(d)) {}
            Mark(const Mark&) = delete;
            Mark& operator=(const Mark&) = delete;
            ~Mark() { done->mark(); }
            std::shared_ptr<Done> done;
        };
        auto done = std::make_shared<Done>();
        auto marker = std::make_shared<Mark>(done);
        // The block itself is handed over under a mutex too, for the same reason; the marks are
        // made before it, so the main thread sees them made once it has the block.
        struct Call {
            std::mutex mutex;
            const std::function<void()>* fn = nullptr;
        };
        auto call = std::make_shared<Call>();
        {
            std::lock_guard lock(call->mutex);
            call->fn = &fn;
        }
        QMetaObject::invokeMethod(
            app,
            [this, call, mark = std::move(marker)] {
                const std::function<void()>* block = nullptr;
                {
                    std::lock_guard lock(call->mutex);
                    block = call->fn;
                }
                {
                    CurrentQueueScope scope(this);
                    (*block)();
                }
                mark->done->mark();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(done->mutex);
        done->cv.wait(lock, [&] { return done->done; });
    }
    bool isCurrent() const override { return isMainThread(); }

private:
    std::mutex m_pendingMutex;
    std::deque<std::function<void()>> m_pending;
};

} // namespace

// The workers of a concurrent queue. With no limit the pool grows whenever every worker is busy
// (a block may wait on the network), like the platform's global queues; with a limit, blocks
// wait in order for a free worker. Idle workers end after a while.
struct ConcurrentQueue::Pool {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> tasks;
    int idle = 0;
    int threads = 0;
    int maxThreads = 0;
};

namespace {

void runWorker(const std::shared_ptr<ConcurrentQueue::Pool>& shared, const DispatchQueue* self) {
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
            runGuarded(task);
        }
        task = nullptr;
        lock.lock();
    }
}

} // namespace

ConcurrentQueue::ConcurrentQueue(int maxThreads) : m_pool(std::make_shared<Pool>()) {
    m_pool->maxThreads = maxThreads;
}

ConcurrentQueue::~ConcurrentQueue() = default;

void ConcurrentQueue::async(std::function<void()> fn) {
    std::unique_lock lock(m_pool->mutex);
    m_pool->tasks.push_back(std::move(fn));
    // Idle workers count until they wake, so compare them with every block still waiting:
    // a burst of blocks must not queue up behind a few workers busy waiting on the network.
    if (m_pool->idle >= static_cast<int>(m_pool->tasks.size()) ||
        (m_pool->maxThreads > 0 && m_pool->threads >= m_pool->maxThreads)) {
        m_pool->cv.notify_one();
        return;
    }
    ++m_pool->threads;
    lock.unlock();
    std::thread([shared = m_pool, self = this] { runWorker(shared, self); }).detach();
}

void ConcurrentQueue::sync(const std::function<void()>& fn) {
    CurrentQueueScope scope(this);
    fn();
}

bool ConcurrentQueue::isCurrent() const {
    return tl_currentQueue == this;
}

int ConcurrentQueue::threadCount() const {
    std::lock_guard lock(m_pool->mutex);
    return m_pool->threads;
}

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
    static ConcurrentQueue* queue = new ConcurrentQueue(0);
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
                runGuarded(task);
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

const std::string& SerialQueue::name() const {
    return m_state->name;
}

} // namespace kit
