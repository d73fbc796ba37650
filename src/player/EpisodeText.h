// The text an episode chip shows: its title with every line break removed, written the way a
// formatted missing title reads ("(null)").
#pragma once

#include <QString>

namespace EpisodeText {

inline QString formatted(const QString& text) {
    return text.isNull() ? QStringLiteral("(null)") : text;
}

inline QString chipText(const QString& title) {
    return formatted(title.isNull() ? title : QString(title).remove(QLatin1Char('\n')));
}

} // namespace EpisodeText
