// DecodeJudge: each kind's header read the way its decoder reads it (libjpeg's marker walk,
// libpng's chunks, a GIF's blocks, a WebP's chunks, an SVG's tags), and what Qt's reader for that
// kind allocates around the decoder.
#include "kit/ui/DecodeJudge.h"

#include "kit/ui/AnimatedImage.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kit::ui {

namespace {

constexpr qint64 kBytesPerPixel = 4; // every frame is kept as ARGB32 premultiplied

int byteAt(const QByteArray& data, qsizetype i) {
    return i >= 0 && i < data.size() ? static_cast<unsigned char>(data[i]) : 0;
}
qint64 bigEndian(const QByteArray& data, qsizetype at, int bytes) {
    qint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | byteAt(data, at + i);
    return v;
}
qint64 littleEndian(const QByteArray& data, qsizetype at, int bytes) {
    qint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | byteAt(data, at + i);
    return v;
}
qint64 pixelsOf(QSize s) {
    return s.isEmpty() ? 0 : qint64(s.width()) * s.height();
}

// What one decode takes while it runs, by kind.
struct DecodeCost {
    bool readerScales = false; // the reader decodes straight to the size it is asked for
    bool byRows = false;       // read a row at a time to the held size (PngRows)
    double bytesPerPixel = 16; // what the reader holds per canvas pixel when it decodes whole
    qint64 fixedBytes = 0;     // buffers of the decoder's own (a progressive JPEG's coefficients)
    qint64 scanWork = 0;       // blocks entropy-decoded, in pixels' work (a JPEG's scans)
    bool refused = false;      // a document judged past its bounds before its reader parses it
};

// libjpeg's walk from one marker to the next: bytes that are not 0xFF are skipped (it only warns
// of "extraneous bytes"), as are fill bytes and a stuffed zero; markers without a length (restart
// markers, TEM) carry nothing. The walk goes on through every scan to the end, as libjpeg reads
// every scan of a progressive picture before it gives the first row. A progressive JPEG, one whose
// components come in separate scans, or one of a process we do not know keeps every coefficient of
// the whole picture: 64 16-bit values per 8 x 8 block of each component, the blocks rounded up to
// whole MCUs. Whatever the walk cannot read is judged that way too, so a damaged header never
// counts less than libjpeg.
DecodeCost jpegCost(const QByteArray& data, QSize canvas, QSize decoded) {
    DecodeCost cost;
    cost.readerScales = true;
    cost.bytesPerPixel = 4;
    bool sawFrame = false, sawScan = false, multiScan = true;
    int components = 3;
    std::vector<std::pair<int, int>> sampling; // per component
    std::vector<int> ids;                      // per component
    std::vector<qint64> blocks;                // per component, rounded up to whole MCUs
    const qint64 w = canvas.width(), h = canvas.height();
    // No frame header of ours to read: every component at full resolution, padded.
    qint64 allBlocks = components * ((w + 31) / 8 + 4) * ((h + 31) / 8 + 4);
    // A block walked in a scan takes what a pixel decoded takes, or less (measured: 5 to 9 ns a
    // block against 15 to 45 a pixel); each scan starts with its tables and buffers made anew.
    constexpr qint64 kScanStartWork = 64;
    qint64 scanWork = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype at = 2; at < size;) {
        while (at < size && bytes[at] != 0xFF)
            ++at;
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const int marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9)
            break; // a second start or the end: libjpeg reads no further
        const qint64 length = bigEndian(data, at, 2);
        const bool sof =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && !sawFrame) {
            sawFrame = true;
            components = std::clamp(byteAt(data, at + 7), 1, 10);
            // Baseline and extended sequential (Huffman or arithmetic) may decode a row of MCUs
            // at a time; every other process keeps the whole picture's coefficients.
            multiScan = !(marker == 0xC0 || marker == 0xC1 || marker == 0xC9);
            int hmax = 1, vmax = 1;
            for (int c = 0; c < components; ++c) {
                const int hv = byteAt(data, at + 9 + 3 * c);
                sampling.emplace_back(std::clamp(hv >> 4, 1, 4), std::clamp(hv & 15, 1, 4));
                ids.push_back(byteAt(data, at + 8 + 3 * c));
                hmax = std::max(hmax, sampling.back().first);
                vmax = std::max(vmax, sampling.back().second);
            }
            allBlocks = 0;
            for (const auto& [hs, vs] : sampling) {
                const qint64 bw = (w * hs + 8 * hmax - 1) / (8 * hmax);
                const qint64 bh = (h * vs + 8 * vmax - 1) / (8 * vmax);
                blocks.push_back((bw + hs - 1) / hs * hs * ((bh + vs - 1) / vs * vs));
                allBlocks += blocks.back();
            }
        } else if (marker == 0xDA) {
            const int inScan = byteAt(data, at + 2);
            if (!sawScan)
                multiScan = multiScan || !sawFrame || inScan < components;
            sawScan = true;
            // A picture of one scan is decoded as its pixels are: libjpeg reads no second one.
            if (!multiScan)
                break;
            // libjpeg walks every block of each component a scan names, however few bits the
            // scan holds (a run of empty blocks is still walked block by block).
            qint64 walked = 0;
            for (int k = 0; k < inScan; ++k) {
                const auto id = std::find(ids.begin(), ids.end(), byteAt(data, at + 3 + 2 * k));
                if (id == ids.end()) {
                    walked = allBlocks;
                    break;
                }
                walked += blocks[std::size_t(id - ids.begin())];
            }
            scanWork = std::min(scanWork + walked + kScanStartWork, qint64(1) << 60);
        }
        at += std::max<qint64>(length, 2);
    }
    if (!sawScan)
        multiScan = true;
    if (multiScan) {
        cost.fixedBytes = allBlocks * 64 * 2;
        cost.scanWork = scanWork;
    }
    // A row of MCUs of every component and the upsampling context around it, at the width the
    // decoder outputs (up to 4 x 4 sampling, 8 rows a block, three such buffers).
    cost.fixedBytes += qint64(std::max(decoded.width(), 1)) * components * 32 * 3 + 64 * 1024;
    return cost;
}

