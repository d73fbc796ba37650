// Which task a download folder belongs to, kept in the folder beside its files ("task.json"): the
// task's title, the title's name and id, the download address and the episode number. With the
// source record and the local playlist beside it, a folder tells by itself what it holds, so a
// start whose database is new (the old one damaged or gone) can list it again.
#pragma once

#include "store/CacheMediaRow.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace DownloadTaskRecord {

// The record's file name in the task's folder.
inline constexpr char kFileName[] = "task.json";
// The largest record read back: titles and addresses take a few hundred bytes.
constexpr qint64 kMaxBytes = 64 * 1024;

// The record of `task` (only the fields that name it; never its progress or status).
QByteArray describe(const store::CacheMediaRow& task);
// The record stored in `folder`, as it is on disk; nullopt when there is none or it is larger
// than kMaxBytes.
std::optional<QByteArray> stored(const QString& folder);
// The naming fields read back from the record in `folder`; nullopt when it is missing or is not
// such a record.
std::optional<store::CacheMediaRow> read(const QString& folder);
// Writes `task`'s record into `folder` unless it holds it already; false when it could not.
bool keep(const QString& folder, const store::CacheMediaRow& task);

} // namespace DownloadTaskRecord
