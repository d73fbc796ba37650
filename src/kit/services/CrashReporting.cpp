// The crash-reporting interface and its local implementation.
#include "kit/services/CrashReporting.h"

#include "kit/services/ServiceSlot.h"

#include <QLoggingCategory>

namespace kit {

// Binds the crash-reporting interface to its service slot; the local class just remembers that it
// was configured and logs it.
Q_LOGGING_CATEGORY(lcCrash, "velmora.crash")

using CrashSlot = ServiceSlot<CrashReporting, LocalCrashReporting>;

CrashReporting& CrashReporting::shared() {
    return CrashSlot::shared();
}
void CrashReporting::install(std::shared_ptr<CrashReporting> service) {
    CrashSlot::install(std::move(service));
}

// The flag is set and never cleared, so a repeated call only logs again.
void LocalCrashReporting::configure() {
    m_configured = true;
    qCDebug(lcCrash) << "crash reporting configured";
}

} // namespace kit