// The size Qt's JPEG reader decodes at when asked for `scaled`: libjpeg's DCT scaling by 1/2,
// 1/4 or 1/8 at most, chosen from the whole quotient of the sides, then scaled to the size asked
// for from there.
QSize jpegDecodedSize(QSize canvas, QSize scaled) {
    if (scaled.isEmpty() || scaled == canvas)
        return canvas;
    const int q = std::min(canvas.width() / scaled.width(), canvas.height() / scaled.height());
    const int d = q >= 8 ? 8 : q >= 4 ? 4 : q >= 2 ? 2 : 1;
    return {(canvas.width() + d - 1) / d, (canvas.height() + d - 1) / d};
}

// libpng reads IHDR first (anything else first is an error) and tRNS only before the image data.
// Qt's PNG reader decodes scaled only for 8-bit truecolour without interlacing; every other kind
// without interlacing is read a row at a time here, and an interlaced one is decoded whole in its
// own format (one byte a pixel for palette and grey, two for 16-bit grey, eight for 16-bit
// colour; four or eight once transparency is added to grey).
DecodeCost pngCost(const QByteArray& data) {
    DecodeCost cost;
    if (data.size() < 33 || data.mid(12, 4) != "IHDR")
        return cost; // judged at the widest pixel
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
    if (type == 3 && depth <= 8)
        cost.bytesPerPixel = 1;
    else if (type == 0 && !transparency)
        cost.bytesPerPixel = depth == 16 ? 2 : 1;
    else
        cost.bytesPerPixel = depth == 16 ? 8 : 4;
    return cost;
}

// Qt's GIF reader decodes every frame onto the whole logical screen, and keeps a second screen
// for frames that restore what was under them (disposal 3). Blocks it would read differently
// from this walk count as such a frame.
bool gifRestoresFrames(const QByteArray& data) {
    const auto skipColours = [&](qsizetype at, int flags) {
        return flags & 0x80 ? at + (qsizetype(3) << ((flags & 7) + 1)) : at;
    };
    const auto skipSubBlocks = [&](qsizetype at) {
        while (at < data.size()) {
            const int n = byteAt(data, at);
            at += 1 + n;
            if (n == 0)
                break;
        }
        return at;
    };
    qsizetype at = skipColours(13, byteAt(data, 10));
    while (at < data.size()) {
        const int block = byteAt(data, at);
        if (block == 0x21) {
            if (byteAt(data, at + 1) == 0xF9 && ((byteAt(data, at + 3) >> 2) & 7) >= 3)
                return true;
            at = skipSubBlocks(at + 2);
        } else if (block == 0x2C) {
            at = skipSubBlocks(skipColours(at + 10, byteAt(data, at + 9)) + 1);
        } else {
            return block != 0x3B;
        }
    }
    return false;
}

// Qt's WebP reader decodes into a picture of the canvas; a lossless bitstream (the picture's or
// its alpha's) is first decoded whole inside libwebp at four bytes a pixel, an alpha plane at
// one, and an animation is composed onto a second canvas.
double webpBytesPerPixel(const QByteArray& data, bool animated) {
    double perPixel = 4;
    bool lossless = false, alpha = false;
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArray chunk = data.mid(at, 4);
        lossless = lossless || chunk == "VP8L";
        alpha = alpha || chunk == "ALPH";
        at += 8 + ((littleEndian(data, at + 4, 4) + 1) & ~qint64(1));
    }
    if (lossless || alpha)
        perPixel += 4; // an alpha plane may be lossless too
    if (animated)
        perPixel += 4;
    return perPixel;
}

