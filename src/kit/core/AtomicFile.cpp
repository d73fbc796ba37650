/*
 * Replaces a file in one step and clears up what interrupted replacements leave behind. The data
 * goes to a temporary file beside the target, gets its mode and is flushed before the rename, so
 * the new name never points at unflushed data. A failure before or at the rename removes the
 * temporary and leaves the target as it was.
 */
#include "kit/core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {
// Reads errno, so nothing that may change it can come between the failed call and this one.
bool fail(QString* error, const QString& what) {
    if (error)
        *error = what + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error, int mode) {
    const QByteArray target = QFile::encodeName(path);
    // In the target's own folder, because rename() cannot cross file systems.
    QByteArray temp = target + ".tmp.XXXXXX";
    int fd = mkstemp(temp.data()); // created 0600, so a secret is never readable by others
    if (fd < 0)
        return fail(error, "cannot create " + QString::fromLocal8Bit(temp));
    bool ok = true;
    const char* p = data.constData();
    qsizetype left = data.size();
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else {
            // A short write is normal; the loop goes on with the rest.
            p += n;
            left -= n;
        }
    }
    // fchmod sets the exact mode, which the umask does not reduce.
    ok = ok && fchmod(fd, static_cast<mode_t>(mode)) == 0 && fsync(fd) == 0;
    int savedErrno = errno;
    ::close(fd);
    if (!ok) {
        errno = savedErrno;
        ::unlink(temp.constData());
        return fail(error, "cannot write " + path);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        savedErrno = errno;
        ::unlink(temp.constData());
        errno = savedErrno;
        return fail(error, "cannot replace " + path);
    }
    // The rename itself must reach the disk too.
    int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY);
    // Failing to open or flush the folder is not reported: the new file is already in place.
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

void removeStaleTemporaries(const QString& folder) {
    // The names mkstemp makes from "<target>.tmp.XXXXXX".
    static const QRegularExpression temporary(QStringLiteral("\\.tmp\\.[A-Za-z0-9]{6}$"));
    QDir dir(folder);
    // Hidden files are listed too, for targets whose names begin with a dot.
    for (const QString& name :
         dir.entryList({QStringLiteral("*.tmp.*")}, QDir::Files | QDir::Hidden))
        if (temporary.match(name).hasMatch())
            dir.remove(name);
}

} // namespace kit
