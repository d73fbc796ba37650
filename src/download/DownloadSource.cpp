// The record is compact JSON compared byte for byte: the same playlist always gives the same
// bytes, and JSON keeps every field apart whatever the addresses hold.
#include "download/DownloadSource.h"

#include "kit/core/StoredFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace DownloadSource {

namespace {

QString withoutQuery(const QString& url) {
    const qsizetype q = url.indexOf(QLatin1Char('?'));
    return q < 0 ? url : url.left(q);
}

// What names the file at `uri` from one run to the next: `relative` for a relative address, the
// path alone of an absolute one. A service that balances its load answers from one edge or
// another and writes that edge's own host into its playlist; the same path there is the same
// file.
QString fileName(const QString& uri, const QString& relative) {
    const QUrl url(uri, QUrl::TolerantMode);
    return url.host().isEmpty() ? relative : url.path(QUrl::FullyEncoded);
}

QString pathIn(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kFileName);
}

} // namespace

QByteArray describe(const QString& askedUrl, const std::vector<M3U8SegmentModel>& segments,
                    const std::vector<M3U8Key>& keys, const std::vector<M3U8Map>& maps) {
    // A relative key or section is placed at the address asked, an absolute one named by its
    // path: where a redirect answered from this time says nothing about what they are (their
    // bytes are compared too).
    const QUrl asked(askedUrl);
    const auto address = [&](const QString& uri) {
        return uri.isEmpty() ? QString()
                             : fileName(uri, withoutQuery(M3U8Playlist::resolve(asked, uri)));
    };
    QJsonArray keyList;
    for (const M3U8Key& key : keys)
        keyList.append(QJsonArray{key.method, key.iv, key.otherAttributes, address(key.uri)});
    QJsonArray mapList;
    for (const M3U8Map& map : maps)
        mapList.append(QJsonArray{address(map.uri), map.rangeOffset, map.rangeLength});
    QJsonArray entries;
    for (const M3U8SegmentModel& seg : segments)
        entries.append(QJsonArray{fileName(seg.locationUrl, withoutQuery(seg.locationUrl)),
                                  seg.duration, seg.rangeOffset, seg.rangeLength, seg.keyIndex,
                                  seg.mapIndex, seg.discontinuity});
    const QJsonObject record{{QStringLiteral("version"), 1},
                             {QStringLiteral("playlist"), withoutQuery(askedUrl)},
                             {QStringLiteral("keys"), keyList},
                             {QStringLiteral("maps"), mapList},
                             {QStringLiteral("entries"), entries}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> stored(const QString& folder) {
    kit::StoredFile file = read(folder);
    if (file.status != kit::StoredFile::Status::Read)
        return std::nullopt;
    return std::move(file.bytes);
}

kit::StoredFile read(const QString& folder) {
    return kit::readStoredFile(pathIn(folder), kMaxBytes);
}

bool forget(const QString& folder) {
    const QString path = pathIn(folder);
    return QFile::remove(path) || !QFile::exists(path);
}

} // namespace DownloadSource
