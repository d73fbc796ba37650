// Decodes every video frame of an HLS (or any) URL with libavformat/libavcodec, to check that a
// local copy plays like its source: frame count, streams and the span of the frames.
#pragma once

#include <QString>

struct Decoded {
    bool opened = false;
    int frames = 0;
    int errors = 0;
    int streams = 0;    // streams the demuxer found (video, audio)
    double seconds = 0; // span of the decoded video frames
};

// Decodes every video frame of `url`, sending `referer` with every request.
Decoded decodeAll(const QString& url, const QString& referer = {});
