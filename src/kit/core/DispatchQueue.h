// Dispatch queues in the style the application relies on: the main queue (Qt's GUI thread),
// concurrent global queues (a thread pool) and serial queues with their own worker thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace kit {

class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    // Queues `fn` and returns at once. Safe from any thread.
    virtual void async(std::function<void()> fn) = 0;
    // Runs `fn` on the queue and waits for it. From inside the same (serial or main) queue it
    // runs inline instead of deadlocking; on a global queue it runs on the calling thread.
    virtual void sync(const std::function<void()>& fn) = 0;
    // True when the calling thread is running a block of this queue.
    virtual bool isCurrent() const = 0;
};

enum class QueuePriority { High, Default, Low, Background };

// The main queue: Qt's GUI thread. Needs a QCoreApplication to deliver.
DispatchQueue& mainQueue();
// A concurrent queue backed by a shared thread pool.
DispatchQueue& globalQueue(QueuePriority priority = QueuePriority::Default);
bool isMainThread();

// Posts `fn` to the main queue after the current block (shorthand for mainQueue().async).
inline void onMain(std::function<void()> fn) {
    mainQueue().async(std::move(fn));
}

// A concurrent queue on a pool of its own: `maxThreads` workers at most (0: no limit), started
// when blocks arrive and ended when idle. Blocks beyond the limit wait in order. An exception
// thrown by a block is caught and logged on every queue.
class ConcurrentQueue final : public DispatchQueue {
public:
    explicit ConcurrentQueue(int maxThreads);
    ~ConcurrentQueue() override; // workers end by themselves once idle

    void async(std::function<void()> fn) override;
    void sync(const std::function<void()>& fn) override; // runs on the calling thread
    bool isCurrent() const override;
    // Workers alive now.
    int threadCount() const;

    struct Pool;

private:
    std::shared_ptr<Pool> m_pool;
};

// A serial queue: blocks run one at a time, in order, on the queue's own thread.
class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue() override; // runs the blocks already queued, then ends the thread

    void async(std::function<void()> fn) override;
    void sync(const std::function<void()>& fn) override;
    bool isCurrent() const override;
    const std::string& name() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kit
