// An install-attribution service for tests.
#pragma once

#include "kit/services/InstallAttribution.h"

#include <vector>

namespace kit {

// For tests: answers with `params` (at once, on the calling thread, unless `deferred`, when the
// test calls deliverPending()) and records the calls.
class RecordingInstallAttribution : public InstallAttribution {
public:
    void initialise() override { ++initialiseCount; }
    void getInstallParams(std::function<void(const InstallParams&)> done) override;
    void reportRegister() override { ++registerReports; }
    bool handleUrl(const QUrl& url) override;
    bool continueUserActivity(const QUrl& webpageUrl) override;

    void deliverPending();

    InstallParams params;
    bool deferred = false;
    bool claimLinks = false;
    int initialiseCount = 0;
    int paramRequests = 0;
    int registerReports = 0;
    std::vector<QUrl> handledUrls;

private:
    std::vector<std::function<void(const InstallParams&)>> m_pending;
};

} // namespace kit
