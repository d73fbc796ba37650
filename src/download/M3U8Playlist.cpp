// Playlist parsing by lines and tags rather than by text search, so that CRLF line ends, query
// strings, absolute URIs and tags between segments cannot leak into segment URLs.
#include "download/M3U8Playlist.h"

#include "kit/core/WebAddress.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

QString M3U8Playlist::resolve(const QUrl& base, const QString& uri) {
    const QUrl ref(uri, QUrl::TolerantMode);
    return base.resolved(ref).toString(QUrl::FullyEncoded);
}

namespace {

QString tagValue(const QString& line, const QString& tag) {
    return line.mid(tag.size());
}

bool isHttp(const QString& url) {
    return kit::isWebAddress(url);
}

// "n@o" or "n": length and offset (-1 when absent). False when it is not that shape.
bool parseByteRange(const QString& text, qint64* length, qint64* offset) {
    const QString t = text.trimmed();
    const int at = t.indexOf('@');
    bool okLength = false, okOffset = true;
    *length = (at < 0 ? t : t.left(at)).toLongLong(&okLength);
    *offset = at < 0 ? -1 : t.mid(at + 1).toLongLong(&okOffset);
    return okLength && okOffset && *length > 0 && (at < 0 || *offset >= 0);
}

} // namespace

void M3U8Playlist::initWithSegmentArray(std::vector<M3U8SegmentModel> segments) {
    segmentArray = std::move(segments);
    length = static_cast<qint64>(segmentArray.size());
}

std::vector<std::pair<QString, QString>> M3U8Playlist::attributes(const QString& list) {
    std::vector<std::pair<QString, QString>> out;
    int i = 0;
    const int n = list.size();
    while (i < n) {
        while (i < n && (list[i] == ',' || list[i] == ' '))
            ++i;
        const int eq = list.indexOf('=', i);
        if (eq < 0)
            break;
        const QString name = list.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        if (i < n && list[i] == '"') {
            const int close = list.indexOf('"', i + 1);
            const int end = close < 0 ? n : close;
            value = list.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            int comma = list.indexOf(',', i);
            if (comma < 0)
                comma = n;
            value = list.mid(i, comma - i).trimmed();
            i = comma;
        }
        out.emplace_back(name, value);
    }
    return out;
}

QString M3U8Map::localLine(const QString& localName) {
    return QStringLiteral("#EXT-X-MAP:URI=\"") + localName + QLatin1Char('"');
}

