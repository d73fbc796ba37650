// The analytics service: start with an application key and a channel, page begin and end by
// screen name, and events. The local implementation writes them to the console at debug level
// (category "velmora.analytics"); nothing leaves the machine.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

namespace kit {

class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;

    static AnalyticsService& shared();
    static void install(std::shared_ptr<AnalyticsService> service);

    virtual void start(const QString& appKey, const QString& channel) = 0;
    virtual void setLogEnabled(bool enabled) = 0;
    virtual void beginLogPageView(const QString& pageName) = 0;
    virtual void endLogPageView(const QString& pageName) = 0;
    virtual void event(const QString& eventId, const QJsonObject& attributes = {}) = 0;
};

class LocalAnalyticsService : public AnalyticsService {
public:
    void start(const QString& appKey, const QString& channel) override;
    void setLogEnabled(bool enabled) override;
    void beginLogPageView(const QString& pageName) override;
    void endLogPageView(const QString& pageName) override;
    void event(const QString& eventId, const QJsonObject& attributes) override;
};

} // namespace kit
