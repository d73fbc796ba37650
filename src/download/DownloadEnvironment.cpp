// Default environment: persisted settings for the controller's values, the log for the screens.
#include "download/DownloadEnvironment.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Settings.h"

#include <QDebug>

#include <atomic>

namespace {
// Null until setCurrent() installs an environment. The pointer is not owned; being atomic makes
// swapping it safe across threads, but does not keep the object behind it alive.
std::atomic<DownloadEnvironment*> g_current{nullptr};
} // namespace

int StoredDownloadEnvironment::netType() const {
    return static_cast<int>(kit::Settings::standard().integer(QStringLiteral("APPNettype"), 1));
}

bool StoredDownloadEnvironment::allowCellurCacheMedia() const {
    // Only the exact text "1111" forbids cellular downloads, so an unset or unknown value allows
    // them.
    return kit::Settings::standard().string(QStringLiteral("allowcellularcachemedia")) !=
           QLatin1String("1111");
}

bool StoredDownloadEnvironment::isFirstCacheMedia() const {
    // Here the mark is "2222", meaning the notice was shown. The "1111" that the setter writes for
    // true counts like any other text, including none.
    return kit::Settings::standard().string(QStringLiteral("isFirstCacheMedia")) !=
           QLatin1String("2222");
}

void StoredDownloadEnvironment::setIsFirstCacheMedia(bool first) {
    kit::Settings::standard().setValue(QStringLiteral("isFirstCacheMedia"),
                                       first ? QStringLiteral("1111") : QStringLiteral("2222"));
}

QString StoredDownloadEnvironment::localSeverPath() const {
    return QStringLiteral("127.0.0.1");
}

QString StoredDownloadEnvironment::nowSecret() const {
    const QString key = kit::Settings::standard().string(QStringLiteral("nowsceretplay"));
    // The key is appended verbatim to media URLs, so a stored word "null" must become an empty
    // string or it would end up in the address.
    return key == QLatin1String("null") ? QString() : key;
}

QString StoredDownloadEnvironment::playRef() const {
    return {};
}

void StoredDownloadEnvironment::showToast(const QString& text) {
    qInfo().noquote() << "toast:" << text;
}

void StoredDownloadEnvironment::tipMessage(const QString& message, const QString&, const QString&,
                                           const QString&, std::function<void()>,
                                           std::function<void()> cancel) {
    // Without screens the alert is answered with its cancel-style button.
    qInfo().noquote() << "alert:" << message;
    // `sure` is never called here, so a caller must be able to finish through `cancel` alone.
    if (cancel)
        kit::onMain(std::move(cancel));
}

void StoredDownloadEnvironment::presentSettings() {}

void StoredDownloadEnvironment::showLimitCacheNotice(const QString& text) {
    qInfo().noquote() << "notice:" << text;
}

void StoredDownloadEnvironment::requestLimitCacheTime(std::function<void(const QJsonObject&)>,
                                                      std::function<void()> failed) {
    // No request is sent and the success callback is dropped; the caller takes its transport-error
    // path.
    if (failed)
        kit::onMain(std::move(failed));
}

DownloadEnvironment& DownloadEnvironment::current() {
    // Built on the first call and kept until the process exits, so the returned reference does not
    // dangle.
    static StoredDownloadEnvironment fallback;
    DownloadEnvironment* env = g_current.load();
    return env ? *env : fallback;
}

// Passing null brings the fallback back. The caller keeps the object alive while it is installed
// and while references obtained from current() are in use.
void DownloadEnvironment::setCurrent(DownloadEnvironment* environment) {
    g_current = environment;
}
