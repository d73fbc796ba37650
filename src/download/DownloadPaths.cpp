// Folder naming and sizes of the download folder.
#include "download/DownloadPaths.h"

#include "kit/core/AppPaths.h"
#include "store/QRXDao.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <vector>

namespace DownloadPaths {

QString root() {
    const QString path = kit::AppPaths::caches() + QStringLiteral("/KKVMMedias");
    QDir().mkpath(path);
    return path;
}

QString cutToBytes(const QString& text, int bytes) {
    // The UTF-8 length of every prefix, in one pass: a surrogate pair is four bytes once whole;
    // a surrogate alone (the end of a prefix that splits a pair, or a stray one) is what the
    // encoder writes for it.
    static const qsizetype loneSurrogateBytes = QString(QChar(0xD800)).toUtf8().size();
    const qsizetype n = text.size();
    std::vector<qsizetype> prefixBytes(static_cast<std::size_t>(n) + 1, 0);
    qsizetype whole = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            prefixBytes[i + 1] = whole + loneSurrogateBytes;
            whole += 4;
            prefixBytes[++i + 1] = whole;
            continue;
        }
        whole += c < 0x80 ? 1 : c < 0x800 ? 2 : QChar::isSurrogate(c) ? loneSurrogateBytes : 3;
        prefixBytes[i + 1] = whole;
    }
    // Drop characters from the end, a trailing low surrogate with the unit before it.
    qsizetype length = n;
    while (length > 0 && prefixBytes[length] > bytes)
        length -= length >= 2 && text[length - 1].isLowSurrogate() ? 2 : 1;
    return text.left(length);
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

QString localPlayUrl(const QString& host, const QString& title) {
    return store::QRXDao::localPlayUrl(host, folderName(title));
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
