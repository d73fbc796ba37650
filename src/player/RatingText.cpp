// RatingText: see RatingText.h.
#include "player/RatingText.h"

#include <QRegularExpression>

namespace RatingText {

// Matches a number at the start of the text and converts it: " 12.5/10" gives 12.5. No match, or a
// failed conversion, gives 0.
double leadingNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?))"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const double value = match.captured(1).toDouble(&ok);
    return ok ? value : 0;
}

} // namespace RatingText
