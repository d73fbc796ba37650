// The push-service interface and its local implementation.
#include "kit/services/PushService.h"

#include "kit/core/DispatchQueue.h"
#include "kit/services/ServiceSlot.h"

#include <QLoggingCategory>

namespace kit {

// Binds the push interface to its service slot, keeps the two payload handlers in the base class
// for any implementation to use, and supplies a local service that refuses everything. The setters
// and the deliver methods share one mutex. The local service answers its three requests later,
// through the main queue, and calls neither deliver method.
Q_LOGGING_CATEGORY(lcPush, "velmora.push")

using PushSlot = ServiceSlot<PushService, LocalPushService>;

PushService& PushService::shared() {
    return PushSlot::shared();
}
void PushService::install(std::shared_ptr<PushService> service) {
    PushSlot::install(std::move(service));
}

void PushService::setCustomMessageHandler(PayloadHandler handler) {
    std::lock_guard lock(m_mutex);
    m_customMessage = std::move(handler);
}

void PushService::setNotificationOpenedHandler(PayloadHandler handler) {
    std::lock_guard lock(m_mutex);
    m_opened = std::move(handler);
}

// Copies the handler under the lock and calls it after the lock is released. The mutex is not
// recursive, so a handler that set a new handler would otherwise deadlock. A handler replaced
// during a delivery still finishes that one.
void PushService::deliverCustomMessage(const QJsonObject& userInfo) {
    PayloadHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_customMessage;
    }
    if (handler)
        handler(userInfo);
}

// Follows the same copy-then-call order as deliverCustomMessage, for the same reason.
void PushService::deliverNotificationOpened(const QJsonObject& userInfo) {
    PayloadHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_opened;
    }
    if (handler)
        handler(userInfo);
}

void LocalPushService::setup(const Setup& setup) {
    qCDebug(lcPush) << "push set-up, channel" << setup.channel << "production" << setup.production;
}

void LocalPushService::requestAuthorization(std::function<void(bool granted)> done) {
    if (done)
        mainQueue().async([done = std::move(done)] { done(false); });
}

void LocalPushService::getNotificationSettings(std::function<void(Authorization)> done) {
    if (done)
        mainQueue().async([done = std::move(done)] { done(Authorization::Denied); });
}

// The empty token comes with an error text, so the callback can tell refusal from success.
void LocalPushService::registerForRemoteNotifications(
    std::function<void(const QByteArray& token, const QString& error)> done) {
    if (done)
        mainQueue().async([done = std::move(done)] {
            done(QByteArray(), QStringLiteral("remote notifications are not available"));
        });
}

void LocalPushService::registerDeviceToken(const QByteArray&) {
    // The token is a credential of the push servers: never printed.
    qCDebug(lcPush) << "push device token received";
}

} // namespace kit