// An SVG is parsed whole, then each element is drawn: its work follows what it draws, not its
// canvas. What QtSvg does is bounded from the document's text, never by drawing it: every path's
// pieces (curves flattened to lines, each piece walked by the stroker and the rasterizer), its
// length, and its dashes (each dash is a shape of its own to the stroker, so a path of a few
// bytes drawn in dashes of a fraction of a unit is millions of shapes: the path's length over the
// dash period, counted in device pixels where the scale enlarges it, as a pen that does not scale
// dashes there); each element and each glyph filled across the drawn size; each filter, mask,
// pattern or marker a layer of the drawn size; every `use` drawing its reference again (a
// reference may hold references: 2^uses at most). Every bound is taken on the cautious side: the
// smallest dash period and the widest stroke anywhere in the document apply to every element.
// Compressed documents, entity and attribute declarations (which could expand to any number of
// elements, or give every element a default attribute) and embedded pictures (decoded outside
// any judgement) are refused.
struct SvgDocument {
    bool ok = false;
    qint64 elements = 0;
    int uses = 0;
    qint64 layers = 0;    // filters, masks, patterns, markers, clip paths
    qint64 textChars = 0; // characters between tags: glyphs, style sheets
    qint64 styleRules = 0;
    double segments = 0;    // lines, curves and arcs as the path holds them
    double pieces = 0;      // line pieces, curves flattened
    double length = 0;      // path length in user units
    double dashLength = 0;  // the same, in device pixels where that is longer (but for the view)
    bool cosmetic = false;  // a pen may dash in device pixels (not scaling, or zero wide)
    double pixelLength = 0; // path length in device pixels, at most the drawn size a piece
    double dashPeriod = 0;  // the smallest anywhere (0: no dashes)
    double strokeWidth = 1; // the widest anywhere, in user units
    double fontSize = 16;   // the largest anywhere, in user units
    double scale = 1;       // the largest of the transforms' scales
    QSizeF view;            // the root's user units (its view box, else its size)
};

constexpr int kMaxSvgDepth = 256;
// Pieces a flattened curve takes at most (the flattening splits by a bounded depth), and an arc
// (at most five curves).
constexpr double kCurvePieces = 32;
constexpr double kArcPieces = 5 * kCurvePieces;

bool isSvgSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A number as SVG writes it (sign, digits, fraction, exponent) at `at`, which moves past it.
bool svgNumber(const QByteArray& s, qsizetype& at, double& value) {
    qsizetype i = at;
    while (i < s.size() && (isSvgSpace(byteAt(s, i)) || s[i] == ','))
        ++i;
    const qsizetype begin = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    bool digits = false;
    while (i < s.size() && std::isdigit(byteAt(s, i)))
        ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(byteAt(s, i)))
            ++i, digits = true;
    }
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        qsizetype e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        if (e < s.size() && std::isdigit(byteAt(s, e))) {
            while (e < s.size() && std::isdigit(byteAt(s, e)))
                ++e;
            i = e;
        }
    }
    value = s.mid(begin, i - begin).toDouble();
    // A number past any drawing still counts as one that large.
    if (!std::isfinite(value))
        value = value < 0 ? -1e12 : 1e12;
    value = std::clamp(value, -1e12, 1e12);
    at = i;
    return true;
}

// Every number of a list, in order.
std::vector<double> svgNumbers(const QByteArray& s) {
    std::vector<double> out;
    double v = 0;
    for (qsizetype at = 0; at < s.size();) {
        if (svgNumber(s, at, v))
            out.push_back(v);
        else
            ++at;
    }
    return out;
}

// A length attribute in user units, on the large side: a unit or a percentage at its largest.
double svgLength(const QByteArray& s, double viewMax) {
    qsizetype at = 0;
    double v = 0;
    if (!svgNumber(s, at, v))
        return 0;
    v = std::abs(v);
    while (at < s.size() && isSvgSpace(byteAt(s, at)))
        ++at;
    if (at < s.size() && s[at] == '%')
        return v * std::max(viewMax, 1.0) / 100 * 1.5;
    if (at < s.size() && std::isalpha(byteAt(s, at)))
        return v * 96; // an inch, the largest unit
    return v;
}

// Character references and the predefined entities replaced, as the XML reader does, so that a
// property written with them is read.
QByteArray svgUnescaped(const QByteArray& s) {
    if (!s.contains('&'))
        return s;
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype at = 0; at < s.size(); ++at) {
        const qsizetype semi = s[at] == '&' ? s.indexOf(';', at) : -1;
        if (semi < 0 || semi - at > 12) {
            out += s[at];
            continue;
        }
        const QByteArray name = s.mid(at + 1, semi - at - 1);
        uint code = 0;
        bool ok = false;
        if (name.startsWith("#x") || name.startsWith("#X"))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith('#'))
            code = name.mid(1).toUInt(&ok, 10);
        else if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos")
            code = name == "lt"     ? '<'
                   : name == "gt"   ? '>'
                   : name == "amp"  ? '&'
                   : name == "quot" ? '"'
                                    : '\'',
            ok = true;
        if (!ok) {
            out += s[at];
            continue;
        }
        const char32_t wide = char32_t(code);
        out += code < 0x80 ? QByteArray(1, char(code)) : QString::fromUcs4(&wide, 1).toUtf8();
        at = semi;
    }
    return out;
}

