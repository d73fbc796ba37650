// Deleting a task's folder and rows through the trash, and the start's finishing of what earlier
// runs left there.
#include "download/DownloadTrash.h"

#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "kit/core/DispatchQueue.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace DownloadTrash {

namespace {

// An entry's name carries the ids its rows have in the file, "titled-12_13-<uuid>", and the
// entry holds the task's title and folder in kRecord; "rows-12_13-<uuid>" names ids alone (an
// earlier build's, or one whose record could not be written on a full disk), "<uuid>" no row.
const QString kRecord = QStringLiteral(".deleted-rows.json");

QString entryName(const std::vector<qint64>& fileIds, bool titled, const QString& unique) {
    if (fileIds.empty())
        return unique;
    QStringList ids;
    for (const qint64 id : fileIds)
        ids << QString::number(id);
    return (titled ? QStringLiteral("titled-") : QStringLiteral("rows-")) +
           ids.join(QLatin1Char('_')) + QLatin1Char('-') + unique;
}

// The ids an entry's name carries; `titled` tells whether its record names their title.
std::vector<qint64> idsOf(const QString& name, bool* titled) {
    static const QRegularExpression pattern(QStringLiteral("^(rows|titled)-([0-9]+(?:_[0-9]+)*)-"));
    std::vector<qint64> ids;
    const QRegularExpressionMatch match = pattern.match(name);
    *titled = match.hasMatch() && match.captured(1) == QLatin1String("titled");
    if (!match.hasMatch())
        return ids;
    for (const QString& id : match.captured(2).split(QLatin1Char('_'))) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (ok)
            ids.push_back(value);
    }
    return ids;
}

bool writeRecord(const QString& folder, const QString& title) {
    QSaveFile file(folder + QLatin1Char('/') + kRecord);
    const QJsonObject record{{QStringLiteral("title"), title},
                             {QStringLiteral("folder"), DownloadPaths::folderName(title)}};
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(record).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
}

// The title a "titled-" entry's record holds; no value when it cannot be read (a crash between
// the entry and its record): no row is then deleted on the entry's word.
std::optional<QString> titleOf(const QString& entry) {
    QFile file(entry + QLatin1Char('/') + kRecord);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject record = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    const QJsonValue title = record.value(QStringLiteral("title"));
    if (!title.isString())
        return std::nullopt;
    return title.toString();
}

// Everything inside the entry but its record, not the entry itself: it still names its rows.
void removeContents(const QString& entry) {
    const QDir dir(entry);
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : dir.entryInfoList(filter)) {
        if (info.fileName() == kRecord)
            continue;
        if (info.isDir() && !info.isSymLink())
            QDir(info.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(info.absoluteFilePath());
    }
}

// Frees the entry's space, deletes its rows unless they are gone already, and removes the entry
// once they are. True when the rows are gone.
bool finish(const QString& entry, const std::vector<qint64>& rowIds, const QString& title,
            bool rowsGone) {
    removeContents(entry);
    if (!rowsGone)
        rowsGone = DownloadStore::dao().deleteCacheMediaRows(rowIds, title);
    if (rowsGone) {
        QFile::remove(entry + QLatin1Char('/') + kRecord);
        QDir().rmdir(entry);
    }
    return rowsGone;
}

void finishLater(const QString& entry, const std::vector<qint64>& rowIds, const QString& title,
                 bool rowsGone) {
    kit::globalQueue().async(
        [entry, rowIds, title, rowsGone] { finish(entry, rowIds, title, rowsGone); });
}

} // namespace

QString root() {
    return QFileInfo(DownloadPaths::root()).absolutePath() + QStringLiteral("/KKVMMediasTrash");
}

void discard(const QString& folder, const QString& title, const std::vector<qint64>& rowIds) {
    // The entry names the rows by the ids the file has for them: a row inserted while another
    // process's lock keeps the writes has none yet (this run deletes it by the id it holds).
    std::vector<qint64> fileIds;
    for (const qint64 id : rowIds)
        if (const std::optional<qint64> inFile = DownloadStore::dao().rowIdInFile(id))
            fileIds.push_back(*inFile);
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto entryFor = [&](bool titled) {
        return root() + QLatin1Char('/') + entryName(fileIds, titled, unique);
    };
    const bool hasFolder = !folder.isEmpty() && QFileInfo::exists(folder);
    // The record goes with the folder, so that an entry never says "titled" without its title. On
    // a full disk it may not be written: the ids alone still remember the deletion.
    const bool titled = hasFolder && !fileIds.empty() && writeRecord(folder, title);
    QString entry = entryFor(titled);
    bool inTrash = hasFolder && QDir().mkpath(root()) && QDir().rename(folder, entry);
    // A folder that cannot move is removed in place, before the rows, so that its space is free
    // for the database.
    if (hasFolder && !inTrash)
        QDir(folder).removeRecursively();
    const bool rowsGone = DownloadStore::dao().deleteCacheMediaRows(rowIds, title);
    // Nothing to free that could help the rows: the entry only remembers them for a later start.
    if (!rowsGone && !inTrash) {
        entry = entryFor(false);
        inTrash = QDir().mkpath(entry);
        if (inTrash && !fileIds.empty() && writeRecord(entry, title) &&
            QDir().rename(entry, entryFor(true)))
            entry = entryFor(true);
    }
    if (inTrash)
        finishLater(entry, rowIds, title, rowsGone);
}

std::set<Row> finishLeftovers() {
    std::set<Row> undeleted;
    const QDir trash(root());
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : trash.entryInfoList(filter)) {
        const QString entry = info.absoluteFilePath();
        if (!info.isDir() || info.isSymLink()) {
            QFile::remove(entry);
            continue;
        }
        bool titled = false;
        std::vector<qint64> rowIds = idsOf(info.fileName(), &titled);
        QString title; // null: an earlier build's entry, by ids alone
        if (titled) {
            const std::optional<QString> recorded = titleOf(entry);
            if (recorded) {
                title = *recorded;
            } else {
                qWarning().noquote() << "downloads: the deleted rows" << info.fileName()
                                     << "name no title; no row is deleted on their word";
                rowIds.clear();
            }
        }
        if (DownloadStore::dao().deleteCacheMediaRows(rowIds, title)) {
            finishLater(entry, rowIds, title, true);
        } else if (!finish(entry, rowIds, title, false)) {
            for (const qint64 id : rowIds)
                undeleted.emplace(id, title);
        }
    }
    return undeleted;
}

} // namespace DownloadTrash
