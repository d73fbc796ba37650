// A crash-reporting service for tests.
#pragma once

#include "kit/services/CrashReporting.h"

namespace kit {

// For tests: counts the configurations.
class RecordingCrashReporting : public CrashReporting {
public:
    void configure() override { ++configureCount; }
    bool isConfigured() const override { return configureCount > 0; }
    int configureCount = 0;
};

} // namespace kit