// The most a matrix [a c; b d] stretches any length by.
double stretchOf(double a, double b, double c, double d) {
    const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
    return std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
}

// The most a transform list may enlarge by: the product of each transform's stretch.
double svgTransformScale(const QByteArray& list) {
    double scale = 1;
    for (qsizetype at = 0; at < list.size();) {
        const qsizetype open = list.indexOf('(', at);
        if (open < 0)
            break;
        const qsizetype close = list.indexOf(')', open);
        const QByteArray name = list.mid(at, open - at).trimmed().toLower();
        const std::vector<double> n =
            svgNumbers(list.mid(open + 1, (close < 0 ? list.size() : close) - open - 1));
        const auto at_ = [&](std::size_t i, double fallback) {
            return i < n.size() ? n[i] : fallback;
        };
        double norm = 1;
        if (name.endsWith("matrix"))
            norm = stretchOf(at_(0, 1), at_(1, 0), at_(2, 0), at_(3, 1));
        else if (name.endsWith("scale"))
            norm = std::max(std::abs(at_(0, 1)), std::abs(at_(1, at_(0, 1))));
        else if (name.endsWith("skewx") || name.endsWith("skewy"))
            norm = stretchOf(1, 0, std::tan(at_(0, 0) * M_PI / 180), 1);
        if (!std::isfinite(norm))
            norm = 1e12;
        scale = std::min(scale * std::max(norm, 1e-12), 1e12);
        if (close < 0)
            break;
        at = close + 1;
    }
    return scale;
}

// A path's data walked as QtSvg walks it: pieces (a line one, a curve flattened, an arc as its
// curves) and the length through every control point (never shorter than the curve), each arc
// with its radii enlarged as they are to reach its end.
void svgPath(const QByteArray& d, double& segments, double& pieces, double& length) {
    const auto params = [](char c) {
        switch (std::tolower(c)) {
        case 'm':
        case 'l':
        case 't':
            return 2;
        case 'h':
        case 'v':
            return 1;
        case 'c':
            return 6;
        case 's':
        case 'q':
            return 4;
        case 'a':
            return 7;
        case 'z':
            return 0;
        default:
            return -1;
        }
    };
    char command = 0;
    double x = 0, y = 0, startX = 0, startY = 0, ctrlX = 0, ctrlY = 0;
    double p[7];
    for (qsizetype at = 0; at < d.size();) {
        while (at < d.size() && (isSvgSpace(byteAt(d, at)) || d[at] == ','))
            ++at;
        if (at >= d.size())
            break;
        if (std::isalpha(byteAt(d, at))) {
            command = d[at++];
            if (params(command) < 0)
                return; // the rest is not read
            if (params(command) == 0) {
                length += std::hypot(startX - x, startY - y);
                pieces += 1;
                segments += 1;
                x = ctrlX = startX;
                y = ctrlY = startY;
            }
            continue;
        }
        const int count = params(command);
        if (count <= 0)
            return;
        for (int i = 0; i < count; ++i)
            if (!svgNumber(d, at, p[i]))
                return;
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const double ox = relative ? x : 0, oy = relative ? y : 0;
        segments += std::tolower(command) == 'a' ? 5 : std::tolower(command) == 'm' ? 0 : 1;
        const auto to = [&](double nx, double ny) {
            length += std::hypot(nx - x, ny - y);
            x = nx;
            y = ny;
        };
        const auto via = [&](double cx, double cy) {
            length += std::hypot(cx - x, cy - y);
            x = cx;
            y = cy;
        };
        double ex = 0, ey = 0;
        switch (std::tolower(command)) {
        case 'm':
            x = startX = ox + p[0];
            y = startY = oy + p[1];
            command = relative ? 'l' : 'L'; // further pairs are lines
            break;
        case 'l':
            to(ox + p[0], oy + p[1]);
            pieces += 1;
            break;
        case 'h':
            to(ox + p[0], y);
            pieces += 1;
            break;
        case 'v':
            to(x, oy + p[0]);
            pieces += 1;
            break;
        case 'c':
            via(ox + p[0], oy + p[1]);
            via(ox + p[2], oy + p[3]);
            ctrlX = x, ctrlY = y;
            to(ox + p[4], oy + p[5]);
            pieces += kCurvePieces;
            break;
        case 's':
            // The first control point is the last one reflected (or the point itself).
            via(2 * x - ctrlX, 2 * y - ctrlY);
            via(ox + p[0], oy + p[1]);
            ctrlX = x, ctrlY = y;
            to(ox + p[2], oy + p[3]);
            pieces += kCurvePieces;
            break;
        case 'q':
            via(ox + p[0], oy + p[1]);
            ctrlX = x, ctrlY = y;
            to(ox + p[2], oy + p[3]);
            pieces += kCurvePieces;
            break;
        case 't':
            via(2 * x - ctrlX, 2 * y - ctrlY);
            ctrlX = x, ctrlY = y;
            to(ox + p[0], oy + p[1]);
            pieces += kCurvePieces;
            break;
        case 'a': {
            ex = ox + p[5];
            ey = oy + p[6];
            double rx = std::abs(p[0]), ry = std::abs(p[1]);
            const double chord = std::hypot(ex - x, ey - y);
            if (rx > 0 && ry > 0) {
                const double phi = p[2] * M_PI / 180;
                const double dx = (x - ex) / 2, dy = (y - ey) / 2;
                const double x1 = std::cos(phi) * dx + std::sin(phi) * dy;
                const double y1 = -std::sin(phi) * dx + std::cos(phi) * dy;
                const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
                const double grow = lambda > 1 ? std::sqrt(lambda) : 1;
                length += std::min(2 * M_PI * std::max(rx, ry) * grow, 1e15);
            }
            length += chord;
            x = ex;
            y = ey;
            pieces += kArcPieces;
            break;
        }
        }
        // A curve leaves its last control point for the next to reflect; anything else the point.
        if (!std::strchr("cCsSqQtT", command))
            ctrlX = x, ctrlY = y;
    }
}

