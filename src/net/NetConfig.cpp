// Settings-backed configuration of the API client.
#include "net/NetConfig.h"

#include "kit/core/Settings.h"

#include <mutex>

namespace {

std::mutex g_mutex;
QString g_fallbackOverride;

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
    const QString stored =
        kit::Settings::standard().string(QString::fromLatin1(kBackupHostFileKey));
    if (!stored.isEmpty())
        return stored;
    return fallbackHost() + QString::fromLatin1(kBackupHostFilePath);
}

void NetConfig::setFallbackHostOverride(const QString& baseUrl) {
    std::lock_guard lock(g_mutex);
    g_fallbackOverride = baseUrl;
}
