/*
 * Checks that waitUntil lets queued main-queue blocks run while it waits, and returns true once
 * its condition holds or false at the time limit. Two tests use a virtual clock, so no real
 * seconds need pass.
 */
#include "kit/core/DispatchQueue.h"
#include "kit/core/NestedWait.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

TEST(NestedWait, EndsWhenTheFlagIsSetByAQueuedBlock) {
    testsupport::ScopedVirtualClock vc;
    bool done = false;
    kit::mainQueue().async([&] { done = true; });
    EXPECT_TRUE(kit::waitUntil([&] { return done; }, 3000));
}

TEST(NestedWait, EndsOnTheTimeOutOfTheClock) {
    testsupport::ScopedVirtualClock vc;
    // The only thing that happens while waiting is three seconds passing.
    kit::mainQueue().async([&] { vc.clock.advance(3000); });
    EXPECT_FALSE(kit::waitUntil([] { return false; }, 3000));
}

TEST(NestedWait, WorksOnAGlobalQueueThread) {
    std::atomic<bool> flag{false};
    // Starts at -1 so that the outer wait can tell "not finished" from false (0) and true (1).
    std::atomic<int> result{-1};
    kit::globalQueue().async([&] { result = kit::waitUntil([&] { return flag.load(); }, 10'000); });
    kit::globalQueue().async([&] { flag = true; });
    ASSERT_TRUE(kit::waitUntil([&] { return result.load() != -1; }, 10'000));
    EXPECT_EQ(result, 1);
}

} // namespace