// The smallest positive first value of each `name` property, and the largest, wherever they are
// written (attributes, style attributes, style sheets); true when one has no positive value.
bool svgProperty(const QByteArray& doc, const char* name, double viewMax, double& smallest,
                 double& largest) {
    bool nonPositive = false;
    const QByteArray key(name);
    for (qsizetype at = doc.indexOf(key); at >= 0; at = doc.indexOf(key, at + 1)) {
        qsizetype i = at + key.size();
        while (i < doc.size() && isSvgSpace(byteAt(doc, i)))
            ++i;
        if (i >= doc.size() || (doc[i] != '=' && doc[i] != ':'))
            continue;
        ++i;
        while (i < doc.size() && (isSvgSpace(byteAt(doc, i)) || doc[i] == '"' || doc[i] == '\''))
            ++i;
        qsizetype end = i;
        while (end < doc.size() && !std::strchr(";\"'<>{}!", doc[end]))
            ++end;
        const QByteArray value = doc.mid(i, end - i);
        // A pattern shorter than ours could only be read from a part of the list before its first
        // positive value, which makes no dash at all.
        bool positive = false;
        for (const double v : svgNumbers(value))
            if (v > 0) {
                const double length = key == "stroke-width" ? svgLength(value, viewMax) : v;
                smallest = smallest > 0 ? std::min(smallest, length) : length;
                largest = std::max(largest, length);
                positive = true;
                break;
            }
        nonPositive = nonPositive || !positive;
    }
    return nonPositive;
}

// The value of attribute `name` in a tag's attributes, unescaped (empty when missing).
QByteArray svgAttribute(const std::vector<std::pair<QByteArray, QByteArray>>& attributes,
                        const char* name) {
    for (const auto& [key, value] : attributes)
        if (key == name || key.endsWith(QByteArray(":") + name))
            return value;
    return {};
}