QString M3U8Key::localLine(const QString& localName) const {
    QString line = QStringLiteral("#EXT-X-KEY:METHOD=") + method;
    if (method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
        return line;
    line += QStringLiteral(",URI=\"") + localName + QLatin1Char('"');
    if (!iv.isEmpty())
        line += QStringLiteral(",IV=") + iv;
    if (!otherAttributes.isEmpty())
        line += QLatin1Char(',') + otherAttributes;
    return line;
}

ParsedM3U8 M3U8Playlist::parse(const QString& text, const QUrl& base) {
    ParsedM3U8 out;
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(lineEnd);

    bool inHeader = true;
    bool pendingDiscontinuity = false;
    bool haveInf = false;
    double pendingDuration = 0;
    int currentKey = -1;
    bool pendingVariant = false;
    qint64 pendingBandwidth = 0;
    int currentMap = -1;
    qint64 pendingRangeLength = -1, pendingRangeOffset = -1;
    QString lastRangeUrl;
    qint64 lastRangeEnd = 0;
    const auto refuse = [&out](const QString& why) {
        if (out.unsupported.isEmpty())
            out.unsupported = why;
    };

    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith('#')) {
            if (line.startsWith(QLatin1String("#EXTINF:"))) {
                inHeader = false;
                haveInf = true;
                const QString value = tagValue(line, QStringLiteral("#EXTINF:"));
                const int comma = value.indexOf(',');
                pendingDuration = (comma < 0 ? value : value.left(comma)).trimmed().toDouble();
            } else if (line.startsWith(QLatin1String("#EXT-X-KEY:"))) {
                M3U8Key key;
                QStringList other;
                for (auto& [name, value] :
                     attributes(tagValue(line, QStringLiteral("#EXT-X-KEY:")))) {
                    if (name == QLatin1String("METHOD"))
                        key.method = value;
                    else if (name == QLatin1String("URI"))
                        key.uri = value;
                    else if (name == QLatin1String("IV"))
                        key.iv = value;
                    else
                        other << name + QLatin1Char('=') +
                                     (value.contains(',') || name == QLatin1String("KEYFORMAT") ||
                                              name == QLatin1String("KEYFORMATVERSIONS")
                                          ? QLatin1Char('"') + value + QLatin1Char('"')
                                          : value);
                }
                key.otherAttributes = other.join(',');
                if (key.method.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0) {
                    currentKey = -1;
                    continue;
                }
                if (!key.uri.isEmpty())
                    key.url = M3U8Playlist::resolve(base, key.uri);
                // Only a key that is a plain file fetched over HTTP can be copied beside the
                // segments; a system's protected key (another KEYFORMAT, an skd: or data: URI)
                // cannot.
                QString keyFormat;
                for (auto& [name, value] :
                     attributes(tagValue(line, QStringLiteral("#EXT-X-KEY:"))))
                    if (name == QLatin1String("KEYFORMAT"))
                        keyFormat = value;
                if (key.method != QLatin1String("AES-128") &&
                    key.method != QLatin1String("SAMPLE-AES"))
                    refuse(QStringLiteral("key method ") + key.method);
                else if (!keyFormat.isEmpty() && keyFormat != QLatin1String("identity"))
                    refuse(QStringLiteral("key format ") + keyFormat);
                else if (!isHttp(key.url))
                    refuse(QStringLiteral("key not fetched over HTTP: ") + key.uri.left(40));
                // A key line repeated before every segment names one key file, not many.
                const auto same =
                    std::find_if(out.keys.begin(), out.keys.end(), [&](const M3U8Key& k) {
                        return k.method == key.method && k.url == key.url && k.iv == key.iv &&
                               k.otherAttributes == key.otherAttributes;
                    });
                if (same != out.keys.end()) {
                    currentKey = static_cast<int>(same - out.keys.begin());
                    continue;
                }
                out.keys.push_back(key);
                currentKey = static_cast<int>(out.keys.size()) - 1;
            } else if (line.startsWith(QLatin1String("#EXT-X-MAP:"))) {
                M3U8Map map;
                for (auto& [name, value] :
                     attributes(tagValue(line, QStringLiteral("#EXT-X-MAP:")))) {
                    if (name == QLatin1String("URI"))
                        map.uri = value;
                    else if (name == QLatin1String("BYTERANGE")) {
                        qint64 length = -1, offset = -1;
                        if (!parseByteRange(value, &length, &offset))
                            refuse(QStringLiteral("bad map byte range"));
                        map.rangeLength = length;
                        map.rangeOffset = std::max<qint64>(0, offset);
                    }
                }
                map.url = map.uri.isEmpty() ? QString() : M3U8Playlist::resolve(base, map.uri);
                if (!isHttp(map.url)) {
                    refuse(QStringLiteral("initialization section not fetched over HTTP"));
                    continue;
                }
                const auto same =
                    std::find_if(out.maps.begin(), out.maps.end(), [&](const M3U8Map& m) {
                        return m.url == map.url && m.rangeOffset == map.rangeOffset &&
                               m.rangeLength == map.rangeLength;
                    });
                if (same != out.maps.end()) {
                    currentMap = static_cast<int>(same - out.maps.begin());
                } else {
                    out.maps.push_back(map);
                    currentMap = static_cast<int>(out.maps.size()) - 1;
                }
            } else if (line.startsWith(QLatin1String("#EXT-X-BYTERANGE:"))) {
                if (!parseByteRange(tagValue(line, QStringLiteral("#EXT-X-BYTERANGE:")),
                                    &pendingRangeLength, &pendingRangeOffset))
                    refuse(QStringLiteral("bad byte range"));
            } else if (line.startsWith(QLatin1String("#EXT-X-PLAYLIST-TYPE:"))) {
                out.playlistType =
                    tagValue(line, QStringLiteral("#EXT-X-PLAYLIST-TYPE:")).trimmed().toUpper();
                if (inHeader)
                    out.header += line + QLatin1Char('\n');
            } else if (line == QLatin1String("#EXT-X-I-FRAMES-ONLY")) {
                refuse(QStringLiteral("an I-frame-only playlist"));
            } else if (line.startsWith(QLatin1String("#EXT-X-MEDIA:"))) {
                // A rendition of its own (audio, subtitles) that the chosen variant lacks.
                for (auto& [name, value] :
                     attributes(tagValue(line, QStringLiteral("#EXT-X-MEDIA:"))))
                    if (name == QLatin1String("URI"))
                        refuse(QStringLiteral("a separate audio or subtitle rendition"));
            } else if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:"))) {
                out.isMaster = true;
                pendingVariant = true;
                pendingBandwidth = 0;
                for (auto& [name, value] :
                     attributes(tagValue(line, QStringLiteral("#EXT-X-STREAM-INF:"))))
                    if (name == QLatin1String("BANDWIDTH"))
                        pendingBandwidth = value.toLongLong();
            } else if (line.startsWith(QLatin1String("#EXT-X-MEDIA-SEQUENCE:"))) {
                out.mediaSequence =
                    tagValue(line, QStringLiteral("#EXT-X-MEDIA-SEQUENCE:")).trimmed().toLongLong();
                if (inHeader)
                    out.header += line + QLatin1Char('\n');
            } else if (line.startsWith(QLatin1String("#EXT-X-DISCONTINUITY")) &&
                       !line.startsWith(QLatin1String("#EXT-X-DISCONTINUITY-SEQUENCE"))) {
                pendingDiscontinuity = true;
            } else if (line == QLatin1String("#EXT-X-ENDLIST")) {
                out.hasEndList = true;
            } else if (inHeader) {
                out.header += line + QLatin1Char('\n');
            }
            continue;
        }
        // A URI line.
        if (pendingVariant) {
            out.variants.push_back({line, M3U8Playlist::resolve(base, line), pendingBandwidth});
            pendingVariant = false;
        } else if (haveInf) {
            M3U8SegmentModel seg;
            seg.duration = pendingDuration;
            seg.locationUrl = line;
            seg.url = M3U8Playlist::resolve(base, line);
            seg.keyIndex = currentKey;
            seg.mapIndex = currentMap;
            seg.discontinuity = pendingDiscontinuity;
            seg.index = static_cast<qint64>(out.segments.size());
            if (!isHttp(seg.url))
                refuse(QStringLiteral("segment not fetched over HTTP: ") + line.left(40));
            if (pendingRangeLength > 0) {
                // Without an offset the range follows the previous range of the same file.
                if (pendingRangeOffset < 0 && lastRangeUrl != seg.url)
                    refuse(QStringLiteral("byte range without a start"));
                seg.rangeOffset = pendingRangeOffset >= 0 ? pendingRangeOffset : lastRangeEnd;
                seg.rangeLength = pendingRangeLength;
                lastRangeUrl = seg.url;
                lastRangeEnd = seg.rangeOffset + seg.rangeLength;
            } else {
                lastRangeUrl.clear();
            }
            out.segments.push_back(seg);
            haveInf = false;
            pendingDiscontinuity = false;
            pendingRangeLength = pendingRangeOffset = -1;
        } else if (!out.isMaster && line.contains(QLatin1String(".m3u8"))) {
            // A master playlist without stream tags still names its variants by URI.
            out.variants.push_back({line, M3U8Playlist::resolve(base, line), 0});
        }
    }
    if (!out.segments.empty())
        out.isMaster = false;
    else if (!out.variants.empty())
        out.isMaster = true;
    return out;
}

