// A system volume for tests: starts at a level the test chooses, persists nothing and records
// every level it was set to.
#pragma once

#include "kit/services/SystemVolume.h"

#include <vector>

namespace kit {

class RecordingSystemVolume : public SystemVolume {
public:
    explicit RecordingSystemVolume(double initial = 0.5) : SystemVolume(initial) {}
    void setVolume(double volume) override {
        {
            std::lock_guard lock(m_setsMutex);
            sets.push_back(volume);
        }
        SystemVolume::setVolume(volume);
    }
    std::vector<double> sets; // as asked, before clamping

private:
    std::mutex m_setsMutex;
};

} // namespace kit
