// The rating rule of the play screen's header and details: a rating text counts as "no rating"
// when its number reads as 0 the way a lenient float reading does: leading blanks, then the
// longest number at the start ("8.5分" reads 8.5), and an empty or non-numeric text reads 0.
#pragma once

#include <QString>

namespace RatingText {

double leadingNumber(const QString& text);

inline bool readsAsZero(const QString& text) {
    return leadingNumber(text) == 0;
}

} // namespace RatingText