QString M3U8Playlist::localText(const QString& header,
                                const std::vector<M3U8SegmentModel>& segments,
                                const std::vector<M3U8Key>& keys,
                                const std::function<QString(int)>& keyFileName,
                                const std::vector<M3U8Map>& maps,
                                const std::function<QString(int)>& mapFileName) {
    QString text = header;
    int lastKey = -1;
    int lastMap = -1;
    for (const auto& seg : segments) {
        if (seg.discontinuity)
            text += QStringLiteral("#EXT-X-DISCONTINUITY\n");
        if (seg.mapIndex != lastMap && seg.mapIndex >= 0 &&
            seg.mapIndex < static_cast<int>(maps.size()) && mapFileName) {
            text += M3U8Map::localLine(mapFileName(seg.mapIndex)) + QLatin1Char('\n');
            lastMap = seg.mapIndex;
        }
        if (seg.keyIndex != lastKey) {
            if (seg.keyIndex >= 0 && seg.keyIndex < static_cast<int>(keys.size()))
                text += keys[seg.keyIndex].localLine(keyFileName(seg.keyIndex)) + QLatin1Char('\n');
            else
                text += QStringLiteral("#EXT-X-KEY:METHOD=NONE\n");
            lastKey = seg.keyIndex;
        }
        text += QString::asprintf("#EXTINF:%lf,\n", seg.duration);
        text += QStringLiteral("id%1.ts\n").arg(seg.index);
    }
    text += QStringLiteral("#EXT-X-ENDLIST");
    return text;
}
