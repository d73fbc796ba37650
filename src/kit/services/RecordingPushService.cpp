// The recording push service.
#include "kit/services/RecordingPushService.h"

namespace kit {

// Each call here logs its name in calls and answers from fields a test can preset. Completions run
// before the call returns, so a test needs no event loop.
void RecordingPushService::setup(const Setup& s) {
    setups.push_back(s);
    calls << QStringLiteral("setup");
}

void RecordingPushService::requestAuthorization(std::function<void(bool granted)> done) {
    calls << QStringLiteral("requestAuthorization");
    if (done)
        done(grantAuthorization);
}

void RecordingPushService::registerForRemoteNotifications(
    std::function<void(const QByteArray& token, const QString& error)> done) {
    calls << QStringLiteral("registerForRemote");
    // The error passed is empty, so this call reports only success.
    if (done)
        done(tokenToDeliver, QString());
}

void RecordingPushService::registerDeviceToken(const QByteArray& token) {
    calls << QStringLiteral("deviceToken");
    deviceTokens.push_back(token);
}

} // namespace kit
