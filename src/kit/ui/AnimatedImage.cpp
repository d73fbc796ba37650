// AnimatedImage decoding through QImageReader (GIF frames with their delays), each kind judged on
// what its decoder really allocates, and only the kinds judged.
#include "kit/ui/AnimatedImage.h"

#include "kit/ui/DecodeDevice.h"
#include "kit/ui/DecodeJudge.h"
#include "kit/ui/PngRows.h"

#include <QFile>
#include <QImageReader>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kit::ui {

namespace {

// `source` held at `size` (smaller), smoothly, without converting the whole source to 32-bit
// pixels first: a band of source rows at a time is converted and scaled to the output rows it
// covers. Costs the result and one band beside the source.
QImage heldAt(const QImage& source, QSize size) {
    constexpr int kBandRows = 64;
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    const qint64 sh = source.height(), oh = size.height();
    const int step = int(std::max<qint64>(1, kBandRows * oh / sh));
    for (int o0 = 0; o0 < oh; o0 += step) {
        const int o1 = int(std::min<qint64>(oh, o0 + step));
        const int s0 = int(o0 * sh / oh), s1 = int(o1 * sh / oh);
        const QImage band =
            source.copy(0, s0, source.width(), std::max(1, s1 - s0))
                .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                .scaled(size.width(), o1 - o0, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int r = 0; r < o1 - o0; ++r)
            std::copy_n(band.constScanLine(r), band.bytesPerLine(), out.scanLine(o0 + r));
    }
    return out;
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

QSize AnimatedImage::heldSize(QSize canvas, QSize box, BoxFit fit) {
    if (fit == BoxFit::Cover || fit == BoxFit::Fill)
        return coverSize(canvas, box);
    if (box.isEmpty() || canvas.isEmpty())
        return canvas;
    if (fit == BoxFit::Stretch)
        return canvas.boundedTo(box);
    const double f =
        std::min(double(box.width()) / canvas.width(), double(box.height()) / canvas.height());
    if (f >= 1)
        return canvas;
    const int w = std::clamp(static_cast<int>(std::ceil(canvas.width() * f)), 1, canvas.width());
    const int h = static_cast<int>(std::lround(double(w) * canvas.height() / canvas.width()));
    return {w, std::clamp(h, 1, canvas.height())};
}

QRect AnimatedImage::visiblePart(QSize canvas, QSize held, QSize box, BoxFit fit) {
    const QRect whole(QPoint(), held);
    if (fit != BoxFit::Fill || box.isEmpty() || canvas.isEmpty() || held.isEmpty())
        return whole;
    // The box covered by the picture scaled by f shows box / f of its canvas pixels, which are
    // held at held / canvas each; rounded up so that nothing the box shows is cut.
    const double f =
        std::max(double(box.width()) / canvas.width(), double(box.height()) / canvas.height());
    const double s = double(held.width()) / canvas.width();
    const int w = std::min(held.width(), static_cast<int>(std::ceil(box.width() / f * s - 1e-6)));
    const int h = std::min(held.height(), static_cast<int>(std::ceil(box.height() / f * s - 1e-6)));
    return {(held.width() - w) / 2, (held.height() - h) / 2, std::max(w, 1), std::max(h, 1)};
}

void AnimatedImage::keepFramesWithin(qint64 bytes) {
    std::size_t keep = 0;
    qint64 total = 0;
    while (keep < frames.size() && (keep == 0 || total + frames[keep].sizeInBytes() <= bytes))
        total += frames[keep++].sizeInBytes();
    frames.resize(keep);
    delaysMs.resize(std::min(delaysMs.size(), keep));
}

AnimatedImage AnimatedImage::decode(const QByteArray& data, double scale, QSize box, BoxFit fit,
                                    qint64 frameBytes) {
    if (data.size() > kMaxEncodedBytes)
        return {};
    // A tiny file may announce a huge canvas and many frames, each decoded to the full canvas,
    // or a document that takes minutes to draw: judge it from its header before decoding
    // anything.
    return decodeJudged(data, judgeDecode(data, box, fit), scale, box, fit, frameBytes);
}

AnimatedImage AnimatedImage::decodeJudged(const QByteArray& data, const DecodeJudgement& judged,
                                          double scale, QSize box, BoxFit fit, qint64 frameBytes) {
    if (data.size() > kMaxEncodedBytes || !judged.allowed)
        return {};
    const QByteArray& input = judged.decoderInput.isEmpty() ? data : judged.decoderInput;
    AnimatedImage out;
    DecodeDevice device(input);
    // The reader of the kind judged, not one picked again from the bytes.
    QImageReader reader(&device, judged.kind);
    const bool animated = judged.animated;
    const QSize canvas = judged.canvas;
    const QSize held = judged.held;
    const QRect visible = visiblePart(canvas, held, box, fit);
    if (judged.byRows) {
        QImage frame = decodePngByRows(input, held, visible);
        if (frame.isNull())
            return {};
        frame.setDevicePixelRatio(scale * held.width() / canvas.width());
        out.frames.push_back(std::move(frame));
        out.delaysMs.push_back(100);
        out.loopCount = 1;
        return out;
    }
    const bool direct = judged.direct;
    if (direct) {
        reader.setScaledSize(held);
        if (visible.size() != held)
            reader.setScaledClipRect(visible);
    }
    qint64 decoded = 0;
    for (int guard = 0; guard < kMaxFrames; ++guard) {
        QImage frame = reader.read();
        // A decode called off part way gives what it read so far: never kept.
        if (DecodeDevice::stopped())
            return {};
        if (frame.isNull())
            break;
        // The frame's own size in points is kept whatever size its pixels are held at (a cropped
        // frame: its part's size).
        const double whole = direct ? canvas.width() : frame.width();
        double heldWidth = direct ? held.width() : frame.width();
        if (!direct && !box.isEmpty()) {
            const QSize smaller = heldSize(frame.size(), box, fit);
            const QRect part = visiblePart(frame.size(), smaller, box, fit);
            heldWidth = smaller.width();
            if (smaller != frame.size())
                frame = heldAt(frame, smaller);
            if (part.size() != smaller)
                frame = frame.copy(part);
        }
        // In place where the pixel sizes match (RGB32 and ARGB32 from the readers).
        frame.convertTo(QImage::Format_ARGB32_Premultiplied);
        // Frames the header did not announce (or a format that announces nothing) still count.
        decoded += frame.sizeInBytes();
        if (frame.isNull() || decoded > kMaxDecodedBytes)
            return {};
        // Past its share of the program's pictures, a picture plays the frames that fit.
        if (!out.frames.empty() && decoded > frameBytes)
            break;
        frame.setDevicePixelRatio(scale * heldWidth / whole);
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
