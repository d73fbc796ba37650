// The casting relay's playlist rewriting: every address in an HLS playlist resolved against the
// playlist's own and replaced by the relay's path for it.
#include "kit/cast/CastRelay.h"

#include <QRegularExpression>

namespace kit {

QByteArray CastRelay::rewritePlaylist(const QByteArray& text, const QUrl& base,
                                      const std::function<QString(const QUrl&)>& mapUrl,
                                      const std::function<bool()>& stopped) {
    static const QRegularExpression attribute(QStringLiteral("URI=\"([^\"]*)\""));
    const QString all = QString::fromUtf8(text);
    QString out;
    // Relay paths are often longer than the addresses they replace.
    out.reserve(all.size() * 2 + 256);
    for (QStringView line : QStringView(all).split(QLatin1Char('\n'))) {
        if (stopped && stopped())
            return {};
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            out += line;
        } else if (trimmed.startsWith(QLatin1Char('#'))) {
            if (!line.contains(QLatin1String("URI=\""))) {
                out += line; // most tags name no address
            } else {
                const QString tag = line.toString();
                qsizetype from = 0;
                auto it = attribute.globalMatch(tag);
                while (it.hasNext()) {
                    const auto m = it.next();
                    out += QStringView(tag).mid(from, m.capturedStart(1) - from);
                    out += mapUrl(base.resolved(QUrl(m.captured(1))));
                    from = m.capturedEnd(1);
                }
                out += QStringView(tag).mid(from);
            }
        } else {
            out += mapUrl(base.resolved(QUrl(trimmed.toString())));
        }
        out += QLatin1Char('\n');
    }
    if (out.endsWith(QStringLiteral("\n\n")) && !all.endsWith(QStringLiteral("\n\n")))
        out.chop(1);
    return out.toUtf8();
}

} // namespace kit
