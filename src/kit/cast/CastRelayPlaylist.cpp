// The casting relay's playlist rewriting: every address in an HLS playlist resolved against the
// playlist's own and replaced by the relay's path for it.
#include "kit/cast/CastRelay.h"

#include <QRegularExpression>

namespace kit {

QByteArray CastRelay::rewritePlaylist(const QByteArray& text, const QUrl& base,
                                      const std::function<QString(const QUrl&)>& mapUrl) {
    static const QRegularExpression attribute(QStringLiteral("URI=\"([^\"]*)\""));
    const QString all = QString::fromUtf8(text);
    QString out;
    out.reserve(all.size() + 256);
    for (QString line : all.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            out += line;
        } else if (trimmed.startsWith(QLatin1Char('#'))) {
            QString rewritten;
            qsizetype from = 0;
            auto it = attribute.globalMatch(line);
            while (it.hasNext()) {
                const auto m = it.next();
                rewritten += line.mid(from, m.capturedStart(1) - from);
                rewritten += mapUrl(base.resolved(QUrl(m.captured(1))));
                from = m.capturedEnd(1);
            }
            rewritten += line.mid(from);
            out += rewritten;
        } else {
            out += mapUrl(base.resolved(QUrl(trimmed)));
        }
        out += QLatin1Char('\n');
    }
    if (out.endsWith(QStringLiteral("\n\n")) && !all.endsWith(QStringLiteral("\n\n")))
        out.chop(1);
    return out.toUtf8();
}

} // namespace kit
