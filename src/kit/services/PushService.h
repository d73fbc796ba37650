// The push-notification service: set-up, notification permission, device-token hand-over and
// the two notices the application reacts to (an in-app custom message, a notification opened by
// the user). Linux has no remote push, so the local implementation only records the set-up.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <mutex>

namespace kit {

class PushService {
public:
    struct Setup {
        QJsonObject launchOptions;
        QString appKey;
        QString channel;
        bool production = false;
        QString advertisingIdentifier; // empty: none is passed
    };
    using PayloadHandler = std::function<void(const QJsonObject& userInfo)>;

    virtual ~PushService() = default;

    static PushService& shared();
    static void install(std::shared_ptr<PushService> service);

    virtual void setup(const Setup& setup) = 0;
    // Asks the user for badges, sounds and alerts; `done` gets the answer on any thread.
    virtual void requestAuthorization(std::function<void(bool granted)> done) = 0;
    // Registers with the push servers; the token (or the error) comes back through `done`.
    virtual void registerForRemoteNotifications(
        std::function<void(const QByteArray& token, const QString& error)> done) = 0;
    virtual void registerDeviceToken(const QByteArray& token) = 0;
    // What the user decided about notifications; `done` gets it later, on any thread.
    enum class Authorization { NotDetermined, Denied, Authorized };
    virtual void getNotificationSettings(std::function<void(Authorization)> done) = 0;

    // The in-app custom message notice; its user information carries "content".
    void setCustomMessageHandler(PayloadHandler handler);
    // A notification opened by the user; the user information is a routing payload.
    void setNotificationOpenedHandler(PayloadHandler handler);

protected:
    void deliverCustomMessage(const QJsonObject& userInfo);
    void deliverNotificationOpened(const QJsonObject& userInfo);

private:
    std::mutex m_mutex;
    PayloadHandler m_customMessage;
    PayloadHandler m_opened;
};

// No remote push on this platform: the permission is never granted, nothing is delivered.
class LocalPushService : public PushService {
public:
    void setup(const Setup& setup) override;
    void requestAuthorization(std::function<void(bool granted)> done) override;
    void registerForRemoteNotifications(
        std::function<void(const QByteArray& token, const QString& error)> done) override;
    // Notifications are never allowed here.
    void getNotificationSettings(std::function<void(Authorization)> done) override;
    void registerDeviceToken(const QByteArray& token) override;
};

} // namespace kit
