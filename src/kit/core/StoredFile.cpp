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
StoredFile unreadable(int error) {
    StoredFile out;
    out.status = StoredFile::Status::Unreadable;
    out.error = QString::fromLocal8Bit(std::strerror(error));
    return out;
}
} // namespace

StoredFile readStoredFile(const QString& path, std::int64_t maxBytes) {
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno == ENOENT ? StoredFile{} : unreadable(errno);
    StoredFile out;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        out = unreadable(errno);
    } else if (S_ISDIR(st.st_mode)) {
        out = unreadable(EISDIR);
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
