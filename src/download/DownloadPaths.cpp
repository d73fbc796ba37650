// Folder naming and sizes of the download folder.
#include "download/DownloadPaths.h"

#include "kit/core/AppPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace DownloadPaths {

QString root() {
    const QString path = kit::AppPaths::caches() + QStringLiteral("/KKVMMedias");
    QDir().mkpath(path);
    return path;
}

QString cutToBytes(const QString& text, int bytes) {
    QString out = text;
    while (out.toUtf8().size() > bytes)
        out.chop(out.size() >= 2 && out.back().isLowSurrogate() ? 2 : 1);
    return out;
}

QString folderName(const QString& title) {
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            name += QLatin1Char('_');
        else
            name += c;
    }
    name = name.trimmed();
    while (name.startsWith('.'))
        name[0] = QLatin1Char('_');
    name = cutToBytes(name, kMaxFolderNameBytes).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("_");
    return name;
}

QString folderPath(const QString& title) {
    return root() + QLatin1Char('/') + folderName(title);
}

qint64 sizeAtPath(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    if (!info.isDir())
        return info.size();
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

} // namespace DownloadPaths
