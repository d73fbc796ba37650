// Media made with the ffmpeg tool for the media tests (3 s, 320 × 180, red top half and blue
// bottom half, a 440 Hz tone, a keyframe every second): an MP4 and an AES-128 HLS copy, served
// on 127.0.0.1 by a server that answers 403 to requests without the expected referer.
#pragma once

#include <QString>

#include <atomic>
#include <memory>

namespace media_test {

constexpr const char* kReferer = "https://velmora.test/play,1";

class MediaFixture {
public:
    // Made once per test binary; null (with the reason in `error`) when ffmpeg fails.
    static MediaFixture* shared(QString* error = nullptr);

    QString folder() const;
    QString mp4Path() const;
    QString mp4Url() const;      // over HTTP
    QString hlsUrl() const;      // AES-128 playlist over HTTP
    QString missingUrl() const;  // 404
    int refusedRequests() const; // requests without the referer
    int keyRequests() const;     // requests of the HLS key that carried the referer

    ~MediaFixture();

private:
    MediaFixture() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs the ffmpeg tool; true when it exits with 0.
bool runFfmpeg(const QStringList& arguments, QString* error = nullptr);

} // namespace media_test
