// The delayed close notice of the activity pop-ups.
#include "app/ActivityAlertDeleage.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

namespace {
constexpr std::int64_t kCloseNoticeDelayMs = 200;
}

void notifyActivityAlertClosed(std::weak_ptr<ActivityAlertDeleage> delegate) {
    // The timer holds only the weak pointer, so a waiting notice does not keep the owner alive;
    // the lock keeps it alive during the call.
    kit::OneShot::after(kCloseNoticeDelayMs, kit::mainQueue(), [delegate = std::move(delegate)] {
        if (auto target = delegate.lock())
            target->activityAlertCloseClicked();
    });
}
