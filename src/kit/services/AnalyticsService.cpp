// The analytics interface and its console implementation.
#include "kit/services/AnalyticsService.h"

#include "kit/core/Json.h"
#include "kit/services/ServiceSlot.h"

#include <QLoggingCategory>

namespace kit {

// Routes the static accessors through one service slot typed on the interface and the console
// class, and turns each analytics call into a debug line under one logging category. The console
// class holds no state, so no call depends on an earlier one and page ends are not matched with
// begins.
Q_LOGGING_CATEGORY(lcAnalytics, "velmora.analytics")

using AnalyticsSlot = ServiceSlot<AnalyticsService, LocalAnalyticsService>;

AnalyticsService& AnalyticsService::shared() {
    return AnalyticsSlot::shared();
}
void AnalyticsService::install(std::shared_ptr<AnalyticsService> service) {
    AnalyticsSlot::install(std::move(service));
}

// The application key identifies the account at the analytics vendor: not printed.
void LocalAnalyticsService::start(const QString&, const QString& channel) {
    qCDebug(lcAnalytics) << "start, channel" << channel;
}

// Only prints the flag; the level of lcAnalytics stays as it was.
void LocalAnalyticsService::setLogEnabled(bool enabled) {
    qCDebug(lcAnalytics) << "vendor logging" << enabled;
}

void LocalAnalyticsService::beginLogPageView(const QString& pageName) {
    qCDebug(lcAnalytics) << "page begin" << pageName;
}

void LocalAnalyticsService::endLogPageView(const QString& pageName) {
    qCDebug(lcAnalytics) << "page end" << pageName;
}

// qCDebug skips its operands while the category's debug level is off, so the attributes are
// serialised only when the line is printed.
void LocalAnalyticsService::event(const QString& eventId, const QJsonObject& attributes) {
    qCDebug(lcAnalytics) << "event" << eventId << json::compact(attributes);
}

} // namespace kit
