// AnimatedImage decoding through QImageReader (GIF frames with their delays).
#include "kit/ui/AnimatedImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <numeric>

namespace kit::ui {

AnimatedImage AnimatedImage::decode(const QByteArray& data, double scale) {
    AnimatedImage out;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    for (int guard = 0; guard < 2000; ++guard) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        if (frame.format() != QImage::Format_ARGB32_Premultiplied)
            frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(scale);
        out.frames.push_back(std::move(frame));
        // Browsers and the phone treat very short GIF delays as 100 ms.
        int delay = reader.nextImageDelay();
        out.delaysMs.push_back(delay <= 10 ? 100 : delay);
        if (!animated)
            break;
    }
    // Qt answers -1 for "forever" and the number of repeats otherwise.
    const int repeats = reader.loopCount();
    out.loopCount = !animated ? 1 : repeats < 0 ? 0 : repeats + 1;
    return out;
}

AnimatedImage AnimatedImage::fromFile(const QString& path, double scale) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return decode(f.readAll(), scale);
}

int AnimatedImage::durationMs() const {
    return std::accumulate(delaysMs.begin(), delaysMs.end(), 0);
}

qsizetype AnimatedImage::byteCost() const {
    qsizetype cost = 0;
    for (const auto& f : frames)
        cost += f.sizeInBytes();
    return cost;
}

} // namespace kit::ui
