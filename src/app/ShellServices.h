// What the shell asks of the desktop: opening a URL in the browser (http and https only),
// toasts, alerts with one button and the system settings. Tests replace the hooks to see the
// calls; the defaults use the desktop (and the request feedback for toasts).
#pragma once

#include <QString>

#include <functional>

namespace ShellServices {

// Opens `url` outside the application when its scheme is http or https; anything else is
// refused with a console message. Returns whether it was handed on.
bool openUrlInBrowser(const QString& url);
void showToast(const QString& text);
// An alert with a message, a title and one button whose action does nothing.
void tipMessage(const QString& message, const QString& title, const QString& sureTitle);
void openSystemSettings();

struct Hooks {
    std::function<void(const QString& url)> openUrl;
    std::function<void(const QString& text)> toast;
    std::function<void(const QString& message, const QString& title, const QString& sure)> tip;
};
// Replaces the hooks (empty members restore the defaults).
void setHooks(Hooks hooks);

} // namespace ShellServices
