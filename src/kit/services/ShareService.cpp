// The social-share service and its local implementation.
#include "kit/services/ShareService.h"

#include "kit/services/ServiceSlot.h"

#include <QLoggingCategory>

namespace kit {

// Sends the static accessors to a shared slot, which builds the local service on first use, and
// implements that service. Its setup() stores the argument under a mutex, and share() reports
// failure without consulting it.
Q_LOGGING_CATEGORY(lcShare, "velmora.share")

using ShareSlot = ServiceSlot<ShareService, LocalShareService>;

ShareService& ShareService::shared() {
    return ShareSlot::shared();
}
void ShareService::install(std::shared_ptr<ShareService> service) {
    ShareSlot::install(std::move(service));
}

void LocalShareService::setup(const ShareSetup& setup) {
    qCDebug(lcShare) << "set up for WeChat application" << setup.weChatAppId
                     << (setup.production ? "(production)" : "(test)");
    std::lock_guard lock(m_mutex);
    m_setup = setup;
}

ShareSetup LocalShareService::currentSetup() const {
    // The copy is made under the lock, so a setup() on another thread cannot change it halfway.
    std::lock_guard lock(m_mutex);
    return m_setup;
}

void LocalShareService::share(const ShareMessage& message, Completion completion) {
    qCDebug(lcShare) << "no share platform on this system; platform" << message.platform;
    // Calling an empty std::function would throw.
    if (completion)
        completion(static_cast<int>(ShareState::Fail),
                   QStringLiteral("no share platform is available on this system"));
}

} // namespace kit
