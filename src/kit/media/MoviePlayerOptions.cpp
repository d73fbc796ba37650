// Option set of the movie player.
#include "kit/media/MoviePlayerOptions.h"

#include "kit/core/HeaderField.h"
#include "kit/core/MediaTlsCaFile.h"

namespace kit {

// Builds a player's option set and converts its header text: headerFields() splits the "headers"
// option into name and value pairs, and headerBlock() joins such pairs into one text block.
MoviePlayerOptions MoviePlayerOptions::defaultOptions() {
    MoviePlayerOptions options;
    options.tlsCaFile = mediaTlsCaFile();
    return options;
}

void MoviePlayerOptions::setFormatOption(const QString& key, const QString& value) {
    m_format.insert(key, value);
}

void MoviePlayerOptions::setPlayerOption(const QString& key, qint64 value) {
    m_player.insert(key, value);
}

QList<QPair<QByteArray, QByteArray>> MoviePlayerOptions::headerFields() const {
    QList<QPair<QByteArray, QByteArray>> fields;
    const QByteArray text = formatOption(QStringLiteral("headers")).toUtf8();
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        // No colon gives -1 and a leading colon gives 0; neither leaves a name.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        if (name.isEmpty())
            continue;
        // Only the first colon splits, so "Host: a:80" yields "Host" and "a:80".
        fields.append({name, line.mid(colon + 1).trimmed()});
    }
    return fields;
}

QByteArray headerBlock(const QList<QPair<QByteArray, QByteArray>>& fields) {
    QByteArray block;
    for (const auto& [name, value] : fields) {
        // A refused field is left out whole; the others still go in.
        if (!isSafeHeaderField(name, value))
            continue;
        block += name + ": " + value + "\r\n";
    }
    return block;
}

} // namespace kit
