#include "kit/core/StoredFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {
StoredFile unreadable(const QString& why) {
    StoredFile out;
    out.status = StoredFile::Status::Unreadable;
    out.error = why;
    return out;
}

StoredFile unreadable(int error) {
    return unreadable(QString::fromLocal8Bit(std::strerror(error)));
}

QString irregularKind(unsigned mode) {
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    return QStringLiteral("a file of another kind");
}
} // namespace

QString irregularFileKind(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return irregularKind(st.st_mode);
}

StoredFile readStoredFile(const QString& path, std::int64_t maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // A FIFO would block the open (and the read) until a writer comes, a device may never end:
    // only a regular file is a stored file. It is asked before the open, which may itself act on
    // a device, and again on what the open found, which may have been put there since.
    if (const QString kind = irregularFileKind(path); !kind.isEmpty())
        return unreadable(QStringLiteral("it is %1, not a regular file").arg(kind));
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? StoredFile{} : unreadable(errno);
    StoredFile out;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out = unreadable(errno);
    } else if (const QString kind = irregularKind(st.st_mode); !kind.isEmpty()) {
        out = unreadable(QStringLiteral("it is %1, not a regular file").arg(kind));
    } else if (st.st_size > maxBytes) {
        out.status = StoredFile::Status::TooLarge;
    } else {
        out.status = StoredFile::Status::Read;
        out.bytes.resize(qsizetype(st.st_size + 1)); // one more shows a file that grew
        qsizetype got = 0;
        for (;;) {
            if (got == out.bytes.size()) {
                if (got > maxBytes)
                    break; // grew past the bound while read
                out.bytes.resize(qsizetype(std::min<std::int64_t>(maxBytes + 1, got * 2 + 4096)));
            }
            const ssize_t n = ::read(fd, out.bytes.data() + got, size_t(out.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                out = unreadable(errno);
                break;
            }
            if (n == 0)
                break;
            got += n;
        }
        if (out.status == StoredFile::Status::Read) {
            out.bytes.truncate(got);
            if (got > maxBytes) {
                out.status = StoredFile::Status::TooLarge;
                out.bytes.clear();
            }
        }
    }
    ::close(fd);
    return out;
}

} // namespace kit
