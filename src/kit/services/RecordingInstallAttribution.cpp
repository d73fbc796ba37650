// The recording install-attribution service.
#include "kit/services/RecordingInstallAttribution.h"

namespace kit {

// Counts each request, even one without a callback, then answers now or stores the callback until
// deliverPending.
void RecordingInstallAttribution::getInstallParams(std::function<void(const InstallParams&)> done) {
    ++paramRequests;
    if (!done)
        return;
    if (deferred)
        m_pending.push_back(std::move(done));
    else
        done(params);
}

void RecordingInstallAttribution::deliverPending() {
    // Takes the list out before the loop, so a callback that makes another deferred request adds
    // to a fresh list, answered at the next delivery.
    auto pending = std::move(m_pending);
    m_pending.clear();
    for (auto& done : pending)
        done(params);
}

bool RecordingInstallAttribution::handleUrl(const QUrl& url) {
    handledUrls.push_back(url);
    return claimLinks;
}

bool RecordingInstallAttribution::continueUserActivity(const QUrl& webpageUrl) {
    handledUrls.push_back(webpageUrl);
    return claimLinks;
}

} // namespace kit
