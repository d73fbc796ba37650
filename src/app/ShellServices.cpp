// The shell's desktop services.
#include "app/ShellServices.h"

#include "kit/ui/Fonts.h"
#include "net/RequestFeedback.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

namespace ShellServices {
namespace {

Hooks& hooks() {
    static Hooks h;
    return h;
}

} // namespace

void setHooks(Hooks h) { hooks() = std::move(h); }

bool openUrlInBrowser(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        qInfo().noquote() << "velmora: not opening a non-web address outside the application:"
                          << text.left(200);
        return false;
    }
    if (hooks().openUrl)
        hooks().openUrl(url.toString());
    else
        QDesktopServices::openUrl(url);
    return true;
}

void showToast(const QString& text) {
    if (hooks().toast)
        hooks().toast(text);
    else
        RequestFeedback::current().showToast(text);
}

void tipMessage(const QString& message, const QString& title, const QString& sureTitle) {
    if (hooks().tip)
        hooks().tip(message, title, sureTitle);
    else
        qInfo().noquote() << "velmora:" << title << "-" << message << "[" << sureTitle << "]";
}

void openSystemSettings() {
    // The desktop has no per-application settings page; the network settings live with the
    // desktop environment.
    qInfo() << "velmora: open the desktop's network settings to check the connection";
}

} // namespace ShellServices
