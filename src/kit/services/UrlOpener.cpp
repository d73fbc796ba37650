// The URL opener interface and its desktop implementation.
#include "kit/services/UrlOpener.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/WebAddress.h"
#include "kit/services/ServiceSlot.h"

#include <QDesktopServices>

namespace kit {

using UrlOpenerSlot = ServiceSlot<UrlOpener, LocalUrlOpener>;

// Gives access to the installed opener and implements the desktop one, which applies the same
// web-address check in openURL() as in canOpenURL().
UrlOpener& UrlOpener::shared() {
    return UrlOpenerSlot::shared();
}
void UrlOpener::install(std::shared_ptr<UrlOpener> service) {
    UrlOpenerSlot::install(std::move(service));
}

bool UrlOpener::isWebUrl(const QUrl& url) {
    return kit::isWebAddress(url);
}

bool LocalUrlOpener::canOpenURL(const QUrl& url) const {
    return isWebUrl(url);
}

void LocalUrlOpener::openURL(const QUrl& url, Completion completion) {
    // The short circuit keeps a refused URL from reaching the desktop; its completion still runs,
    // with false.
    const bool opened = isWebUrl(url) && QDesktopServices::openUrl(url);
    if (completion)
        onMain([completion, opened] { completion(opened); });
}

} // namespace kit
