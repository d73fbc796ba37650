// ActivityAlertDeleage: what an activity pop-up tells its owner. A pop-up reports its removal
// 0.2 s late (notifyActivityAlertClosed) so that the next pop-up of a run does not appear in the
// same instant the previous one leaves.
#pragma once

#include <memory>

class ActivityAlertDeleage {
public:
    virtual ~ActivityAlertDeleage() = default;
    virtual void activityAlertCloseClicked() {}
};

// Sends activityAlertCloseClicked to `delegate` 0.2 s from now (kit clock, main queue); nothing
// is sent when the delegate is gone by then.
void notifyActivityAlertClosed(std::weak_ptr<ActivityAlertDeleage> delegate);
