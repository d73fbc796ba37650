// Takes still frames out of a video file at exact times (decoding from the keyframe before).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace kit {

class FrameExtractor {
public:
    // `path`: a local file. isOpen() tells whether it holds a decodable video stream.
    explicit FrameExtractor(const QString& path);
    ~FrameExtractor();
    FrameExtractor(const FrameExtractor&) = delete;
    FrameExtractor& operator=(const FrameExtractor&) = delete;

    bool isOpen() const;
    QString error() const;
    // Seconds; 0 when unknown.
    double duration() const;
    QSize size() const;
    // Degrees (counter-clockwise) that turn the stored picture upright, from the stream's
    // display matrix; 0 when it has none.
    double rotation() const;
    // The frame on screen at `seconds` from the start (the last one that begins at or before
    // it; the first frame for earlier times), in RGB; null when there is none.
    QImage frameAt(double seconds);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace kit
