// The API client's configuration: the payload cipher's key and vector, the signing texts, the
// build flavour, the fallback API host and the backup host file's address. Each is a setting
// (kit::Settings, keys below) whose default is the shipped value; the fallback host can also be
// overridden for the process at start (the program's --backend URL), which takes precedence.
#pragma once

#include <QString>

class NetConfig {
public:
    static constexpr const char* kDefaultPayloadKey = "Hb7RkT2wXe9LmC4j";
    static constexpr const char* kDefaultPayloadIv = "3090275514460871";
    static constexpr const char* kDefaultPlayKeySignText = "Vm7QpK2xLs";   // "t"/"s" request
    static constexpr const char* kDefaultPlayDataSignText = "Rt4NwZ8yHc";  // play data request
    static constexpr const char* kDefaultMediaSignText = "Wz3LmQ8vTn5KpX"; // signed media query
    static constexpr const char* kDefaultFallbackHost = "http://127.0.0.1:8360";
    static constexpr const char* kBackupHostFilePath = "/hub/hosts.txt";
    static constexpr const char* kDefaultBuildFlavour = "test1";

    static constexpr const char* kPayloadKeyKey = "net.payloadKey";
    static constexpr const char* kPayloadIvKey = "net.payloadIv";
    static constexpr const char* kPlayKeySignTextKey = "net.playKeySignText";
    static constexpr const char* kPlayDataSignTextKey = "net.playDataSignText";
    static constexpr const char* kMediaSignTextKey = "net.mediaSignText";
    static constexpr const char* kFallbackHostKey = "net.fallbackHost";
    static constexpr const char* kBackupHostFileKey = "net.backupHostFile";
    static constexpr const char* kBuildFlavourKey = "net.buildFlavour";

    static QString payloadKey();
    static QString payloadIv();
    static QString playKeySignText();
    static QString playDataSignText();
    static QString mediaSignText();
    static QString buildFlavour();
    // "app_id" for the build flavour, empty when the flavour sends none.
    static QString appId();

    static QString fallbackHost();
    // The backup host file's address: the setting when stored, else the fallback host's
    // "/hub/hosts.txt" (the local backend serves it there).
    static QString backupHostFile();
    // Overrides the fallback host for this process (empty text restores the setting).
    static void setFallbackHostOverride(const QString& baseUrl);
    // The backend named on the command line: the fallback host for this process, and the only
    // entry of the stored host list, so that a list saved by an earlier run against another
    // backend (another port) is not used; the backup host file is read from it too.
    static void useBackendForThisRun(const QString& baseUrl);

    // The application's version texts sent with requests.
    static QString versionsCode() { return QStringLiteral("122"); }
    static QString versionName() { return QStringLiteral("1.3.9"); }
    static QString appName() { return QStringLiteral("Velmora影视"); }
};