SvgDocument svgDocument(const QByteArray& data) {
    SvgDocument doc;
    if (data.size() > kMaxSvgBytes || data.startsWith("\x1f\x8b") || data.contains("<!ENTITY") ||
        data.contains("<!ATTLIST"))
        return doc;
    struct Open {
        double scale;
    };
    std::vector<Open> open;
    bool root = true;
    double viewMax = 1;
    std::vector<std::pair<QByteArray, QByteArray>> attributes;
    QByteArray sheets; // the text of every style element
    for (qsizetype at = 0; at < data.size();) {
        if (data[at] != '<') {
            // A character of UTF-8 once, not each of its bytes.
            const int c = byteAt(data, at);
            if (!isSvgSpace(c) && (c & 0xC0) != 0x80)
                ++doc.textChars;
            ++at;
            continue;
        }
        const auto skipPast = [&](const char* end) {
            const qsizetype e = data.indexOf(end, at);
            at = e < 0 ? data.size() : e + qsizetype(std::strlen(end));
        };
        if (data.mid(at, 4) == "<!--") {
            skipPast("-->");
            continue;
        }
        if (data.mid(at, 9) == "<![CDATA[") {
            const qsizetype e = data.indexOf("]]>", at);
            doc.textChars += (e < 0 ? data.size() : e) - at;
            skipPast("]]>");
            continue;
        }
        if (data.mid(at, 2) == "<?" || data.mid(at, 2) == "<!") {
            skipPast(">");
            continue;
        }
        if (data.mid(at, 2) == "</") {
            if (!open.empty())
                open.pop_back();
            skipPast(">");
            continue;
        }
        qsizetype end = at + 1;
        while (end < data.size() && !isSvgSpace(byteAt(data, end)) && data[end] != '>' &&
               data[end] != '/')
            ++end;
        QByteArray name = data.mid(at + 1, end - at - 1);
        if (const qsizetype colon = name.lastIndexOf(':'); colon >= 0)
            name = name.mid(colon + 1);
        // The attributes, to the end of the tag.
        attributes.clear();
        bool selfClosing = false;
        for (at = end; at < data.size();) {
            const int c = byteAt(data, at);
            if (isSvgSpace(c)) {
                ++at;
            } else if (c == '>') {
                ++at;
                break;
            } else if (c == '/') {
                selfClosing = true;
                ++at;
            } else {
                qsizetype e = at;
                while (e < data.size() && !isSvgSpace(byteAt(data, e)) && data[e] != '=' &&
                       data[e] != '>' && data[e] != '/')
                    ++e;
                const QByteArray key = data.mid(at, e - at);
                while (e < data.size() && isSvgSpace(byteAt(data, e)))
                    ++e;
                QByteArray value;
                if (e < data.size() && data[e] == '=') {
                    ++e;
                    while (e < data.size() && isSvgSpace(byteAt(data, e)))
                        ++e;
                    const char quote = e < data.size() ? data[e] : '\0';
                    if (quote == '"' || quote == '\'') {
                        const qsizetype close = data.indexOf(quote, e + 1);
                        const qsizetype stop = close < 0 ? data.size() : close;
                        value = svgUnescaped(data.mid(e + 1, stop - e - 1));
                        e = stop + 1;
                    }
                }
                selfClosing = false;
                attributes.emplace_back(key, value);
                at = std::max(e, at + 1);
            }
        }
        if (++doc.elements > kMaxSvgElements || open.size() >= std::size_t(kMaxSvgDepth))
            return doc;
        if (name == "image")
            return doc;
        if (name == "use")
            ++doc.uses;
        if (name == "filter" || name == "mask" || name == "pattern" || name == "marker" ||
            name == "clipPath" || name.startsWith("fe"))
            ++doc.layers;
        const QByteArray viewBox = svgAttribute(attributes, "viewBox");
        if (root) {
            // The user units the drawn size maps from.
            root = false;
            const std::vector<double> box = svgNumbers(viewBox);
            const double w = svgLength(svgAttribute(attributes, "width"), 0);
            const double h = svgLength(svgAttribute(attributes, "height"), 0);
            doc.view = box.size() >= 4 ? QSizeF(std::abs(box[2]), std::abs(box[3])) : QSizeF(w, h);
            viewMax = std::max({doc.view.width(), doc.view.height(), 1.0});
        }
        // The scale of this element's user units: its parents', its own transforms (as attribute
        // or style), and a view box of its own (a nested viewport, a symbol or a pattern) at its
        // largest, mapped onto the whole view.
        double scale = open.empty() ? 1 : open.back().scale;
        scale *= svgTransformScale(svgAttribute(attributes, "transform"));
        if (const QByteArray style = svgAttribute(attributes, "style"); style.contains("transform"))
            scale *= svgTransformScale(style.mid(style.indexOf("transform")));
        if (name != "svg" || !open.empty()) {
            const std::vector<double> box = svgNumbers(viewBox);
            if (box.size() >= 4)
                scale *= std::max(
                    1.0, viewMax / std::max(std::min(std::abs(box[2]), std::abs(box[3])), 1e-12));
        }
        scale = std::min(scale, 1e12);
        doc.scale = std::max(doc.scale, scale);

        double segments = 0, pieces = 0, length = 0;
        const auto len = [&](const char* attribute) {
            return svgLength(svgAttribute(attributes, attribute), viewMax);
        };
        if (name == "path") {
            svgPath(svgAttribute(attributes, "d"), segments, pieces, length);
        } else if (name == "polyline" || name == "polygon") {
            const std::vector<double> n = svgNumbers(svgAttribute(attributes, "points"));
            for (std::size_t i = 2; i + 1 < n.size(); i += 2)
                length += std::hypot(n[i] - n[i - 2], n[i + 1] - n[i - 1]);
            if (n.size() >= 4)
                length += std::hypot(n[n.size() - 2] - n[0], n[n.size() - 1] - n[1]);
            pieces = segments = double(n.size() / 2) + 1;
        } else if (name == "line") {
            length = std::hypot(len("x1") + len("x2"), len("y1") + len("y2"));
            pieces = segments = 1;
        } else if (name == "rect") {
            length = 2 * (len("width") + len("height"));
            pieces = 4 + 4 * kCurvePieces; // rounded corners at most
            segments = 8;
        } else if (name == "circle" || name == "ellipse") {
            length = 2 * M_PI * std::max({len("r"), len("rx"), len("ry")});
            pieces = 4 * kCurvePieces;
            segments = 4;
        }
        if (pieces > 0) {
            doc.segments += segments;
            doc.pieces += pieces;
            doc.length += length;
            doc.dashLength += length * std::max(1.0, scale);
            doc.pixelLength += length * scale;
        }
        if (!selfClosing)
            open.push_back({scale});
        if (name == "style" && !selfClosing) {
            const qsizetype e = data.indexOf("</", at);
            sheets += data.mid(at, (e < 0 ? data.size() : e) - at);
        }
    }
    const QByteArray unescaped = svgUnescaped(data);
    double widest = 0;
    svgProperty(unescaped, "stroke-dasharray", viewMax, doc.dashPeriod, widest);
    double narrowest = 0;
    const bool zeroWidth =
        svgProperty(unescaped, "stroke-width", viewMax, narrowest, doc.strokeWidth);
    double smallestFont = 0;
    svgProperty(unescaped, "font-size", viewMax, smallestFont, doc.fontSize);
    // A pen of no width is a cosmetic one, one pixel wide in any scale.
    doc.cosmetic = zeroWidth || unescaped.contains("non-scaling-stroke");
    // Style sheets match every rule against every element, and may give any element a transform.
    doc.styleRules = unescaped.count('{');
    sheets = svgUnescaped(sheets);
    for (qsizetype at = sheets.indexOf("transform"); at >= 0;
         at = sheets.indexOf("transform", at + 1)) {
        const qsizetype stop = sheets.indexOf(';', at), close = sheets.indexOf('}', at);
        const qsizetype to =
            std::min(stop < 0 ? sheets.size() : stop, close < 0 ? sheets.size() : close);
        const double s = svgTransformScale(sheets.mid(at + 9, to - at - 9));
        doc.scale = std::min(doc.scale * s, 1e12);
        doc.dashLength = std::min(doc.dashLength * std::max(1.0, s), 1e15);
        doc.pixelLength = std::min(doc.pixelLength * s, 1e15);
    }
    doc.ok = doc.uses <= kMaxSvgUses;
    return doc;
}

