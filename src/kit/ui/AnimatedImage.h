// AnimatedImage: the decoded frames of an image file with their display times; a still image is
// one frame. Decodes PNG, JPEG, WebP and (animated) GIF.
#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

namespace kit::ui {

struct AnimatedImage {
    std::vector<QImage> frames;
    std::vector<int> delaysMs; // one per frame
    int loopCount = 0;         // 0: forever

    static AnimatedImage decode(const QByteArray& data, double scale = 1);
    static AnimatedImage fromFile(const QString& path, double scale = 1);

    bool isNull() const { return frames.empty(); }
    bool isAnimated() const { return frames.size() > 1; }
    QImage first() const { return frames.empty() ? QImage() : frames.front(); }
    int durationMs() const;
    qsizetype byteCost() const;
};

} // namespace kit::ui
