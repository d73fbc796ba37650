// The player's sleep timer on the virtual clock: the countdown, the end notice (once, from the
// timer's global queue), and every transition of its state table.
#include "ControllerFixture.h"

#include "app/AppNotifications.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NestedWait.h"
#include "support/VirtualClock.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using apptest::ControllerTest;

class SleepTimerTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        kit::NotificationCenter::defaultCenter().addObserver(
            this, AppNotification::hasClosePlayerTimeEnd, [this] {
                ++ends;
                endedOnMain = endedOnMain || kit::isMainThread();
            });
    }
    void TearDown() override {
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        ControllerTest::TearDown();
    }
    // Seconds on the virtual clock; advance(0) delivers what is due now (the first tick).
    void seconds(std::int64_t s) { vc.clock.advance(s * 1000); }

    testsupport::ScopedVirtualClock vc;
    std::atomic<int> ends{0};
    std::atomic<bool> endedOnMain{false};
};

TEST_F(SleepTimerTest, ThirtyMinutesCountDownAndEndOnceFromAGlobalQueue) {
    VazAvaVud& c = controller();
    c.setTimeOption(3);
    c.startClosePlayTimerWithTime(1800);
    seconds(0);
    EXPECT_EQ(c.hasClosePlayerTime(), 1799);
    seconds(1798);
    EXPECT_EQ(c.hasClosePlayerTime(), 1);
    seconds(1);
    EXPECT_EQ(c.hasClosePlayerTime(), 0);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(c.timeOption(), 3);
    seconds(1);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(endedOnMain);
    EXPECT_EQ(c.timeOption(), 0);
    seconds(3600);
    EXPECT_EQ(ends, 1);
}

TEST_F(SleepTimerTest, StartWithZeroEndsAtOnce) {
    VazAvaVud& c = controller();
    c.startClosePlayTimerWithTime(0);
    seconds(0);
    EXPECT_EQ(ends, 1);
}

TEST_F(SleepTimerTest, ObserversOfTheRemainingTimeSeeEveryChange) {
    VazAvaVud& c = controller();
    std::vector<std::int64_t> seen;
    std::mutex m;
    c.hasClosePlayerTimeProperty().observe(this, [&](const std::int64_t& v) {
        std::lock_guard lock(m);
        seen.push_back(v);
    });
    c.startClosePlayTimerWithTime(3);
    seconds(5);
    c.stopClosePlayTimer();
    c.hasClosePlayerTimeProperty().removeObserver(this);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{3, 2, 1, 0, 0}));
}

// Stopping must not let a tick that comes while it runs see the cleared time and post the end
// notice: the observer of the remaining time runs inside the stop and lets a tick come then.
TEST_F(SleepTimerTest, StoppingNeverPostsTheEndNotice) {
    using namespace std::chrono_literals;
    for (const bool realClock : {false, true}) {
        SCOPED_TRACE(realClock ? "real clock" : "virtual clock");
        if (realClock)
            kit::Clock::setCurrent(nullptr);
        VazAvaVud& c = controller();
        ends = 0;
        std::atomic<bool> stopping{false};
        c.hasClosePlayerTimeProperty().observe(this, [&](const std::int64_t& v) {
            if (!stopping || v != 0 || !kit::isMainThread())
                return;
            if (!realClock) {
                seconds(1);
                return;
            }
            // The next tick is due within a second of the start (a fixed wait: no end notice
            // may come in it).
            const auto until = std::chrono::steady_clock::now() + 1200ms;
            while (ends == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(5ms);
        });
        c.startClosePlayTimerWithTime(100);
        if (realClock)
            kit::waitUntil([&] { return c.hasClosePlayerTime() == 99; }, 20'000);
        else
            seconds(0);
        ASSERT_EQ(c.hasClosePlayerTime(), 99);
        stopping = true;
        c.stopClosePlayTimer();
        c.hasClosePlayerTimeProperty().removeObserver(this);
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(c.hasClosePlayerTime(), 0);
    }
    kit::Clock::setCurrent(&vc.clock);
}

TEST_F(SleepTimerTest, StateTable) {
    VazAvaVud& c = controller();
    // Each row: controls from a fresh timer of 100 s, then what follows.
    struct Case {
        const char* name;
        std::function<void()> steps;
        std::int64_t remaining;
        int endsAfter; // end notices once another 200 s have passed
    };
    const Case cases[] = {
        {"none: stop, pause, resume do nothing",
         [&] {
             c.stopClosePlayTimer();
             c.pauseClosePlayTimer();
             c.resumeClosePlayTimer();
         },
         0, 0},
        {"running: start again replaces the countdown silently",
         [&] {
             c.startClosePlayTimerWithTime(100);
             seconds(10);
             c.startClosePlayTimerWithTime(50);
             seconds(0);
         },
         49, 1},
        {"running: stop ends silently with 0 left",
         [&] {
             c.startClosePlayTimerWithTime(100);
             seconds(10);
             c.stopClosePlayTimer();
         },
         0, 0},
        {"running: resume without a pause changes nothing",
         [&] {
             c.startClosePlayTimerWithTime(100);
             seconds(10);
             c.resumeClosePlayTimer();
             seconds(0);
         },
         89, 1},
        {"paused: the remaining time is kept and stop ends silently",
         [&] {
             c.startClosePlayTimerWithTime(100);
             seconds(10);
             c.pauseClosePlayTimer();
             c.pauseClosePlayTimer();
             seconds(30);
             EXPECT_EQ(c.hasClosePlayerTime(), 89);
             c.stopClosePlayTimer();
         },
         0, 0},
        {"paused: start runs the new countdown",
         [&] {
             c.startClosePlayTimerWithTime(100);
             seconds(10);
             c.pauseClosePlayTimer();
             c.startClosePlayTimerWithTime(20);
             seconds(0);
         },
         19, 1},
        {"ended: pause and resume do nothing, stop sets 0, no second notice",
         [&] {
             c.startClosePlayTimerWithTime(2);
             seconds(2);
             c.pauseClosePlayTimer();
             c.resumeClosePlayTimer();
             c.setHasClosePlayerTime(7);
             c.stopClosePlayTimer();
         },
         0, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ends = 0;
        k.steps();
        EXPECT_EQ(c.hasClosePlayerTime(), k.remaining);
        seconds(200);
        EXPECT_EQ(ends, k.endsAfter);
        c.stopClosePlayTimer();
    }
}

TEST_F(SleepTimerTest, APauseOfTenMinutesDelaysTheEndByTenMinutes) {
    VazAvaVud& c = controller();
    c.startClosePlayTimerWithTime(1800);
    seconds(100);
    c.pauseClosePlayTimer();
    seconds(600);
    c.resumeClosePlayTimer();
    // Without the pause the end would come at 1800 s.
    seconds(1800 + 600 - 700 - 2);
    EXPECT_EQ(ends, 0);
    seconds(2);
    EXPECT_EQ(ends, 1);
}

} // namespace
