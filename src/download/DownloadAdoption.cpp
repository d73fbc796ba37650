// Reading a download folder back into a task row: its task record names it, its local playlist
// (written only once every segment was stored) and the files it names say whether it is whole,
// and its source record how much of it is there.
#include "download/DownloadAdoption.h"

#include "download/DownloadPaths.h"
#include "download/DownloadSource.h"
#include "download/DownloadTaskRecord.h"
#include "download/M3U8Playlist.h"
#include "kit/core/StoredFile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace DownloadAdoption {

namespace {

// The local playlist is read no further than the largest a task writes for its bounded source.
constexpr qint64 kMaxLocalPlaylistBytes = 8 * 1024 * 1024;

bool isFileIn(const QDir& folder, const QString& name) {
    const QFileInfo info(folder.filePath(name));
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && info.isFile();
}

// True when the folder's local playlist is there, ends, and every segment, key and section it
// names is a file of the folder.
bool isWhole(const QDir& folder) {
    // Opened without blocking and only when it is a regular file: a FIFO in its place would hold
    // the start for ever.
    const QString path = folder.filePath(QStringLiteral("movie.m3u8"));
    const kit::StoredFile file = kit::readStoredFile(path, kMaxLocalPlaylistBytes);
    if (file.status == kit::StoredFile::Status::Unreadable)
        qWarning().noquote() << "downloads:" << path << "cannot be read:" << file.error;
    if (file.status != kit::StoredFile::Status::Read)
        return false;
    // Read as the local web server serves it; only the names it holds are used.
    const ParsedM3U8 parsed = M3U8Playlist::parse(QString::fromUtf8(file.bytes),
                                                  QUrl(QStringLiteral("http://127.0.0.1/copy/")));
    if (parsed.isMaster || parsed.segments.empty() || !parsed.hasEndList)
        return false;
    const auto named = [&](const QString& uri) { return isFileIn(folder, uri); };
    return std::all_of(parsed.segments.begin(), parsed.segments.end(),
                       [&](const M3U8SegmentModel& s) { return named(s.locationUrl); }) &&
           std::all_of(parsed.keys.begin(), parsed.keys.end(),
                       [&](const M3U8Key& k) { return k.uri.isEmpty() || named(k.uri); }) &&
           std::all_of(parsed.maps.begin(), parsed.maps.end(),
                       [&](const M3U8Map& m) { return named(m.uri); });
}

// The share of the source's entries stored (0 when the source record cannot be read).
double storedShare(const QDir& folder) {
    const auto record = DownloadSource::stored(folder.absolutePath());
    if (!record)
        return 0;
    const auto entries =
        QJsonDocument::fromJson(*record).object().value(QStringLiteral("entries")).toArray().size();
    if (entries == 0)
        return 0;
    const auto stored = folder.entryList({QStringLiteral("id*.ts")}, QDir::Files).size();
    return std::min(1.0, double(stored) / double(entries));
}

} // namespace

std::vector<store::CacheMediaRow> rowsOfUnlisted(const std::set<QString>& kept,
                                                 const QString& host) {
    std::vector<store::CacheMediaRow> rows;
    const QDir downloads(DownloadPaths::root());
    for (const QFileInfo& info :
         downloads.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.isSymLink() || kept.count(info.fileName()) != 0)
            continue;
        const QDir folder(info.absoluteFilePath());
        std::optional<store::CacheMediaRow> row = DownloadTaskRecord::read(folder.absolutePath());
        // A record of another folder (one renamed by hand) would send deletion and playback to
        // that folder's name.
        if (!row || DownloadPaths::folderName(row->vod_title) != info.fileName()) {
            qWarning().noquote() << "downloads:" << info.fileName()
                                 << "is left as it is: no download task record can be read in it";
            continue;
        }
        if (isWhole(folder)) {
            row->isok = true;
            row->taskStatus = 5;
            row->progress = 100;
            row->localPlayUrl = DownloadPaths::localPlayUrl(host, row->vod_title);
            row->fileSize =
                double(DownloadPaths::sizeAtPath(folder.absolutePath())) / 1024.0 / 1024.0;
        } else {
            row->isok = false;
            row->taskStatus = 0; // paused: the user resumes it
            row->progress = storedShare(folder);
            row->localPlayUrl = QStringLiteral("default");
        }
        qInfo().noquote() << "downloads: listing" << info.fileName() << "again from its folder"
                          << (row->isok ? "(finished)" : "(to resume)");
        rows.push_back(*row);
    }
    return rows;
}

} // namespace DownloadAdoption
