// The trash beside the download folder ("KKVMMediasTrash"), through which a deleted task's folder
// and rows go. The folder leaves its place at once (a rename) and its files are removed on a
// global queue, since a long title's thousands of segment files take a noticeable part of a
// second. An entry in the trash also stands for the task's rows until they are deleted: on a full
// disk the database takes the deletion only once the files' space is free, so the rows are
// deleted at once and, when that fails, again after the files; what a run could not finish (it
// ended first, or the disk stayed full) the next start finishes.
#pragma once

#include <QString>

#include <set>
#include <vector>

namespace DownloadTrash {

// <caches>/KKVMMediasTrash (not created here).
QString root();

// Deletes `folder` (a task's folder; empty or missing when it has none) and the download rows
// `rowIds`, as above. Main thread.
void discard(const QString& folder, const std::vector<qint64>& rowIds);

// Finishes every entry earlier runs left: the rows go first, the files on a global queue; an
// entry whose rows cannot be deleted has its files removed here and its rows tried again. Returns
// the rows that still could not be deleted, which the start leaves out of its lists.
std::set<qint64> finishLeftovers();

} // namespace DownloadTrash
