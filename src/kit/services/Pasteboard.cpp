// The pasteboard interface and the desktop clipboard behind it.
#include "kit/services/Pasteboard.h"

#include "kit/services/ServiceSlot.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kit {

using PasteboardSlot = ServiceSlot<Pasteboard, DesktopPasteboard>;

// Binds the pasteboard interface to its service slot and forwards reads and writes to the
// application's clipboard, keeping no copy. The desktop calls need a live QGuiApplication.
Pasteboard& Pasteboard::general() {
    return PasteboardSlot::shared();
}
void Pasteboard::install(std::shared_ptr<Pasteboard> service) {
    PasteboardSlot::install(std::move(service));
}

// Gives an empty string when the clipboard holds no text.
QString DesktopPasteboard::string() const {
    return QGuiApplication::clipboard()->text();
}

void DesktopPasteboard::setString(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

} // namespace kit
