// Main-queue ordering, serial queues (order, sync from inside), global queues.
#include "kit/core/DispatchQueue.h"
#include "kit/core/NestedWait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The test body occupies the main thread, so none of the five blocks can run until waitUntil lets
// the main queue proceed.
TEST(MainQueue, RunsBlocksInPostingOrderOnTheMainThread) {
    std::vector<int> order;
    std::atomic<int> offMain{0};
    for (int i = 0; i < 5; ++i)
        kit::mainQueue().async([&, i] {
            order.push_back(i);
            if (!kit::isMainThread())
                ++offMain;
        });
    // A block posted from another thread lands after the ones already queued.
    std::thread([&] { kit::mainQueue().async([&] { order.push_back(99); }); }).join();
    // The join above means block 99 is already queued, so the wait is for exactly 5 + 1 = 6
    // entries. The vector needs no lock as long as the blocks run on this same thread.
    ASSERT_TRUE(kit::waitUntil([&] { return order.size() == 6; }, 20'000));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 99}));
    EXPECT_EQ(offMain, 0);
}

TEST(MainQueue, SyncFromAnotherThreadWaitsForTheBlock) {
    int value = 0;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        kit::mainQueue().sync([&] { value = 7; });
        returned = true;
    });
    // This wait has to come before the join. It keeps the main queue running, whereas joining
    // first would block the main thread while the worker waits on it for its block, and neither
    // could go on.
    ASSERT_TRUE(kit::waitUntil([&] { return returned.load(); }, 20'000));
    worker.join();
    EXPECT_EQ(value, 7);
}

// Whichever thread lets go of the posted call last (Qt counts its references out of the thread
// checker's sight), what the block wrote is handed back through a lock the checker sees: under
// ThreadSanitizer this reported a race on the caller's own stack now and then.
TEST(MainQueue, SyncHandsWhatTheBlockWroteBackToTheCaller) {
    std::atomic<int> mismatches{0};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        for (int i = 0; i < 400; ++i) {
            // Starts at -1, a value i never takes, so a sync that returned before its block ran
            // counts as a mismatch even in round 0.
            int seen = -1;
            kit::mainQueue().sync([&] { seen = i; });
            if (seen != i)
                ++mismatches;
        }
        returned = true;
    });
    ASSERT_TRUE(kit::waitUntil([&] { return returned.load(); }, 20000));
    worker.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(SerialQueue, RunsInOrderOneAtATime) {
    kit::SerialQueue queue("test.serial");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> peak{0};
    for (int i = 0; i < 50; ++i)
        queue.async([&, i] {
            // Counts this block too, so one block at a time gives 1 and two overlapping blocks
            // would give 2 and raise the peak.
            int now = ++running;
            peak = std::max(peak.load(), now);
            order.push_back(i);
            --running;
        });
    // The empty block queues behind the 50 others and sync returns only once it has run, so the
    // vector can be read below without a lock.
    queue.sync([] {});
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(peak, 1);
}

TEST(SerialQueue, SyncFromInsideRunsInlineInsteadOfDeadlocking) {
    kit::SerialQueue queue("test.reentrant");
    std::vector<std::string> steps;
    queue.sync([&] {
        steps.push_back("outer");
        EXPECT_TRUE(queue.isCurrent());
        // The outer block still occupies the queue here. Were the inner block queued and waited
        // for, it could not start before the outer one ended, and the outer one would be waiting
        // for it.
        queue.sync([&] { steps.push_back("inner"); });
        steps.push_back("after");
    });
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner", "after"}));
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DestructionRunsQueuedBlocks) {
    // Declared outside the inner scope so that it outlives the queue, whose destructor still runs
    // blocks that increment it.
    std::atomic<int> ran{0};
    {
        kit::SerialQueue queue("test.drain");
        for (int i = 0; i < 10; ++i)
            queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 10);
}

TEST(GlobalQueue, RunsBlocksConcurrentlyOffTheMainThread) {
    // Two blocks that wait for each other finish only if they run at the same time.
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> finished{0};
    std::atomic<int> onMain{0};
    for (int i = 0; i < 2; ++i)
        kit::globalQueue().async([&] {
            if (kit::isMainThread())
                ++onMain;
            EXPECT_TRUE(kit::globalQueue().isCurrent());
            std::unique_lock lock(mutex);
            ++arrived;
            cv.notify_all();
            // Waiting releases the mutex, which lets the second block in. Run one after the other,
            // the first would time out with arrived at 1 and only the second would see 2, so
            // finished would stop at 1 and the test would fail.
            cv.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 2; });
            if (arrived == 2)
                ++finished;
        });
    ASSERT_TRUE(kit::waitUntil([&] { return finished.load() == 2; }, 10000));
    EXPECT_EQ(onMain, 0);
}

TEST(ConcurrentQueue, RunsAtMostItsThreadsAtOnceAndEveryBlockInTheEnd) {
    kit::ConcurrentQueue queue(4);
    std::mutex mutex;
    std::condition_variable cv;
    int running = 0, peak = 0, done = 0;
    bool release = false;
    for (int i = 0; i < 40; ++i)
        queue.async([&] {
            std::unique_lock lock(mutex);
            peak = std::max(peak, ++running);
            // Blocks hold their thread until four run together or release is set, so that blocks
            // overlap and a fifth running at once would show in the peak.
            cv.wait_for(lock, std::chrono::seconds(5), [&] { return release || running == 4; });
            --running;
            ++done;
        });
    {
        // Setting the flag under the mutex keeps the change from falling between a block's check
        // of it and its going to sleep, where the notification would be missed.
        std::unique_lock lock(mutex);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(kit::waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return done == 40;
        },
        10000));
    // An upper limit, not an exact count: release may be set before four blocks have started.
    EXPECT_LE(peak, 4);
    EXPECT_LE(queue.threadCount(), 4);
}

// A block that throws neither ends its worker nor the process; the queue goes on.
TEST(Queues, ABlockThatThrowsLeavesTheQueueRunning) {
    kit::SerialQueue serial("throws");
    // With a single thread, the counting block depends on the worker that met the exception, or on
    // a replacement for it.
    kit::ConcurrentQueue bounded(1);
    std::atomic<int> after{0};
    for (kit::DispatchQueue* q :
         {static_cast<kit::DispatchQueue*>(&serial), static_cast<kit::DispatchQueue*>(&bounded),
          &kit::globalQueue()}) {
        q->async([] { throw std::runtime_error("bad input"); });
        q->async([&] { ++after; });
    }
    kit::mainQueue().async([] { throw std::runtime_error("bad input"); });
    kit::mainQueue().async([&] { ++after; });
    // One counting block follows the throwing one on each of three queues and on the main queue,
    // hence 4. The main queue's pair runs during this wait.
    EXPECT_TRUE(kit::waitUntil([&] { return after == 4; }, 20'000));
}

} // namespace
