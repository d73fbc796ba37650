// Shared pieces of the download tests: an environment whose network, permission, play key and
// referer the test sets and whose toasts and notices it reads; waiting on the real time for
// transfers; and clearing the queue, its rows and folders between tests.
#pragma once

#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <optional>

class FakeDownloadEnvironment : public DownloadEnvironment {
public:
    int net = WiFi;
    bool allowCellular = true;
    bool firstCacheMedia = false;
    QString secret;
    QString referer;
    QString host = QStringLiteral("127.0.0.1");
    // Answer of the first-download alert: true presses "去设置", false "继续缓存".
    bool alertGoesToSettings = false;
    int settingsPresented = 0;
    QStringList alerts;
    QStringList notices;
    // Window request: answered with this reply (code 200) unless `windowFails`.
    qint64 windowBegin = 0, windowEnd = 0;
    bool windowFails = false;
    // When set, the whole reply of the window request instead of the one above.
    std::optional<QJsonObject> windowReply;
    int windowRequests = 0;

    int netType() const override { return net; }
    bool allowCellurCacheMedia() const override { return allowCellular; }
    bool isFirstCacheMedia() const override { return firstCacheMedia; }
    void setIsFirstCacheMedia(bool first) override { firstCacheMedia = first; }
    QString localSeverPath() const override { return host; }
    QString nowSecret() const override { return secret; }
    QString playRef() const override { return referer; }
    void showToast(const QString& text) override {
        std::lock_guard lock(m_mutex);
        m_toasts << text;
    }
    QStringList toasts() const {
        std::lock_guard lock(m_mutex);
        return m_toasts;
    }
    void clearToasts() {
        std::lock_guard lock(m_mutex);
        m_toasts.clear();
    }
    void tipMessage(const QString& message, const QString&, const QString&, const QString&,
                    std::function<void()> sure, std::function<void()> cancel) override {
        alerts << message;
        if (alertGoesToSettings)
            sure();
        else
            cancel();
    }
    void presentSettings() override { ++settingsPresented; }
    void showLimitCacheNotice(const QString& text) override { notices << text; }
    void requestLimitCacheTime(std::function<void(const QJsonObject&)> success,
                               std::function<void()> failed) override;

private:
    mutable std::mutex m_mutex;
    QStringList m_toasts;
};

// Runs the main event loop until `done()` or `ms` of real time passed.
bool waitFor(const std::function<bool()>& done, int ms = 10000);

// Runs the start-up resume on a global queue, as the home screen does, and runs the main event
// loop until it has returned.
bool resumeAtLaunch(int ms = 10000);

// Deletes every task with its row and folder and empties the queue.
void clearDownloads();

// Installs a fake environment for a test's scope.
class ScopedDownloadEnvironment {
public:
    ScopedDownloadEnvironment() {
        DownloadEnvironment::setCurrent(&env);
        clearDownloads();
    }
    ~ScopedDownloadEnvironment() {
        clearDownloads();
        DownloadEnvironment::setCurrent(nullptr);
    }
    FakeDownloadEnvironment env;
};

// A folder (made once per test binary) holding copies of the media fixtures as "plain", "enc",
// "master" and "hundred", plus "badkey" (the encrypted title naming a key that is not there).
QString mediaRoot();
// The file's bytes.
QByteArray fileBytes(const QString& path);

// Mounts a tmpfs of `size` on `where` for the scope (a small disk that fills up); tells when it
// could not.
struct ScopedTmpfs {
    QByteArray where;
    bool mounted = false;
    ScopedTmpfs(const QString& path, const char* size, unsigned long flags = 0)
        : where(QFile::encodeName(path)) {
        const QByteArray options = QByteArray("size=") + size + ",mode=0700";
        mounted = geteuid() == 0 &&
                  mount("tmpfs", where.constData(), "tmpfs", flags, options.constData()) == 0;
    }
    ~ScopedTmpfs() {
        if (mounted)
            umount2(where.constData(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;
};

// Where a test needs root to mount its file system: skipped for an ordinary user, a failure on
// the CI machine, which runs as root.
#define NEED_TMPFS(mount)                                                                          \
    if (!(mount).mounted) {                                                                        \
        if (qEnvironmentVariableIsSet("CI"))                                                       \
            FAIL() << "a tmpfs could not be mounted (the CI machine runs tests as root)";          \
        GTEST_SKIP() << "mounting a tmpfs needs root";                                             \
    }
