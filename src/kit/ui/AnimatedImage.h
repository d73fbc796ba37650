// AnimatedImage: the decoded frames of an image file with their display times; a still image is
// one frame. Decodes the raster kinds DecodeJudge judges (PNG, JPEG, WebP, (animated) GIF and
// Qt's other raster readers), within fixed bounds on what a picture's bytes and its decoded frames
// may take: a picture past them, or of any other kind (a vector picture), decodes as a null image.
// A picture may be decoded at no more than the pixels it is drawn in.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

namespace kit::ui {

struct DecodeJudgement;

// How a picture is drawn in its pixel box, which decides what of it is kept.
enum class BoxFit {
    Cover, // the whole picture, at the smallest size that still covers the box
    Fill,  // aspect fill: only the centred part the box shows, at the size that covers the box
    Fit,   // aspect fit: the whole picture, at the largest size that fits in the box
    // scale to fill: the whole picture, each side at no more than the box's (its aspect is not
    // kept, so its size in points is right in width only)
    Stretch,
};

struct AnimatedImage {
    // The most encoded bytes a picture may have (a download or a file).
    static constexpr qint64 kMaxEncodedBytes = 16 * 1024 * 1024;
    // The most one decoded picture may take, all its frames together (32-bit pixels).
    static constexpr qint64 kMaxDecodedBytes = 64 * 1024 * 1024;
    // Frames past this many are dropped.
    static constexpr int kMaxFrames = 2000;

    std::vector<QImage> frames;
    std::vector<int> delaysMs; // one per frame
    int loopCount = 0;         // 0: forever

    // A null image when the data is not a picture or is past the bounds above; the bounds are
    // checked from the header before any frame is decoded, on what the decoder itself allocates
    // and on what is held afterwards (all frames). `box` (pixels, empty for the whole picture): a
    // larger picture is held at the size `fit` gives it (heldSize), its aspect kept, cropped to the
    // part the box shows (visiblePart), and its frames carry the device pixel ratio that keeps the
    // picture's size in points (a cropped frame is the visible part's size in points). Frames past
    // `frameBytes` in all are not read (the first frame always is). Which kinds decode, what each
    // kind's decoder allocates, and the bounds on a decode's work, are judged as DecodeJudge says;
    // a decode called off (the program ending) gives a null image.
    static AnimatedImage decode(const QByteArray& data, double scale = 1, QSize box = {},
                                BoxFit fit = BoxFit::Cover, qint64 frameBytes = kMaxDecodedBytes);
    // The same for a picture already judged for this box and fit (judgeDecode on `data`): its
    // header is not read again.
    static AnimatedImage decodeJudged(const QByteArray& data, const DecodeJudgement& judged,
                                      double scale, QSize box, BoxFit fit, qint64 frameBytes);
    static AnimatedImage fromFile(const QString& path, double scale = 1, QSize box = {});
    // The size a picture of `canvas` pixels is held at for `box` (the canvas when the box is
    // empty or not smaller).
    static QSize coverSize(QSize canvas, QSize box);
    // The same for each way of drawing it (Fill and Cover hold at coverSize, before any crop).
    // Also the size a picture decoded whole is brought to.
    static QSize heldSize(QSize canvas, QSize box, BoxFit fit);
    // The part of a picture of `canvas` pixels, held at `held`, that a box shows: in Fill, the
    // centred part of the box's aspect (as aspect fill shows it); else the whole.
    static QRect visiblePart(QSize canvas, QSize held, QSize box, BoxFit fit);
    // The first frames that take no more than `bytes` in all (the first one always).
    void keepFramesWithin(qint64 bytes);

    bool isNull() const { return frames.empty(); }
    bool isAnimated() const { return frames.size() > 1; }
    QImage first() const { return frames.empty() ? QImage() : frames.front(); }
    int durationMs() const;
    qsizetype byteCost() const;
};

} // namespace kit::ui
