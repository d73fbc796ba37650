// One segment of a download's playlist: as parsed, and after the loaders exist, as the local
// copy lists it.
#pragma once

#include <QString>

#include <QtGlobal>

struct M3U8SegmentModel {
    double duration = 0;
    // The path as written in the playlist; once the loaders exist, the local file name.
    QString locationUrl;
    // Number of the local file ("id%ld.ts").
    qint64 index = 0;
    // The segment's absolute URL, resolved against the media playlist.
    QString url;
    // Which key of the playlist encrypts the segment (-1: none).
    int keyIndex = -1;
    // The playlist marked a discontinuity before this segment.
    bool discontinuity = false;
    // Which initialization section (#EXT-X-MAP) the segment needs (-1: none).
    int mapIndex = -1;
    // A byte-range segment: `rangeLength` bytes from `rangeOffset` of `url` (-1: the whole file).
    qint64 rangeOffset = 0;
    qint64 rangeLength = -1;
};
