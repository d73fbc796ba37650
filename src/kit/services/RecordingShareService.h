// A share service for tests: records the messages and completes with the state and error the
// test sets.
#pragma once

#include "kit/services/ShareService.h"

#include <vector>

namespace kit {

class RecordingShareService : public ShareService {
public:
    void setup(const ShareSetup& s) override { setups.push_back(s); }
    void share(const ShareMessage& message, Completion completion) override {
        messages.push_back(message);
        if (completion)
            completion(state, error);
    }
    int state = static_cast<int>(ShareState::Success);
    QString error;
    std::vector<ShareMessage> messages;
    std::vector<ShareSetup> setups;
};

} // namespace kit
