// Opening a URL outside the application (the system browser) and the application's page in the
// system settings. Only http and https URLs are ever handed to the system; every other scheme
// is refused, whatever the caller passes.
#pragma once

#include <QUrl>

#include <functional>
#include <memory>

namespace kit {

class UrlOpener {
public:
    using Completion = std::function<void(bool success)>;
    virtual ~UrlOpener() = default;

    static UrlOpener& shared();
    static void install(std::shared_ptr<UrlOpener> service);

    // The address of the application's page in the system settings.
    static QUrl settingsUrl() { return QUrl(QStringLiteral("app-settings:")); }
    // True for an http or https URL with a host.
    static bool isWebUrl(const QUrl& url);

    virtual bool canOpenURL(const QUrl& url) const = 0;
    // Opens the URL; `completion` runs on the main thread with the system's answer.
    virtual void openURL(const QUrl& url, Completion completion) = 0;
};

// Web URLs go to the desktop's browser. This platform has no per-application settings page, so
// the settings URL cannot be opened.
class LocalUrlOpener : public UrlOpener {
public:
    bool canOpenURL(const QUrl& url) const override;
    void openURL(const QUrl& url, Completion completion) override;
};

} // namespace kit
