// Settings-backed configuration of the API client.
#include "net/NetConfig.h"

#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"

#include <QJsonArray>

#include <mutex>

namespace {

// Resolves the client's configuration from persisted settings with built-in defaults, plus one
// process-wide override of the fallback host. The plain getters ask the settings again at each
// call instead of caching a value. The override and its flag are shared state, written by the two
// setters and read by the two host getters under g_mutex. The lock is released before the settings
// are touched or another getter is called.
std::mutex g_mutex;
QString g_fallbackOverride;
bool g_backendForRun = false; // the override came from the command line

// The client's configuration, which clearing the settings keeps.
const kit::KeptSetting kKept[] = {
    kit::KeptSetting(NetConfig::kPayloadKeyKey),
    kit::KeptSetting(NetConfig::kPayloadIvKey),
    kit::KeptSetting(NetConfig::kPlayKeySignTextKey),
    kit::KeptSetting(NetConfig::kPlayDataSignTextKey),
    kit::KeptSetting(NetConfig::kMediaSignTextKey),
    kit::KeptSetting(NetConfig::kFallbackHostKey),
    kit::KeptSetting(NetConfig::kBackupHostFileKey),
    kit::KeptSetting(NetConfig::kBuildFlavourKey),
};

QString setting(const char* key, const char* def) {
    return kit::Settings::standard().string(QString::fromLatin1(key), QString::fromUtf8(def));
}

} // namespace

QString NetConfig::payloadKey() {
    return setting(kPayloadKeyKey, kDefaultPayloadKey);
}
QString NetConfig::payloadIv() {
    return setting(kPayloadIvKey, kDefaultPayloadIv);
}
QString NetConfig::playKeySignText() {
    return setting(kPlayKeySignTextKey, kDefaultPlayKeySignText);
}
QString NetConfig::playDataSignText() {
    return setting(kPlayDataSignTextKey, kDefaultPlayDataSignText);
}
QString NetConfig::mediaSignText() {
    return setting(kMediaSignTextKey, kDefaultMediaSignText);
}
QString NetConfig::buildFlavour() {
    return setting(kBuildFlavourKey, kDefaultBuildFlavour);
}

QString NetConfig::appId() {
    const QString flavour = buildFlavour();
    // Ids do not follow the flavour's digit: test1 and test4 share "1", so test5 gets "4". An
    // unlisted flavour falls through to the empty id, and the form builders then leave app_id out.
    if (flavour == QLatin1String("test1") || flavour == QLatin1String("test4"))
        return QStringLiteral("1");
    if (flavour == QLatin1String("test2"))
        return QStringLiteral("2");
    if (flavour == QLatin1String("test3"))
        return QStringLiteral("3");
    if (flavour == QLatin1String("test5"))
        return QStringLiteral("4");
    return {};
}

QString NetConfig::fallbackHost() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_fallbackOverride.isEmpty())
            return g_fallbackOverride;
    }
    return setting(kFallbackHostKey, kDefaultFallbackHost);
}

QString NetConfig::backupHostFile() {
    {
        // The mutex is not recursive and fallbackHost() takes it too, so this block has to end
        // before the call below.
        std::lock_guard lock(g_mutex);
        if (g_backendForRun)
            return g_fallbackOverride + QString::fromLatin1(kBackupHostFilePath);
    }
    const QString stored =
        kit::Settings::standard().string(QString::fromLatin1(kBackupHostFileKey));
    // A stored address wins over a host set by setFallbackHostOverride(), but not over the
    // command-line backend handled above.
    if (!stored.isEmpty())
        return stored;
    return fallbackHost() + QString::fromLatin1(kBackupHostFilePath);
}

void NetConfig::setFallbackHostOverride(const QString& baseUrl) {
    std::lock_guard lock(g_mutex);
    g_fallbackOverride = baseUrl;
    g_backendForRun = false;
}

void NetConfig::useBackendForThisRun(const QString& baseUrl) {
    {
        std::lock_guard lock(g_mutex);
        g_fallbackOverride = baseUrl;
        g_backendForRun = !baseUrl.isEmpty();
    }
    // Empty text has just cleared the override and the flag; the stored host list and preferred
    // host stay as they are.
    if (baseUrl.isEmpty())
        return;
    // The list names the backend alone until the launch's refresh asks it for its hosts; the
    // remembered preferred host is another run's too.
    auto& settings = kit::Settings::standard();
    settings.setValue(QStringLiteral("hostUrls"), QJsonArray{baseUrl});
    settings.remove(QStringLiteral("lastSuccessHostUrl"));
}
