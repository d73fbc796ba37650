// Whether an address is a web one: absolute http or https with a host. Everything that fetches,
// opens, casts or plays an address from outside asks this one rule, so no copy drifts (a bare
// "http" prefix let "httpx:" through; another copy forgot the host).
#pragma once

#include <QString>
#include <QUrl>

namespace kit {

inline bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

inline bool isWebAddress(const QString& text) {
    return isWebAddress(QUrl(text));
}

} // namespace kit
