// What decoding a picture takes, judged from its header before any pixel is decoded: the bytes
// its decoder allocates (counted as the decoder itself counts them, whatever bytes a peer put
// between the markers and chunks), the bytes held afterwards, and the pixels worked through. A
// picture past any of the bounds is refused before its decoder starts.
//
// Judged: the raster kinds Qt's readers decode - JPEG, PNG, GIF and WebP, and BMP, ICO, ICNS,
// TIFF, TGA, WBMP, PBM/PGM/PPM, XBM, XPM and MNG. Each decodes onto a canvas its header announces,
// so what it takes follows from that header; an icon (ICO or CUR) is judged by the header of the
// picture its decoded entry holds, not by its directory. Any other kind is refused unread, vector
// pictures (SVG, SVGZ) above all: what one costs follows from what it draws, which only its
// renderer knows, and every reading of its text beside the renderer's has drifted from it. The kind
// is the one Qt's reader picks from the bytes, the one that would decode them, whatever the address
// or the server says. The program's own vector icons are drawn from its resources, not through
// here.
#pragma once

#include "kit/ui/AnimatedImage.h"

#include <QByteArray>
#include <QSize>
#include <QString>

class QImageReader;

namespace kit::ui {

struct DecodeJudgement {
    bool allowed = false;
    bool animated = false;
    bool byRows = false; // read a row at a time to the held size (PngRows)
    bool direct = false; // the reader decodes straight to the held size (setScaledSize)
    // The kind Qt's reader picked from the bytes ("svg", "png", ...; empty when none reads them),
    // and whether it is one not judged here (refused before anything past the kind is read).
    QByteArray kind;
    bool unjudgedKind = false;
    int frames = 1; // announced by the header
    QSize canvas;   // what every frame decodes onto
    QSize held;     // what each frame is held at
    // The most the decoder allocates while it runs (its pixels and its own buffers), and what the
    // frames held afterwards take; each is judged against the decoded bound.
    qint64 decoderBytes = 0;
    qint64 heldBytes = 0;
    // Everything one decode holds at its peak: the decoder, the held frames and the passing
    // copies made while bringing a frame to its held size.
    qint64 peakBytes = 0;
    // Pixels the decoder works through (canvas x frames; for a progressive JPEG also the blocks
    // each of its scans walks): what the decode's time follows.
    qint64 work = 0;
    // When not empty, the bytes the decoder reads in place of the picture's: a PNG's without its
    // text chunks, which its readers would inflate (up to 8 MB each) and copy whole, a JPEG's
    // without its comments and the metadata segments its reader copies; none of it draws.
    QByteArray decoderInput;
    // Why a picture of a judged kind is refused, for the log ("its image data inflates past ...").
    QString refusal;
};

// The most pixels any decode works through (a still canvas, all the frames of an animated one, a
// progressive JPEG's scans): what bounds a decode's time, whatever its bytes.
constexpr qint64 kMaxDecodePixels = 64 * 1024 * 1024;
// Work past this goes to the decode lane of slow pictures, so small ones never wait behind it.
constexpr qint64 kLightDecodeWork = 4 * 1024 * 1024;

// Whether pictures of `kind` (a format name of Qt's readers) are judged, and so may be decoded.
bool isJudgedKind(const QByteArray& kind);

// `reader` is open on `data` (the format decided from the content); `box` and `fit` as for
// AnimatedImage::decode. Reads only the header (a GIF's frames are counted by its reader) and,
// for a PNG, its list of chunks: a PNG whose image data goes on past what its rows need is
// refused (its decoder inflates the data to its end), as is an icon's PNG holding more than a
// little text; for a JPEG, its list of markers (the metadata its reader would copy is left out of
// what the decoder is handed); for a TIFF, the tags of its first directory (past a small total,
// refused unread).
DecodeJudgement judgeDecode(QImageReader& reader, const QByteArray& data, QSize box,
                            BoxFit fit = BoxFit::Cover);
// The same judgement for bytes alone (a reader of its own).
DecodeJudgement judgeDecode(const QByteArray& data, QSize box, BoxFit fit = BoxFit::Cover);

} // namespace kit::ui
