// The record is compact JSON compared byte for byte: the same playlist always gives the same
// bytes, and JSON keeps every field apart whatever the addresses hold.
#include "download/DownloadSource.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace DownloadSource {

namespace {

QString withoutQuery(const QString& url) {
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q < 0 ? url : url.left(q);
}

QString pathIn(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kFileName);
}

} // namespace

QByteArray describe(const QString& playlistUrl, const std::vector<M3U8SegmentModel>& segments,
                    const std::vector<M3U8Key>& keys, const std::vector<M3U8Map>& maps) {
    QJsonArray keyList;
    for (const M3U8Key& key : keys)
        keyList.append(QJsonArray{key.method, key.iv, key.otherAttributes, withoutQuery(key.url)});
    QJsonArray mapList;
    for (const M3U8Map& map : maps)
        mapList.append(QJsonArray{withoutQuery(map.url), map.rangeOffset, map.rangeLength});
    QJsonArray entries;
    for (const M3U8SegmentModel& seg : segments)
        entries.append(QJsonArray{withoutQuery(seg.locationUrl), seg.duration, seg.rangeOffset,
                                  seg.rangeLength, seg.keyIndex, seg.mapIndex, seg.discontinuity});
    const QJsonObject record{{QStringLiteral("version"), 1},
                             {QStringLiteral("playlist"), withoutQuery(playlistUrl)},
                             {QStringLiteral("keys"), keyList},
                             {QStringLiteral("maps"), mapList},
                             {QStringLiteral("entries"), entries}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> stored(const QString& folder) {
    QFile file(pathIn(folder));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return std::nullopt;
    QByteArray data = file.read(kMaxBytes + 1);
    if (data.size() > kMaxBytes)
        return std::nullopt;
    return data;
}

bool forget(const QString& folder) {
    const QString path = pathIn(folder);
    return QFile::remove(path) || !QFile::exists(path);
}

} // namespace DownloadSource
