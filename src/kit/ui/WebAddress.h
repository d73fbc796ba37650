// Whether an address from outside (a reply, a page) is a web one: absolute http or https with a
// host. Pictures and pages are fetched only from such addresses, never from files or resources.
#pragma once

#include <QString>
#include <QUrl>

namespace kit::ui {

inline bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace kit::ui
