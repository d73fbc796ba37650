// Reading a stored file that the program rewrites whole (settings, secrets). What the read found
// decides what the store may do: a missing file starts an empty store, one that was read (or is
// larger than the store takes) is the store's to keep or set aside, and one that is there but
// cannot be read (no free descriptor, an I/O error, no permission) says nothing about what it
// holds: the store must leave it as it is and never write over it.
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
// grow while read).
StoredFile readStoredFile(const QString& path, std::int64_t maxBytes);

} // namespace kit
