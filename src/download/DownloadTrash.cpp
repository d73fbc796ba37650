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
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

namespace DownloadTrash {

namespace {

// An entry's name carries the rows it stands for: "rows-12_13-<uuid>", or "<uuid>" alone.
QString entryName(const std::vector<qint64>& rowIds) {
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (rowIds.empty())
        return unique;
    QStringList ids;
    for (const qint64 id : rowIds)
        ids << QString::number(id);
    return QStringLiteral("rows-") + ids.join(QLatin1Char('_')) + QLatin1Char('-') + unique;
}

std::vector<qint64> rowsOf(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^rows-([0-9]+(?:_[0-9]+)*)-"));
    std::vector<qint64> ids;
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return ids;
    for (const QString& id : match.captured(1).split(QLatin1Char('_'))) {
        bool ok = false;
        const qint64 value = id.toLongLong(&ok);
        if (ok)
            ids.push_back(value);
    }
    return ids;
}

// Everything inside the entry, but not the entry itself: it still names its rows.
void removeContents(const QString& entry) {
    const QDir dir(entry);
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : dir.entryInfoList(filter)) {
        if (info.isDir() && !info.isSymLink())
            QDir(info.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(info.absoluteFilePath());
    }
}

// Frees the entry's space, deletes its rows unless they are gone already, and removes the entry
// once they are. True when the rows are gone.
bool finish(const QString& entry, const std::vector<qint64>& rowIds, bool rowsGone) {
    removeContents(entry);
    if (!rowsGone)
        rowsGone = DownloadStore::dao().deleteCacheMediaRows(rowIds);
    if (rowsGone)
        QDir().rmdir(entry);
    return rowsGone;
}

void finishLater(const QString& entry, const std::vector<qint64>& rowIds, bool rowsGone) {
    kit::globalQueue().async([entry, rowIds, rowsGone] { finish(entry, rowIds, rowsGone); });
}

} // namespace

QString root() {
    return QFileInfo(DownloadPaths::root()).absolutePath() + QStringLiteral("/KKVMMediasTrash");
}

void discard(const QString& folder, const std::vector<qint64>& rowIds) {
    const QString entry = root() + QLatin1Char('/') + entryName(rowIds);
    const bool hasFolder = !folder.isEmpty() && QFileInfo::exists(folder);
    bool inTrash = hasFolder && QDir().mkpath(root()) && QDir().rename(folder, entry);
    // A folder that cannot move is removed in place, before the rows, so that its space is free
    // for the database.
    if (hasFolder && !inTrash)
        QDir(folder).removeRecursively();
    const bool rowsGone = DownloadStore::dao().deleteCacheMediaRows(rowIds);
    // Nothing to free that could help the rows: the entry only remembers them for a later start.
    if (!rowsGone && !inTrash)
        inTrash = QDir().mkpath(entry);
    if (inTrash)
        finishLater(entry, rowIds, rowsGone);
}

std::set<qint64> finishLeftovers() {
    std::set<qint64> undeleted;
    const QDir trash(root());
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : trash.entryInfoList(filter)) {
        const QString entry = info.absoluteFilePath();
        if (!info.isDir() || info.isSymLink()) {
            QFile::remove(entry);
            continue;
        }
        const std::vector<qint64> rowIds = rowsOf(info.fileName());
        if (DownloadStore::dao().deleteCacheMediaRows(rowIds))
            finishLater(entry, rowIds, true);
        else if (!finish(entry, rowIds, false))
            undeleted.insert(rowIds.begin(), rowIds.end());
    }
    return undeleted;
}

} // namespace DownloadTrash
