// What decoding a picture takes, judged from its header before any pixel is decoded: the bytes
// its decoder allocates (counted as the decoder itself counts them, whatever bytes a peer put
// between the markers and chunks), the bytes held afterwards, and the pixels worked through. A
// picture past any of the bounds is refused before its decoder starts.
#pragma once

#include "kit/ui/AnimatedImage.h"

#include <QByteArray>
#include <QSize>

class QImageReader;

namespace kit::ui {

struct DecodeJudgement {
    bool allowed = false;
    bool animated = false;
    bool byRows = false;   // read a row at a time to the held size (PngRows)
    bool direct = false;   // the reader decodes straight to the held size (setScaledSize)
    bool scalable = false; // a vector picture, held at the size the box draws it
    int frames = 1;        // announced by the header
    QSize canvas;          // what every frame decodes onto
    QSize held;            // what each frame is held at
    // The most the decoder allocates while it runs (its pixels and its own buffers), and what the
    // frames held afterwards take; each is judged against the decoded bound.
    qint64 decoderBytes = 0;
    qint64 heldBytes = 0;
    // Everything one decode holds at its peak: the decoder, the held frames and the passing
    // copies made while bringing a frame to its held size.
    qint64 peakBytes = 0;
    // Pixels the decoder works through (canvas x frames; for a progressive JPEG also the blocks
    // each of its scans walks), or for a vector picture what it draws weighted as pixels: what
    // the decode's time follows.
    qint64 work = 0;
};

// The most pixels any decode works through (a still canvas, all the frames of an animated one, a
// progressive JPEG's scans, a vector picture's drawing weighed as pixels): what bounds a decode's
// time, whatever its bytes.
constexpr qint64 kMaxDecodePixels = 64 * 1024 * 1024;
// A vector picture's document: its bytes and its elements (each drawn across the picture).
constexpr qint64 kMaxSvgBytes = 1024 * 1024;
constexpr int kMaxSvgElements = 4000;
// References that draw a group again (and may nest).
constexpr int kMaxSvgUses = 8;
// Work past this goes to the decode lane of slow pictures, so small ones never wait behind it.
constexpr qint64 kLightDecodeWork = 4 * 1024 * 1024;

// `reader` is open on `data` (the format decided from the content); `box` and `fit` as for
// AnimatedImage::decode. Reads only the header (a GIF's frames are counted by its reader).
DecodeJudgement judgeDecode(QImageReader& reader, const QByteArray& data, QSize box,
                            BoxFit fit = BoxFit::Cover);
// The same judgement for bytes alone (a reader of its own).
DecodeJudgement judgeDecode(const QByteArray& data, QSize box, BoxFit fit = BoxFit::Cover);

} // namespace kit::ui
