// The shared media fixtures (an AES-128 HLS title of 6 s and an MP4 of 4 s, 320 × 180, a
// keyframe every 2 s) served on 127.0.0.1 by the test media server, which answers 403 to
// requests without the expected referer.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace media_test {

constexpr const char* kReferer = "https://velmora.test/play,1";
constexpr double kKeyframeSeconds = 2.0;
constexpr double kHlsSeconds = 6.0;
constexpr double kMp4Seconds = 4.0;

class MediaFixture {
public:
    // Made once per test binary; null (with the reason in `error`) when the fixtures fail.
    static MediaFixture* shared(QString* error = nullptr);

    QString mp4Path() const;
    QString mp4Url() const;      // over HTTP
    QString hlsUrl() const;      // AES-128 playlist over HTTP
    QString missingUrl() const;  // 404
    int refusedRequests() const; // requests without the referer
    int keyRequests() const;     // requests of the HLS key

    ~MediaFixture();

private:
    MediaFixture() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs the ffmpeg tool; true when it exits with 0.
bool runFfmpeg(const QStringList& arguments, QString* error = nullptr);

} // namespace media_test
