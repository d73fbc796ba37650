// The download folder "KKVMMedias" under the caches folder, and the task folder names, which come
// from backend text and are therefore sanitised and confined to it.
#pragma once

#include <QString>

namespace DownloadPaths {

// <caches>/KKVMMedias, created when missing.
QString root();
// The longest folder name, in bytes of UTF-8.
constexpr int kMaxFolderNameBytes = 200;
// `text` shortened at its end to at most `bytes` bytes of UTF-8, never inside a character.
QString cutToBytes(const QString& text, int bytes);
// A single folder name made from `title`: no separators, no control characters, not "." or
// "..", no leading dot, at most 200 bytes of UTF-8.
QString folderName(const QString& title);
// root()/folderName(title); always a direct child of root().
QString folderPath(const QString& title);
// The address at which the local web server at `host` ("127.0.0.1" or "127.0.0.1:PORT") serves
// the local playlist of `title`'s folder.
QString localPlayUrl(const QString& host, const QString& title);
// Size of a file, or of everything under a folder, in bytes; 0 when nothing is there.
qint64 sizeAtPath(const QString& path);

} // namespace DownloadPaths
