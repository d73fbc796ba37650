/*
 * Holds one process-wide flag that is set and never cleared; relaxed order is enough because it
 * publishes no other data.
 */
#include "kit/core/TerminationRequest.h"

#include <atomic>

namespace kit {

namespace {
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
} // namespace

void requestTermination() noexcept {
    g_requested.store(true, std::memory_order_relaxed);
}

bool terminationRequested() noexcept {
    return g_requested.load(std::memory_order_relaxed);
}

} // namespace kit
