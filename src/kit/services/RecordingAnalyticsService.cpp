// The recording analytics service. Starts may come from the attribution service's thread.
#include "kit/services/RecordingAnalyticsService.h"

namespace kit {

// Writes each call as a short text into one ordered log, and keeps the channels of the starts in a
// second list as well. One mutex guards both lists, so a start on another thread adds its two
// entries together: channel "a" gives "a" in the channels and "start:a" in the log. The
// application key is dropped.
void RecordingAnalyticsService::start(const QString&, const QString& channel) {
    std::lock_guard lock(m_mutex);
    m_channels << channel;
    m_log << QStringLiteral("start:") + channel;
}

void RecordingAnalyticsService::setLogEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_log << (enabled ? QStringLiteral("log:1") : QStringLiteral("log:0"));
}

void RecordingAnalyticsService::beginLogPageView(const QString& pageName) {
    std::lock_guard lock(m_mutex);
    m_log << QStringLiteral("begin:") + pageName;
}

void RecordingAnalyticsService::endLogPageView(const QString& pageName) {
    std::lock_guard lock(m_mutex);
    m_log << QStringLiteral("end:") + pageName;
}

// Only the id is recorded; the attributes are ignored.
void RecordingAnalyticsService::event(const QString& eventId, const QJsonObject&) {
    std::lock_guard lock(m_mutex);
    m_log << QStringLiteral("event:") + eventId;
}

QStringList RecordingAnalyticsService::channels() const {
    std::lock_guard lock(m_mutex);
    return m_channels;
}

// Returns a copy taken under the lock, so later calls do not change it.
QStringList RecordingAnalyticsService::log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

} // namespace kit
