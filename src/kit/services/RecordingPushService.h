// A push service for tests: records every call and lets the test deliver the notices.
#pragma once

#include "kit/services/PushService.h"

#include <QStringList>

#include <utility>

namespace kit {

class RecordingPushService : public PushService {
public:
    void setup(const Setup& setup) override;
    void requestAuthorization(std::function<void(bool granted)> done) override;
    void registerForRemoteNotifications(
        std::function<void(const QByteArray& token, const QString& error)> done) override;
    void registerDeviceToken(const QByteArray& token) override;
    void getNotificationSettings(std::function<void(Authorization)> done) override {
        calls << "getNotificationSettings";
        pendingSettings = std::move(done);
    }
    // The test answers the last settings query with answerSettings (on any thread).
    void answerSettings(Authorization answer) {
        if (auto done = std::exchange(pendingSettings, {}))
            done(answer);
    }
    std::function<void(Authorization)> pendingSettings;

    void simulateCustomMessage(const QJsonObject& userInfo) { deliverCustomMessage(userInfo); }
    void simulateNotificationOpened(const QJsonObject& userInfo) {
        deliverNotificationOpened(userInfo);
    }

    // The answer requestAuthorization() gives, at once on the calling thread.
    bool grantAuthorization = true;
    QByteArray tokenToDeliver = "recorded-device-token";

    std::vector<Setup> setups;
    QStringList calls; // "setup", "requestAuthorization", "registerForRemote", "deviceToken"
    std::vector<QByteArray> deviceTokens;
};

} // namespace kit
