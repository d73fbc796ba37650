// AnimatedImage decoding through QImageReader (GIF frames with their delays), each kind judged on
// what its decoder really allocates.
#include "kit/ui/AnimatedImage.h"

#include "kit/ui/PngRows.h"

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

int byteAt(const QByteArray& data, qsizetype i) {
    return i < data.size() ? static_cast<unsigned char>(data[i]) : 0;
}
qint64 bigEndian(const QByteArray& data, qsizetype at, int bytes) {
    qint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | byteAt(data, at + i);
    return v;
}

// What one decode of a still picture takes while it runs, beyond the frame it yields.
struct DecodeCost {
    bool readerScales = false; // the reader decodes straight to the held size
    bool byRows = false;       // read a row at a time to the held size (PngRows)
    double bytesPerPixel = 16; // what the reader holds per canvas pixel when it decodes whole
    qint64 fixedBytes = 0;     // buffers of the decoder's own (a progressive JPEG's coefficients)
};

// A JPEG decodes scaled through the decoder's own scaling; a progressive one (or one whose
// components come in separate scans) first keeps every coefficient of the whole picture: 64
// 16-bit values per 8 x 8 block of each component, the blocks rounded up to whole MCUs.
DecodeCost jpegCost(const QByteArray& data) {
    DecodeCost cost;
    cost.readerScales = true;
    cost.bytesPerPixel = 4;
    bool multiScan = false;
    qint64 coefficients = 0;
    int components = 0;
    for (qsizetype at = 2; at + 4 <= data.size();) {
        if (byteAt(data, at) != 0xFF)
            break;
        const int marker = byteAt(data, at + 1);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        const qsizetype length = bigEndian(data, at + 2, 2);
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            const qint64 h = bigEndian(data, at + 5, 2), w = bigEndian(data, at + 7, 2);
            components = byteAt(data, at + 9);
            multiScan = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            int hmax = 1, vmax = 1;
            for (int c = 0; c < components; ++c) {
                hmax = std::max(hmax, byteAt(data, at + 11 + 3 * c) >> 4);
                vmax = std::max(vmax, byteAt(data, at + 11 + 3 * c) & 15);
            }
            for (int c = 0; c < components; ++c) {
                const int hs = std::max(1, byteAt(data, at + 11 + 3 * c) >> 4);
                const int vs = std::max(1, byteAt(data, at + 11 + 3 * c) & 15);
                const qint64 bw = (w * hs + 8 * hmax - 1) / (8 * hmax);
                const qint64 bh = (h * vs + 8 * vmax - 1) / (8 * vmax);
                coefficients += (bw + hs - 1) / hs * hs * ((bh + vs - 1) / vs * vs) * 64 * 2;
            }
        } else if (marker == 0xDA) { // the first scan: all components in it, or not
            multiScan = multiScan || byteAt(data, at + 4) < components;
            break;
        }
        at += 2 + length;
    }
    if (multiScan)
        cost.fixedBytes = coefficients;
    return cost;
}

// Qt's PNG reader decodes scaled only for 8-bit truecolour without interlacing; every other kind
// without interlacing is read a row at a time here, and an interlaced one is decoded whole in its
// own format (one byte a pixel for palette and grey, two for 16-bit grey, eight for 16-bit
// colour; four or eight once transparency is added to grey).
DecodeCost pngCost(const QByteArray& data) {
    DecodeCost cost;
    if (data.size() < 33 || data.mid(12, 4) != "IHDR")
        return cost;
    const int depth = byteAt(data, 24), type = byteAt(data, 25);
    const bool interlaced = byteAt(data, 28) != 0;
    bool transparency = false;
    for (qsizetype at = 8; at + 8 <= data.size();) {
        const QByteArray chunk = data.mid(at + 4, 4);
        if (chunk == "IDAT")
            break;
        transparency = transparency || chunk == "tRNS";
        at += 12 + bigEndian(data, at, 4);
    }
    cost.readerScales = depth == 8 && (type == 2 || type == 6) && !interlaced;
    cost.byRows = !interlaced && !cost.readerScales;
    if (type == 3)
        cost.bytesPerPixel = 1;
    else if (type == 0 && !transparency)
        cost.bytesPerPixel = depth == 16 ? 2 : 1;
    else
        cost.bytesPerPixel = depth == 16 ? 8 : 4;
    return cost;
}

DecodeCost costOf(const QByteArray& format, const QByteArray& data) {
    if (format == "jpeg" || format == "jpg")
        return jpegCost(data);
    if (format == "png")
        return pngCost(data);
    DecodeCost cost;
    // GIF and WebP frames are decoded onto the whole canvas at four bytes a pixel; other kinds
    // (TIFF's float pixels among them) are judged at the widest pixel Qt decodes to.
    if (format == "gif" || format == "webp")
        cost.bytesPerPixel = 4;
    return cost;
}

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

// Whether `pixels` of `bytesPerPixel` plus `fixed` bytes fit in the decoded budget.
bool decoderFits(QSize pixels, double bytesPerPixel, qint64 fixed) {
    const double bytes = double(pixels.width()) * pixels.height() * bytesPerPixel + double(fixed);
    return bytes <= double(AnimatedImage::kMaxDecodedBytes);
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
    const QSize held = heldSize(canvas, box, fit);
    const QRect visible = visiblePart(canvas, held, box, fit);
    const DecodeCost cost = costOf(reader.format(), data);
    if (cost.byRows && !animated) {
        if (canvas.isEmpty() || !fitsBudget(held, 1))
            return {};
        QImage frame = decodePngByRows(data, held);
        if (frame.isNull())
            return {};
        if (visible.size() != held)
            frame = frame.copy(visible);
        frame.setDevicePixelRatio(scale * held.width() / canvas.width());
        out.frames.push_back(std::move(frame));
        out.delaysMs.push_back(100);
        out.loopCount = 1;
        return out;
    }
    const bool direct = held != canvas && !animated && cost.readerScales;
    if (!canvas.isEmpty()) {
        // What the decoder itself allocates, then what is held afterwards.
        const bool decoderOk =
            direct ? decoderFits(held, kBytesPerPixel, cost.fixedBytes)
                   : decoderFits(canvas, animated ? kBytesPerPixel : cost.bytesPerPixel,
                                 cost.fixedBytes);
        if (!decoderOk || !fitsBudget(animated ? canvas : held, std::min(announced, kMaxFrames)))
            return {};
    }
    if (direct) {
        reader.setScaledSize(held);
        if (visible.size() != held)
            reader.setScaledClipRect(visible);
    }
    qint64 decoded = 0;
    for (int guard = 0; guard < kMaxFrames; ++guard) {
        QImage frame = reader.read();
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
