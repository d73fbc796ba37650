// AnimatedImage decoding through QImageReader (GIF frames with their delays).
#include "kit/ui/AnimatedImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kit::ui {

namespace {

constexpr qint64 kBytesPerPixel = 4; // every frame is kept as ARGB32 premultiplied

// Whether `frames` frames of `canvas` fit in the decoded budget, without overflow however large
// the header says the canvas is.
bool fitsBudget(QSize canvas, qint64 frames) {
    if (canvas.isEmpty())
        return true; // unknown before decoding: each decoded frame is counted instead
    const qint64 budget = AnimatedImage::kMaxDecodedBytes;
    const qint64 w = canvas.width(), h = canvas.height();
    if (w > budget / kBytesPerPixel / h)
        return false;
    return w * h * kBytesPerPixel <= budget / std::max<qint64>(frames, 1);
}

// The size every decoded frame takes. Qt reports a GIF's first frame, yet decodes each frame onto
// the whole logical screen its header announces (bytes 6 to 9, little-endian).
QSize canvasOf(QImageReader& reader, const QByteArray& data) {
    QSize size = reader.size();
    if (reader.format() == "gif" && data.size() >= 10) {
        const auto byte = [&](int i) { return int(static_cast<unsigned char>(data[i])); };
        size = size.expandedTo(QSize(byte(6) | byte(7) << 8, byte(8) | byte(9) << 8));
    }
    return size;
}

// Whether the reader decodes straight to a smaller size without holding the whole canvas: JPEG
// through the decoder's own scaling, PNG row by row unless interlaced (IHDR's last byte).
bool scalesWhileDecoding(const QByteArray& format, const QByteArray& data) {
    if (format == "jpeg" || format == "jpg")
        return true;
    if (format == "png")
        return data.size() > 28 && data.mid(12, 4) == "IHDR" && data[28] == 0;
    return false;
}

} // namespace

QSize AnimatedImage::coverSize(QSize canvas, QSize box) {
    if (box.isEmpty() || canvas.isEmpty())
        return canvas;
    const double f =
        std::max(double(box.width()) / canvas.width(), double(box.height()) / canvas.height());
    if (f >= 1)
        return canvas;
    // The height follows the width as closely as pixels allow, so that the picture's size in
    // points (its width over the device pixel ratio) keeps its aspect; never below the box.
    const int w = std::clamp(static_cast<int>(std::ceil(canvas.width() * f)), 1, canvas.width());
    const int exact = static_cast<int>(std::lround(double(w) * canvas.height() / canvas.width()));
    const int least = static_cast<int>(std::ceil(canvas.height() * f));
    return {w, std::clamp(std::max(exact, least), 1, canvas.height())};
}

AnimatedImage AnimatedImage::decode(const QByteArray& data, double scale, QSize box) {
    if (data.size() > kMaxEncodedBytes)
        return {};
    AnimatedImage out;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    // A tiny file may announce a huge canvas and many frames, each decoded to the full canvas:
    // judge it from its header before decoding anything.
    const int announced = animated ? reader.imageCount() : 1;
    const QSize canvas = canvasOf(reader, data);
    const QSize held = coverSize(canvas, box);
    const bool direct = held != canvas && !animated && scalesWhileDecoding(reader.format(), data);
    if (!fitsBudget(direct ? held : canvas, std::min(announced, kMaxFrames)))
        return {};
    if (direct)
        reader.setScaledSize(held);
    qint64 decoded = 0;
    for (int guard = 0; guard < kMaxFrames; ++guard) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        // The frame's own size in points is kept whatever size its pixels are held at.
        const double whole = direct ? canvas.width() : frame.width();
        if (!direct && !box.isEmpty()) {
            const QSize smaller = coverSize(frame.size(), box);
            if (smaller != frame.size())
                frame = frame.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (frame.format() != QImage::Format_ARGB32_Premultiplied)
            frame = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Frames the header did not announce (or a format that announces nothing) still count.
        decoded += frame.sizeInBytes();
        if (decoded > kMaxDecodedBytes)
            return {};
        frame.setDevicePixelRatio(scale * frame.width() / whole);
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

AnimatedImage AnimatedImage::fromFile(const QString& path, double scale, QSize box) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxEncodedBytes)
        return {};
    return decode(f.read(kMaxEncodedBytes + 1), scale, box);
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
