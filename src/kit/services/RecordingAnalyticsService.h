// An analytics service for tests: records starts, page views and events in order.
#pragma once

#include "kit/services/AnalyticsService.h"

#include <QStringList>

#include <mutex>
#include <vector>

namespace kit {

class RecordingAnalyticsService : public AnalyticsService {
public:
    void start(const QString& appKey, const QString& channel) override;
    void setLogEnabled(bool enabled) override;
    void beginLogPageView(const QString& pageName) override;
    void endLogPageView(const QString& pageName) override;
    void event(const QString& eventId, const QJsonObject& attributes) override;

    QStringList channels() const;
    // "begin:Name", "end:Name", "event:id", "start:channel", "log:0|1", in call order.
    QStringList log() const;

private:
    mutable std::mutex m_mutex;
    QStringList m_channels;
    QStringList m_log;
};

} // namespace kit
