// IdleTimer: the recorded switch.
#include "kit/ui/IdleTimer.h"

#include <atomic>

namespace kit::ui::IdleTimer {

namespace {
std::atomic<bool> g_disabled{false};
std::atomic<int> g_changes{0};
} // namespace

void setDisabled(bool disabled) {
    // The exchange swaps and returns the old value in one atomic step: from false, setting true,
    // true, false counts two changes.
    if (g_disabled.exchange(disabled) != disabled)
        ++g_changes;
}
bool isDisabled() {
    return g_disabled;
}
int changeCount() {
    return g_changes;
}

} // namespace kit::ui::IdleTimer
