// Extensions of text.
#include "util/NSString.h"

#include <QRegularExpression>

namespace NSString {

QString urlPattern() {
    return QStringLiteral(
        R"(\bhttps?://[a-zA-Z0-9\-.]+(?::(\d+))?(?:(?:/[a-zA-Z0-9\-._?,'+\&%$=~*!():@\\]*)+)?)");
}

bool isUrl(const std::optional<QString>& text) {
    if (!text)
        return false;
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(urlPattern()));
    const QString tested = text->size() > 4 && text->startsWith(QLatin1String("www."))
                               ? QStringLiteral("http://%1").arg(*text)
                               : *text;
    return pattern.match(tested).hasMatch();
}

} // namespace NSString
