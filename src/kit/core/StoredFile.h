// Reading a stored file that the program rewrites whole (settings, secrets). What the read found
// decides what the store may do: a missing file starts an empty store, one that was read (or is
// larger than the store takes) is the store's to keep or set aside, and one that is there but
// cannot be read (no free descriptor, an I/O error, no permission, or not a regular file: a FIFO,
// a socket, a device, or a link to one) says nothing about what it holds: the store must leave it
// as it is and never write over it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace kit {

struct StoredFile {
    enum class Status { Missing, Read, TooLarge, Unreadable };
    Status status = Status::Missing;
    QByteArray bytes; // the whole file when Read
    QString error;    // the system's reason when Unreadable
};

// Reads the file at `path`, never more than `maxBytes` + 1 bytes, whatever size it claims (it may
// grow while read). Never blocks on what is there: anything but a regular file (links followed)
// is Unreadable, unopened when it is seen as such before the open.
StoredFile readStoredFile(const QString& path, std::int64_t maxBytes);

// What is at `path` when it is there but is not a regular file ("a FIFO", "a socket", "a
// character device", "a folder"; a link is followed), for a message; empty when it is a regular
// file or nothing can be found there.
QString irregularFileKind(const QString& path);

} // namespace kit