// The work and the bytes of drawing `doc` at `drawn` pixels (its user units scaled to cover it).
struct SvgDrawing {
    qint64 work = 0;
    qint64 bytes = 0;
};
SvgDrawing svgDrawing(const SvgDocument& doc, QSize drawn) {
    const double pixels = double(pixelsOf(drawn));
    const double side = double(drawn.width()) + drawn.height();
    const double view =
        doc.view.width() > 0 && doc.view.height() > 0
            ? std::max(drawn.width() / doc.view.width(), drawn.height() / doc.view.height())
            : 1;
    const double copies = double(1 << std::clamp(doc.uses, 0, 30));
    // A pen dashes in the user units of what it draws, unless it dashes in device pixels.
    const double dashed = doc.cosmetic ? doc.dashLength * std::max(1.0, view) : doc.length;
    const double dashes = doc.dashPeriod > 0 ? dashed / doc.dashPeriod : 0;
    // A stroke as wide in pixels as the drawing is at most the drawing.
    const double widthPixels = std::min(doc.strokeWidth * doc.scale * view, side);
    // A glyph is as large as the largest font, at most the drawing.
    const double fontPixels = std::min(doc.fontSize * doc.scale * view, side);
    const double glyphPixels = std::min(2 * fontPixels * fontPixels, pixels);
    // Work in pixels decoded: measured, a dash takes what some 300 to 1300 pixels take (a stroke
    // 2 and 30 pixels wide), a piece less; every pixel of a piece's outline (its length, and its
    // stroke's width) takes what 50 to 110 pixels take; each element is filled across the
    // drawing, each glyph across its size, its outline a few times its side.
    const double outline =
        std::min(doc.pixelLength * view + doc.pieces * widthPixels, doc.pieces * side);
    const double work =
        copies * (doc.segments * 64 + doc.pieces * 8 + outline * 256 +
                  dashes * (1024 + 64 * widthPixels) + double(doc.elements) * pixels / 16 +
                  double(doc.textChars) * (glyphPixels / 16 + fontPixels * 256)) +
        double(doc.layers) * pixels * 16 + double(doc.styleRules) * double(doc.elements) * 64;
    // Each piece and dash is a few elements of a path and of the stroker's outline (measured: 200
    // to 400 bytes a dash); a layer is a picture of the drawn size and its copy.
    const double bytes = copies * ((doc.segments + dashes) * 512 + double(doc.textChars) * 256) +
                         double(doc.elements) * 1024 + double(doc.layers) * pixels * 8;
    // Anything past counting (or not a number) counts as past every bound.
    const auto counted = [](double v) { return v >= 0 && v < 1e18 ? qint64(v) : qint64(1e18); };
    return {counted(work), counted(bytes)};
}

// The size every decoded frame takes. Qt reports a GIF's first frame, yet decodes each frame
// onto the whole logical screen its header announces (bytes 6 to 9, little-endian).
QSize canvasOf(QImageReader& reader, const QByteArray& data) {
    QSize size = reader.size();
    if (reader.format() == "gif" && data.size() >= 10)
        size = size.expandedTo(QSize(int(littleEndian(data, 6, 2)), int(littleEndian(data, 8, 2))));
    return size;
}

// A band of rows brought from the canvas to the held size (see AnimatedImage's heldAt and
// PngRows): the source rows in their own format and at four bytes, and the scaled rows twice.
qint64 bandBytes(QSize canvas, QSize held, double sourceBytesPerPixel) {
    if (held == canvas || held.isEmpty())
        return 0;
    const qint64 step = std::max<qint64>(1, 64 * qint64(held.height()) / canvas.height());
    const qint64 sourceRows = step * canvas.height() / held.height() + 2;
    return qint64(double(canvas.width()) * double(sourceRows) * (sourceBytesPerPixel + 4)) +
           2 * qint64(held.width()) * (step + 1) * kBytesPerPixel;
}

} // namespace

