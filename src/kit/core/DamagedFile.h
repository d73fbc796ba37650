// Keeping a stored file that can no longer be read. It is renamed beside itself, never deleted
// (what it held may still be recovered by hand), so that a new one can take its place, and one
// line says so in the log.
#pragma once

#include <QString>
#include <QStringList>

namespace kit {

// Renames `path` to "<name>.damaged-<time>[-n].<suffix>" in the same folder, and each existing
// "<path><side>" for the suffixes in `sides` (a database's "-wal" and "-shm") to the new name plus
// the same side suffix, so they stay together. Returns the new path of `path`, or an empty text
// when it could not be renamed (then nothing is renamed and the failure is logged). `why` goes
// into the log line.
QString setAsideDamaged(const QString& path, const QString& why, const QStringList& sides = {});

} // namespace kit
