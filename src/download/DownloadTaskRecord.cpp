// The task record as compact JSON, written atomically and compared byte for byte.
#include "download/DownloadTaskRecord.h"

#include "kit/core/AtomicFile.h"
#include "kit/core/StoredFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace DownloadTaskRecord {

namespace {

QString pathIn(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(kFileName);
}

} // namespace

// QJsonObject keeps its keys sorted, so equal fields give equal bytes whatever the order written
// here. keep() relies on that, and leaving out progress means a progress change causes no rewrite.
QByteArray describe(const store::CacheMediaRow& task) {
    const QJsonObject record{{QStringLiteral("version"), 1},
                             {QStringLiteral("title"), task.vod_title},
                             {QStringLiteral("mediaTitle"), task.vod_mediaTitle},
                             {QStringLiteral("vodId"), task.vod_id},
                             {QStringLiteral("downUrl"), task.downUrl},
                             {QStringLiteral("mediaIndex"), task.mediaIndex}};
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> stored(const QString& folder) {
    kit::StoredFile file = kit::readStoredFile(pathIn(folder), kMaxBytes);
    // A missing, unreadable or oversized record all end up as nullopt; callers cannot tell them
    // apart.
    if (file.status != kit::StoredFile::Status::Read)
        return std::nullopt;
    return std::move(file.bytes);
}

std::optional<store::CacheMediaRow> read(const QString& folder) {
    const std::optional<QByteArray> data = stored(folder);
    if (!data)
        return std::nullopt;
    // Damaged JSON, or JSON that is not an object, gives an empty object here. Its version then
    // reads as 0 and the check below rejects it.
    const QJsonObject record = QJsonDocument::fromJson(*data).object();
    store::CacheMediaRow task;
    task.vod_title = record.value(QStringLiteral("title")).toString();
    task.vod_mediaTitle = record.value(QStringLiteral("mediaTitle")).toString();
    task.vod_id = record.value(QStringLiteral("vodId")).toString();
    task.downUrl = record.value(QStringLiteral("downUrl")).toString();
    task.mediaIndex = record.value(QStringLiteral("mediaIndex")).toInteger();
    // A row without a title could not be matched to a task, so an empty one is refused like a
    // foreign version. The other fields may be missing and stay empty or 0.
    if (record.value(QStringLiteral("version")).toInt() != 1 || task.vod_title.isEmpty())
        return std::nullopt;
    return task;
}

bool keep(const QString& folder, const store::CacheMediaRow& task) {
    const QByteArray record = describe(task);
    // An empty optional never equals the record, so a folder without a readable one gets written.
    // With the same bytes on disk the write is skipped and the result is true; a changed downUrl
    // alone is enough to replace the file.
    return stored(folder) == record || kit::writeFileAtomically(pathIn(folder), record);
}

} // namespace DownloadTaskRecord
