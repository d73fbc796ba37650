// The install-attribution interface and its local implementation.
#include "kit/services/InstallAttribution.h"

#include "kit/core/DispatchQueue.h"
#include "kit/services/ServiceSlot.h"

#include <QLoggingCategory>

namespace kit {

// Binds the attribution interface to its service slot and supplies a local service that logs its
// calls, answers parameter requests with empty values through the main queue and claims no link.
Q_LOGGING_CATEGORY(lcAttribution, "velmora.attribution")

using AttributionSlot = ServiceSlot<InstallAttribution, LocalInstallAttribution>;

InstallAttribution& InstallAttribution::shared() {
    return AttributionSlot::shared();
}
void InstallAttribution::install(std::shared_ptr<InstallAttribution> service) {
    AttributionSlot::install(std::move(service));
}

void LocalInstallAttribution::initialise() {
    qCDebug(lcAttribution) << "attribution ready";
}

// The callback is moved into the queued task, so it outlives this call, and the task does not
// refer to the service object. An empty callback queues nothing.
void LocalInstallAttribution::getInstallParams(std::function<void(const InstallParams&)> done) {
    if (done)
        mainQueue().async([done = std::move(done)] { done(InstallParams{}); });
}

void LocalInstallAttribution::reportRegister() {
    qCDebug(lcAttribution) << "registration reported";
}

// False tells the caller that the link is still unclaimed.
bool LocalInstallAttribution::handleUrl(const QUrl&) {
    return false;
}
bool LocalInstallAttribution::continueUserActivity(const QUrl&) {
    return false;
}

} // namespace kit
