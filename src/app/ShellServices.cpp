// The shell's desktop services.
#include "app/ShellServices.h"

#include "kit/core/WebAddress.h"
#include "util/Tools.h"

#include <QDebug>
#include <QUrl>

namespace ShellServices {
namespace {

// Hands the shell's requests to the desktop through Tools, with a replaceable hook in front of
// links, toasts and alerts. A hook is looked up at the moment of the call, so setHooks takes
// effect from the next one.
Hooks& hooks() {
    static Hooks h;
    return h;
}

} // namespace

void setHooks(Hooks h) {
    hooks() = std::move(h);
}

bool openUrlInBrowser(const QString& text) {
    // Strict parsing does not repair malformed text as QUrl's tolerant mode does, so the check
    // below judges the address as it was given.
    const QUrl url(text, QUrl::StrictMode);
    if (!kit::isWebAddress(url)) {
        qInfo().noquote() << "velmora: not opening a non-web address outside the application:"
                          << text.left(200);
        return false;
    }
    if (hooks().openUrl)
        hooks().openUrl(url.toString());
    else
        Tools::openUrlInBrowser(url.toString());
    return true;
}

void showToast(const QString& text) {
    if (hooks().toast)
        hooks().toast(text);
    else
        Tools::showToast(text);
}

void tipMessage(const QString& message, const QString& title, const QString& sureTitle) {
    if (hooks().tip)
        hooks().tip(message, title, sureTitle);
    else
        Tools::tipMessage(message, title, sureTitle, std::nullopt, [] {}, {});
}

void openSystemSettings() {
    Tools::getoSysSetting();
}

} // namespace ShellServices
