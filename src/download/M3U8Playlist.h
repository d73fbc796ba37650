// The parsed playlist of a download task and the parser of HLS playlist texts (master and media
// playlists, CRLF or LF, relative or absolute URIs, AES-128 keys with or without an IV).
#pragma once

#include "download/M3U8SegmentModel.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

// One #EXT-X-KEY of a media playlist.
struct M3U8Key {
    QString method;          // "AES-128", "NONE", ...
    QString uri;             // as written
    QString url;             // resolved against the playlist
    QString iv;              // as written ("0x..."), empty when the playlist gives none
    QString otherAttributes; // KEYFORMAT and the like, kept verbatim ("A=B,C=D")

    // The key line of the local copy: the same attributes with the URI naming `localName`.
    QString localLine(const QString& localName) const;
};

// One #EXT-X-MAP (initialization section) of a media playlist.
struct M3U8Map {
    QString uri;             // as written
    QString url;             // resolved against the playlist
    qint64 rangeOffset = 0;  // BYTERANGE="n@o": the section is `rangeLength` bytes from here
    qint64 rangeLength = -1; // -1: the whole file

    // The map line of the local copy, naming `localName` (the whole file, no range).
    static QString localLine(const QString& localName);
};

struct M3U8Variant {
    QString uri;
    QString url;
    qint64 bandwidth = 0;
};

// What a playlist text says. Header: the lines before the first segment, key lines left out
// (they are written again, pointing at the local key file, before the segments they apply to).
struct ParsedM3U8 {
    bool isMaster = false;
    QString header;
    qint64 mediaSequence = 0;
    std::vector<M3U8Variant> variants;
    std::vector<M3U8SegmentModel> segments;
    std::vector<M3U8Key> keys;
    std::vector<M3U8Map> maps;
    bool hasEndList = false;
    QString playlistType; // "VOD", "EVENT" or empty
    // Why a local copy of this playlist could not play like the source; empty when it can.
    QString unsupported;

    // A live playlist: neither an end tag nor the VOD type, so its window is not the title.
    bool isLive() const { return !hasEndList && playlistType != QLatin1String("VOD"); }
};

class M3U8Playlist {
public:
    // Stores `segments` and sets length to their number.
    void initWithSegmentArray(std::vector<M3U8SegmentModel> segments);

    std::vector<M3U8SegmentModel> segmentArray;
    qint64 length = 0;
    QString uuid;

    // Parses `text` fetched from `base`. CR and LF both end lines; unknown tags are ignored.
    static ParsedM3U8 parse(const QString& text, const QUrl& base);
    // `uri` as written in a playlist fetched from `base`, as an absolute address.
    static QString resolve(const QUrl& base, const QString& uri);
    // Splits an attribute list (A=B,C="x,y") into ordered pairs, quotes removed.
    static std::vector<std::pair<QString, QString>> attributes(const QString& list);
    // The local playlist text: header, key and map lines, "#EXTINF:%lf," and the file name of
    // each segment, then "#EXT-X-ENDLIST" with no line break after it. `keyFileName(i)` and
    // `mapFileName(i)` name the local files of key i and map i.
    static QString localText(const QString& header, const std::vector<M3U8SegmentModel>& segments,
                             const std::vector<M3U8Key>& keys,
                             const std::function<QString(int)>& keyFileName,
                             const std::vector<M3U8Map>& maps = {},
                             const std::function<QString(int)>& mapFileName = {});
};
