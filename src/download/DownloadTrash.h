// The trash beside the download folder ("KKVMMediasTrash"), through which a deleted task's folder
// and rows go. The folder leaves its place at once (a rename) and its files are removed on a
// global queue, since a long title's thousands of segment files take a noticeable part of a
// second. An entry in the trash also stands for the task's rows until they are deleted: on a full
// disk the database takes the deletion only once the files' space is free, so the rows are
// deleted at once and, when that fails, again after the files; what a run could not finish (it
// ended first, or the disk stayed full) the next start finishes. An entry names its rows as the
// file holds them: by the ids they have there, with the task's title, so that a later start
// deletes (or hides) only a row that still has that id and that title; a row whose insert was
// still kept for another process's lock when it was deleted is not in the file, and the entry
// names no id for it.
#pragma once

#include <QString>

#include <set>
#include <utility>
#include <vector>

namespace DownloadTrash {

// <caches>/KKVMMediasTrash (not created here).
QString root();

// Deletes `folder` (a task's folder; empty or missing when it has none) and the download rows
// `rowIds` of the task `title`, as above. Main thread.
void discard(const QString& folder, const QString& title, const std::vector<qint64>& rowIds);

// A row a deletion names: its id in the file and its title (null for an entry an earlier build
// left, which named ids only).
using Row = std::pair<qint64, QString>;

// Finishes every entry earlier runs left: the rows go first, the files on a global queue; an
// entry whose rows cannot be deleted has its files removed here and its rows tried again. Returns
// the rows that still could not be deleted, which the start leaves out of its lists.
std::set<Row> finishLeftovers();

} // namespace DownloadTrash
