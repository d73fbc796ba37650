// Timers on the virtual clock: one-shot, and the pausable timer's full state table.
#include "kit/core/DispatchQueue.h"
#include "kit/core/NestedWait.h"
#include "kit/core/Timer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using State = kit::RepeatingTimer::State;

TEST(OneShot, FiresOnceAfterItsDelayAndNotWhenCancelled) {
    testsupport::ScopedVirtualClock vc;
    int fired = 0;
    auto timer = kit::OneShot::after(3000, kit::mainQueue(), [&] { ++fired; });
    auto cancelled = kit::OneShot::after(1000, kit::mainQueue(), [&] { fired += 100; });
    cancelled->cancel();
    vc.clock.advance(2999);
    EXPECT_EQ(fired, 0);
    vc.clock.advance(1);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isPending());
    vc.clock.advance(10'000);
    EXPECT_EQ(fired, 1);
}

TEST(OneShot, AnHourOnTheVirtualClockTakesNoTime) {
    testsupport::ScopedVirtualClock vc;
    bool fired = false;
    kit::OneShot::after(3'600'000, kit::globalQueue(), [&] { fired = true; });
    vc.clock.advance(3'600'000);
    EXPECT_TRUE(fired);
}

struct Counter {
    std::atomic<int> ticks{0};
};

TEST(RepeatingTimer, FirstTickAtOnceThenEveryInterval) {
    testsupport::ScopedVirtualClock vc;
    Counter c;
    kit::RepeatingTimer timer(1000, kit::globalQueue(), [&] { ++c.ticks; });
    EXPECT_EQ(timer.state(), State::Idle);
    timer.start();
    vc.clock.advance(0);
    EXPECT_EQ(c.ticks, 1);
    vc.clock.advance(999);
    EXPECT_EQ(c.ticks, 1);
    vc.clock.advance(1);
    EXPECT_EQ(c.ticks, 2);
    vc.clock.advance(3000);
    EXPECT_EQ(c.ticks, 5);
}

