// What a task's stored files were downloaded from, kept in the task's folder beside them: the
// media playlist's address as asked (the title's identity: where a redirect sent the request,
// another edge or a new token at each request, is not), each entry by what names its file (its
// path and name; without its query, which carries a play key that changes from run to run, and
// without the host of an absolute address, which names the edge that answered this time) with
// its byte range, duration, key and initialization section, and the keys and sections named the
// same way (a relative one placed at the address asked). A later start reuses the stored
// segments only while the playlist it fetches gives the same record.
#pragma once

#include "download/M3U8Playlist.h"
#include "kit/core/StoredFile.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace DownloadSource {

// The record's file name in the task's folder.
inline constexpr char kFileName[] = "source.json";
// The largest record read back: far above the record of the largest playlist a task accepts.
constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

// The record of the media playlist asked for at `askedUrl` (its query is left out), whatever
// address answered.
QByteArray describe(const QString& askedUrl, const std::vector<M3U8SegmentModel>& segments,
                    const std::vector<M3U8Key>& keys, const std::vector<M3U8Map>& maps);
// The record stored in `folder`; nullopt when there is none, it cannot be read or it is beyond
// kMaxBytes.
std::optional<QByteArray> stored(const QString& folder);
// What reading the record in `folder` found. An Unreadable one (no permission, an I/O error, not
// a regular file) says nothing about the stored files: they are neither reused nor discarded.
// Never blocks on what is there.
kit::StoredFile read(const QString& folder);
// Removes the record from `folder`, so that nothing stored there is reused; false when a
// record is still there.
bool forget(const QString& folder);

} // namespace DownloadSource