DecodeJudgement judgeDecode(QImageReader& reader, const QByteArray& data, QSize box, BoxFit fit) {
    DecodeJudgement j;
    const QByteArray format = reader.format();
    const bool svg = format == "svg" || format == "svgz";
    SvgDocument doc;
    if (svg) {
        // Judged before the reader is asked for the size, which parses the whole document.
        doc = svgDocument(data);
        if (!doc.ok || format == "svgz")
            return j;
    }
    j.animated = reader.supportsAnimation() && reader.imageCount() != 1;
    j.frames = j.animated ? std::clamp(reader.imageCount(), 1, AnimatedImage::kMaxFrames) : 1;
    j.canvas = canvasOf(reader, data);
    if (j.canvas.isEmpty())
        return j; // a decoder that cannot say what it will allocate is not run
    j.scalable = svg;
    j.held = AnimatedImage::heldSize(j.canvas, box, fit, svg);
    const qint64 canvasPixels = pixelsOf(j.canvas), heldPixels = pixelsOf(j.held);

    DecodeCost cost;
    if (format == "jpeg" || format == "jpg") {
        cost.readerScales = true;
    } else if (format == "png") {
        cost = pngCost(data);
    } else if (format == "gif") {
        cost.bytesPerPixel = gifRestoresFrames(data) ? 8 : 4;
    } else if (format == "webp") {
        cost.bytesPerPixel = webpBytesPerPixel(data, j.animated);
    } else if (svg) {
        // Drawn straight at the size asked for, what it draws beside it.
        cost.readerScales = true;
        cost.bytesPerPixel = 4;
    }
    // Other kinds (TIFF's float pixels among them) are judged at the widest pixel Qt decodes to.
    j.byRows = cost.byRows && !j.animated;
    j.direct = j.held != j.canvas && !j.animated && cost.readerScales;
    const QSize decoded = j.direct && !svg ? jpegDecodedSize(j.canvas, j.held)
                          : j.direct       ? j.held
                                           : j.canvas;
    if (format == "jpeg" || format == "jpg")
        cost = jpegCost(data, j.canvas, decoded);
    SvgDrawing drawing;
    if (svg) {
        // Judged at the larger of the size it is drawn at and the box scaled up to (a small
        // document drawn into a large box), whichever the drawing takes.
        QSize drawn = j.held.expandedTo(decoded);
        if (!box.isEmpty()) {
            const double f = std::max(double(box.width()) / j.canvas.width(),
                                      double(box.height()) / j.canvas.height());
            const auto side = [&](int pixels) {
                return int(std::min(std::ceil(pixels * f), double(1 << 30)));
            };
            if (f > 1)
                drawn = drawn.expandedTo(QSize(side(j.canvas.width()), side(j.canvas.height())));
        }
        drawing = svgDrawing(doc, drawn);
        cost.fixedBytes = drawing.bytes;
    }

    if (j.byRows) {
        const qint64 band = bandBytes(j.canvas, j.held, 4);
        j.decoderBytes = j.canvas.width() * kBytesPerPixel + band;
        j.heldBytes = heldPixels * kBytesPerPixel;
        j.peakBytes = j.decoderBytes + band + j.heldBytes;
    } else if (j.direct) {
        j.decoderBytes = pixelsOf(decoded) * kBytesPerPixel + cost.fixedBytes;
        j.heldBytes = heldPixels * kBytesPerPixel;
        // The decoder's pixels scaled to the held size, then brought to the kept format.
        j.peakBytes = j.decoderBytes + 2 * j.heldBytes;
    } else {
        const double perPixel = j.animated ? std::max(cost.bytesPerPixel, 4.0) : cost.bytesPerPixel;
        j.decoderBytes = qint64(double(canvasPixels) * perPixel) + cost.fixedBytes;
        // An animated picture is held at its canvas per frame (a frame is brought smaller only
        // once decoded).
        j.heldBytes = (j.animated ? canvasPixels : heldPixels) * kBytesPerPixel * j.frames;
        j.peakBytes = j.decoderBytes + j.heldBytes + canvasPixels * kBytesPerPixel +
                      bandBytes(j.canvas, j.held, cost.bytesPerPixel);
    }
    // A vector picture's work is what it draws; a progressive JPEG's its scans beside its pixels.
    j.work = svg ? std::max<qint64>(1, drawing.work) : canvasPixels * j.frames + cost.scanWork;
    const qint64 bound = AnimatedImage::kMaxDecodedBytes;
    j.allowed = j.work <= kMaxDecodePixels && j.decoderBytes <= bound && j.heldBytes <= bound;
    return j;
}

DecodeJudgement judgeDecode(const QByteArray& data, QSize box, BoxFit fit) {
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return judgeDecode(reader, data, box, fit);
}

} // namespace kit::ui
