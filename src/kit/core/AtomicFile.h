// Writes that survive a crash: write a temporary file, flush it to disk, then rename it over the
// target. A reader sees the old file or the new one, never a half-written one.
#pragma once

#include <QByteArray>
#include <QString>

namespace kit {

// `mode` is the file's permission bits (0600 for secrets). Returns false with `error` set.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                         int mode = 0644);

// Removes the temporary files that writes into `folder` left behind when their process was killed
// before the rename. Only for a folder that no other write is using at the time.
void removeStaleTemporaries(const QString& folder);

} // namespace kit