// Each row: the state reached by a sequence of controls, and what a further interval does.
TEST(RepeatingTimer, StateTable) {
    struct Case {
        const char* name;
        std::function<void(kit::RepeatingTimer&, testsupport::VirtualClock&)> reach;
        State expected;
        int ticksDuringNextSecond;
    };
    const Case cases[] = {
        {"idle ignores pause", [](auto& t, auto&) { t.pause(); }, State::Idle, 0},
        {"idle ignores resume", [](auto& t, auto&) { t.resume(); }, State::Idle, 0},
        {"idle cancel", [](auto& t, auto&) { t.cancel(); }, State::Cancelled, 0},
        {"start runs",
         [](auto& t, auto& c) {
             t.start();
             c.advance(0);
         },
         State::Running, 1},
        {"running pause holds ticks",
         [](auto& t, auto& c) {
             t.start();
             c.advance(0);
             t.pause();
         },
         State::Paused, 0},
        {"running resume does nothing",
         [](auto& t, auto& c) {
             t.start();
             c.advance(0);
             t.resume();
         },
         State::Running, 1},
        {"running start again does nothing",
         [](auto& t, auto& c) {
             t.start();
             c.advance(0);
             t.start();
         },
         State::Running, 1},
        {"running cancel",
         [](auto& t, auto& c) {
             t.start();
             c.advance(0);
             t.cancel();
         },
         State::Cancelled, 0},
        {"paused pause again",
         [](auto& t, auto& c) {
             t.start();
             c.advance(0);
             t.pause();
             t.pause();
         },
         State::Paused, 0},
        {"paused cancel",
         [](auto& t, auto& c) {
             t.start();
             c.advance(0);
             t.pause();
             t.cancel();
         },
         State::Cancelled, 0},
        {"cancelled ignores start, pause, resume",
         [](auto& t, auto&) {
             t.cancel();
             t.start();
             t.pause();
             t.resume();
         },
         State::Cancelled, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        testsupport::ScopedVirtualClock vc;
        Counter c;
        kit::RepeatingTimer timer(1000, kit::globalQueue(), [&] { ++c.ticks; });
        row.reach(timer, vc.clock);
        EXPECT_EQ(timer.state(), row.expected);
        int before = c.ticks;
        vc.clock.advance(1000);
        EXPECT_EQ(c.ticks - before, row.ticksDuringNextSecond);
    }
}

TEST(RepeatingTimer, ResumeAfterALongPauseDeliversOneTickThenKeepsItsPhase) {
    testsupport::ScopedVirtualClock vc;
    Counter c;
    kit::RepeatingTimer timer(1000, kit::globalQueue(), [&] { ++c.ticks; });
    timer.start();
    vc.clock.advance(500); // tick at 0
    timer.pause();
    vc.clock.advance(600'000);
    EXPECT_EQ(c.ticks, 1);
    timer.resume();
    vc.clock.advance(0);
    EXPECT_EQ(c.ticks, 2); // the ticks missed while paused come as one
    vc.clock.advance(1000);
    EXPECT_EQ(c.ticks, 3);
}

TEST(RepeatingTimer, CancelFromInsideATickStopsIt) {
    testsupport::ScopedVirtualClock vc;
    Counter c;
    std::unique_ptr<kit::RepeatingTimer> timer;
    timer = std::make_unique<kit::RepeatingTimer>(1000, kit::globalQueue(), [&] {
        if (++c.ticks == 3)
            timer->cancel();
    });
    timer->start();
    vc.clock.advance(10'000);
    EXPECT_EQ(c.ticks, 3);
    EXPECT_EQ(timer->state(), State::Cancelled);
}

TEST(RepeatingTimer, TicksOnTheRequestedQueue) {
    testsupport::ScopedVirtualClock vc;
    std::atomic<int> onGlobal{0};
    std::atomic<int> onMain{0};
    kit::RepeatingTimer global(1000, kit::globalQueue(), [&] {
        if (kit::globalQueue().isCurrent() && !kit::isMainThread())
            ++onGlobal;
    });
    kit::RepeatingTimer main(1000, kit::mainQueue(), [&] {
        if (kit::isMainThread())
            ++onMain;
    });
    global.start();
    main.start();
    vc.clock.advance(2000);
    EXPECT_EQ(onGlobal, 3);
    EXPECT_EQ(onMain, 3);
}

TEST(RepeatingTimer, OutlivingItsClockIsHarmlessAndResumesOnTheCurrentOne) {
    Counter c;
    auto timer =
        std::make_unique<kit::RepeatingTimer>(1000, kit::globalQueue(), [&] { ++c.ticks; });
    auto shot = [&] {
        testsupport::ScopedVirtualClock first;
        timer->start();
        first.clock.advance(0);
        timer->pause();
        return kit::OneShot::after(500, kit::mainQueue(), [] {});
    }();
    shot->cancel(); // its clock is gone: nothing to call back into
    testsupport::ScopedVirtualClock second;
    timer->resume();
    second.clock.advance(0);
    EXPECT_EQ(c.ticks, 2);
    timer->cancel();
}

TEST(RepeatingTimer, RunsOnTheSystemClockToo) {
    std::atomic<int> ticks{0};
    kit::RepeatingTimer timer(5, kit::mainQueue(), [&] { ++ticks; });
    timer.start();
    // A real-time check with a generous bound: only that ticks arrive, not when.
    EXPECT_TRUE(kit::waitUntil([&] { return ticks >= 3; }, 20'000));
    timer.cancel();
}


// The scheduler thread of the real clock waits for its earliest entry; cancelling that entry
// frees it while the thread waits (AddressSanitizer reports any read of it after the wake-up).
TEST(SystemClock, CancellingTheEntryTheSchedulerWaitsForIsSafe) {
    kit::Clock& clock = kit::Clock::current();
    for (int round = 0; round < 5; ++round) {
        const kit::TimerId far = clock.schedule(60'000, kit::mainQueue(), [] {});
        // Lets the scheduler thread start its wait on that entry. A fixed pause, as nothing shows
        // the wait: on a busy machine the cancel may come first, which tests less, never fails.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        clock.cancel(far);
        std::atomic<bool> ran{false};
        clock.schedule(0, kit::globalQueue(kit::QueuePriority::Default), [&] { ran = true; });
        EXPECT_TRUE(kit::waitUntil([&] { return ran.load(); }, 20'000));
    }
}

} // namespace

namespace {

TEST(RepeatingTimer, FireNowRestartsThePhaseAndFireNeverHoldsUntilFiredAgain) {
    testsupport::ScopedVirtualClock vc;
    Counter c;
    kit::RepeatingTimer t(500, kit::mainQueue(), [&] { ++c.ticks; });
    t.start();
    vc.clock.advance(0);
    EXPECT_EQ(c.ticks, 1);
    vc.clock.advance(300);
    t.fireNow(); // a tick at once, the next 500 ms after it (not at the old 500)
    vc.clock.advance(0);
    EXPECT_EQ(c.ticks, 2);
    vc.clock.advance(499);
    EXPECT_EQ(c.ticks, 2);
    vc.clock.advance(1);
    EXPECT_EQ(c.ticks, 3);

    t.fireNever();
    EXPECT_EQ(t.state(), State::Paused);
    t.resume(); // does not release a held timer
    vc.clock.advance(10'000);
    EXPECT_EQ(c.ticks, 3); // nothing fell due while held, nothing is delivered
    t.fireNow();
    vc.clock.advance(0);
    EXPECT_EQ(c.ticks, 4);
    vc.clock.advance(500);
    EXPECT_EQ(c.ticks, 5);

    t.cancel();
    t.fireNow(); // final
    vc.clock.advance(1000);
    EXPECT_EQ(c.ticks, 5);
    EXPECT_EQ(t.state(), State::Cancelled);
}

} // namespace
