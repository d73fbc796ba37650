// DecodeJudge: each kind's header read the way its decoder reads it (libjpeg's marker walk,
// libpng's chunks, a GIF's blocks, a WebP's chunks), and what Qt's reader for that kind allocates
// around the decoder.
#include "kit/ui/DecodeJudge.h"

#include "kit/ui/AnimatedImage.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <iterator>
#include <utility>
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
    bool refused = false;      // never decoded (an icon's entry unreadable or past its listing)
};

// libjpeg's marker reader as a walk: `segment(start, at, marker)` for each segment, in and
// between the scans (`start` its first 0xFF, `at` its length past the marker), until a second
// start, the end, the file's end or `segment` returning false. A scan's bytes and its restart
// markers are stepped over.
template <typename Segment> void walkJpegSegments(const QByteArray& data, Segment&& segment) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype at = 2; at < size;) {
        while (at < size && bytes[at] != 0xFF)
            ++at;
        const qsizetype start = at;
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            break;
        const int marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xD8 || marker == 0xD9)
            break; // a second start or the end: libjpeg reads no further
        if (!segment(start, at, marker))
            break;
        at += qsizetype(std::max<qint64>(bigEndian(data, at, 2), 2));
    }
}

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
    walkJpegSegments(data, [&](qsizetype, qsizetype at, int marker) {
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
                return false;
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
        return true;
    });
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

// A PNG's sides from its header (IHDR, which libpng reads first); invalid without one.
QSize pngHeaderSize(const QByteArray& png) {
    if (png.size() < 33 || png.mid(12, 4) != "IHDR")
        return {};
    return QSize(int(std::min<qint64>(bigEndian(png, 16, 4), INT_MAX)),
                 int(std::min<qint64>(bigEndian(png, 20, 4), INT_MAX)));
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

// What a PNG's decoder inflates besides its pixels, from its list of chunks (lengths and types,
// as far as the file holds them). libpng inflates each compressed text chunk whole (up to 8 MB)
// before the first row or after the last, and Qt's readers copy every text; and at the end of a
// read it inflates the image data to its end, however far that goes past the last row.
struct PngChunks {
    // The most the text chunks inflate to: a compressed one by deflate's most (1032 to 1).
    qint64 textBytes = 0;
    QByteArray withoutText;                                 // empty when it holds no text
    std::vector<std::pair<qsizetype, qsizetype>> imageData; // each IDAT's data: where, how long
    qint64 imageDataBytes = 0;
    qint64 rowBytes = 0; // what the rows inflate to, their filter bytes included
};

// The rows' bytes, filter bytes included, of a PNG with this header: every pass of Adam7 for an
// interlaced one (a pass without columns or rows has none).
qint64 pngRowBytes(const QByteArray& png) {
    // Past these sides a picture is refused by its pixels anyway.
    const qint64 width = std::min<qint64>(bigEndian(png, 16, 4), 1 << 24);
    const qint64 height = std::min<qint64>(bigEndian(png, 20, 4), 1 << 24);
    const int type = byteAt(png, 25);
    const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const qint64 bits = qint64(channels) * std::clamp(byteAt(png, 24), 1, 16);
    const auto rows = [&](qint64 w, qint64 h) {
        return w > 0 && h > 0 ? h * (1 + (w * bits + 7) / 8) : 0;
    };
    if (byteAt(png, 28) == 0)
        return rows(width, height);
    static constexpr int x0[] = {0, 4, 0, 2, 0, 1, 0}, dx[] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr int y0[] = {0, 0, 4, 0, 2, 0, 1}, dy[] = {8, 8, 8, 4, 4, 2, 2};
    qint64 all = 0;
    for (int p = 0; p < 7; ++p)
        all += rows((width - x0[p] + dx[p] - 1) / dx[p], (height - y0[p] + dy[p] - 1) / dy[p]);
    return all;
}

PngChunks pngChunks(const QByteArray& png) {
    PngChunks chunks;
    chunks.rowBytes = pngRowBytes(png);
    std::vector<std::pair<qsizetype, qsizetype>> text;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qint64 length = bigEndian(png, at, 4);
        if (length > png.size() - at - 12)
            break; // libpng reads no chunk past a damaged one
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            text.emplace_back(at, qsizetype(12 + length));
            chunks.textBytes += type == "tEXt" ? length : length * 1032;
        } else if (type == "IDAT") {
            chunks.imageData.emplace_back(at + 8, qsizetype(length));
            chunks.imageDataBytes += length;
        } else if (type == "IEND") {
            break;
        }
        at += qsizetype(12 + length);
    }
    if (!text.empty()) {
        chunks.withoutText.reserve(png.size());
        qsizetype from = 0;
        for (const auto& [at, length] : text) {
            chunks.withoutText.append(png.constData() + from, at - from);
            from = at + length;
        }
        chunks.withoutText.append(png.constData() + from, png.size() - from);
    }
    return chunks;
}

// The most image data rows of `rowBytes` take deflated: a zlib header and checksum, stored
// blocks at 5 bytes each beside their 64 KiB, or an encoder's fixed codes of up to 9 bits a
// byte, and a little to spare.
qint64 mostImageDataFor(qint64 rowBytes) {
    return rowBytes + rowBytes / 8 + 5 * (rowBytes / 65535 + 1) + 6 + 1024;
}

// Whether the image data ends within `most` bytes once inflated. It may be short of its rows and
// still inflate to far more past them (rows that deflate to little, then a long run of zeros):
// only inflating it says. Inflated to be counted, never kept.
bool imageDataEndsWithin(const QByteArray& png, const PngChunks& chunks, qint64 most) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    std::vector<Bytef> out(64 * 1024);
    int status = Z_OK;
    for (const auto& [at, length] : chunks.imageData) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(png.constData() + at));
        z.avail_in = uInt(length);
        while (z.avail_in > 0 && status == Z_OK && qint64(z.total_out) <= most) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            status = inflate(&z, Z_NO_FLUSH);
        }
        // Its end, or damage where libpng stops too.
        if (status != Z_OK || qint64(z.total_out) > most)
            break;
    }
    const bool within = qint64(z.total_out) <= most;
    inflateEnd(&z);
    return within;
}

// What Qt's JPEG reader keeps of a JPEG's markers besides its pixels: every comment (COM) and
// every APP1 (Exif, XMP) and APP2 segment is saved whole by libjpeg, wherever it stands, and the
// comments are copied again into the picture's text, so a file of comments costs several times its
// size. None of it draws: the reader applies no Exif orientation unless asked (nothing here asks),
// and a colour space set from an ICC profile is never converted to. Handed to the decoder are the
// bytes without them; kept are the markers libjpeg itself reads to decode (JFIF's APP0, Adobe's
// APP14 with its colour transform, everything else that is not APPn or COM), and an ICC profile
// of a sane size, so that an ordinary picture keeps its colour space. Empty when nothing is
// dropped.
QByteArray jpegWithoutMetadata(const QByteArray& data) {
    constexpr qint64 kMostIccProfile = 256 * 1024;
    const qsizetype size = data.size();
    // Every segment from its marker to the end of its length, in and between the scans.
    struct Segment {
        qsizetype at, end;
        int marker;
    };
    std::vector<Segment> dropped;
    qint64 iccBytes = 0;
    std::vector<Segment> icc;
    walkJpegSegments(data, [&](qsizetype start, qsizetype at, int marker) {
        const qsizetype end =
            std::min<qint64>(at + std::max<qint64>(bigEndian(data, at, 2), 2), size);
        const bool app = marker >= 0xE0 && marker <= 0xEF;
        if (marker == 0xE2 && data.mid(at + 2, 12) == QByteArray("ICC_PROFILE\0", 12)) {
            icc.push_back({start, end, marker});
            iccBytes += end - at;
        } else if (marker == 0xFE || (app && marker != 0xE0 && marker != 0xEE)) {
            dropped.push_back({start, end, marker});
        }
        return true;
    });
    if (iccBytes > kMostIccProfile)
        dropped.insert(dropped.end(), icc.begin(), icc.end());
    if (dropped.empty())
        return {};
    std::sort(dropped.begin(), dropped.end(),
              [](const Segment& a, const Segment& b) { return a.at < b.at; });
    QByteArray out;
    out.reserve(size);
    qsizetype from = 0;
    for (const Segment& s : dropped) {
        out.append(data.constData() + from, s.at - from);
        from = s.end;
    }
    out.append(data.constData() + from, size - from);
    return out;
}

// What libtiff reads of a TIFF's first directory besides its pixels, in bytes: the directory's
// entries and every value stored apart from them (as far as the file holds it), each tag's as the
// library copies it (a description, an ICC profile, XMP, the strips' offsets and counts, tags it
// does not know). Qt's reader opens the file, and so reads all of it, for the count of pages, for
// the size and for the decode; its other directories are counted without their tags.
qint64 tiffTagBytes(const QByteArray& data) {
    const bool little = data.startsWith("II");
    if (!little && !data.startsWith("MM"))
        return 0;
    const auto read = [&](qsizetype at, int bytes) {
        return little ? littleEndian(data, at, bytes) : bigEndian(data, at, bytes);
    };
    const qint64 version = read(2, 2);
    const bool big = version == 43;
    if (!big && version != 42)
        return 0;
    const int offsetBytes = big ? 8 : 4, entryBytes = big ? 20 : 12, countBytes = big ? 8 : 2;
    const qint64 ifd = read(big ? 8 : 4, offsetBytes);
    if (ifd < 8 || ifd >= data.size())
        return 0;
    const qint64 entries = read(qsizetype(ifd), countBytes);
    static constexpr int kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
    const qint64 first = ifd + countBytes;
    qint64 total = std::min<qint64>(entries * entryBytes, data.size() - first);
    for (qint64 i = 0; i < entries && first + (i + 1) * entryBytes <= data.size(); ++i) {
        const qsizetype at = qsizetype(first + i * entryBytes);
        const qint64 type = read(at + 2, 2);
        const qint64 count = read(at + 4, big ? 8 : 4);
        const qint64 unit = type > 0 && type < qint64(std::size(kTypeBytes)) ? kTypeBytes[type] : 0;
        if (unit == 0 || count > (qint64(1) << 40))
            continue;
        const qint64 bytes = count * unit;
        if (bytes <= offsetBytes)
            continue; // held in the entry itself
        const qint64 offset = read(at + 4 + (big ? 8 : 4), offsetBytes);
        if (offset >= 0 && offset < data.size())
            total += std::min(bytes, data.size() - offset);
    }
    return total;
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

// The picture an icon's reader decodes (CUR files too: Qt's reader names them "ico"). It
// reports the size its directory gives the entry, but decodes the picture the entry holds: a PNG
// at the size of its own header, a BMP at the directory's size (its header's where the directory
// says 0, and none past 256). QImageReader::read decodes the first entry, every time it is
// called: the handler offers no animation and never moves to a next entry by itself.
struct IconPicture {
    QSize canvas; // empty when the entry cannot be read
    bool refused = false;
    QByteArray png; // the entry's bytes when it holds a PNG (not a copy)
};

IconPicture iconPicture(const QByteArray& data) {
    constexpr qsizetype kDirectory = 6, kEntry = 16, kBmpHeader = 40;
    IconPicture icon;
    icon.refused = true;
    if (data.size() < kDirectory + kEntry || littleEndian(data, 4, 2) < 1)
        return icon;
    // Only the first entry is read, so only it bounds anything: its place in the file.
    const qint64 size = littleEndian(data, kDirectory + 8, 4);
    const qint64 offset = littleEndian(data, kDirectory + 12, 4);
    if (offset < kDirectory + kEntry || offset + size > data.size())
        return icon;
    const QByteArray entry = QByteArray::fromRawData(data.constData() + offset, qsizetype(size));
    // The directory's 0 means 256, the most an entry may be.
    const int dirWidth = byteAt(data, kDirectory), dirHeight = byteAt(data, kDirectory + 1);
    const qint64 mostWidth = dirWidth ? dirWidth : 256, mostHeight = dirHeight ? dirHeight : 256;
    qint64 width = 0, height = 0;
    if (entry.startsWith("\x89PNG\r\n\x1a\n")) {
        icon.canvas = pngHeaderSize(entry);
        if (!icon.canvas.isValid()) // no header
            return icon;
        width = icon.canvas.width();
        height = icon.canvas.height();
        icon.png = entry;
    } else {
        if (entry.size() < kBmpHeader)
            return icon;
        // The header's height covers the colours and the mask below them.
        width = littleEndian(entry, 4, 4);
        height = littleEndian(entry, 8, 4) / 2;
        icon.canvas = QSize(dirWidth ? dirWidth : int(std::min<qint64>(width, INT_MAX)),
                            dirHeight ? dirHeight : int(std::min<qint64>(height, INT_MAX)));
    }
    icon.refused = width > mostWidth || height > mostHeight;
    return icon;
}

// The size every decoded frame takes. Qt reports a GIF's first frame, yet decodes each frame
// onto the whole logical screen its header announces (bytes 6 to 9, little-endian); an icon's
// picture is the one its first entry holds.
QSize canvasOf(QImageReader& reader, const QByteArray& data) {
    if (reader.format() == "ico")
        return iconPicture(data).canvas;
    // Qt's reader reads every chunk before the image data for the size, its text inflated.
    if (reader.format() == "png")
        return pngHeaderSize(data);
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

bool isJudgedKind(const QByteArray& kind) {
    static const char* const kinds[] = {"jpeg", "png",  "gif", "webp", "bmp", "ico", "icns", "tiff",
                                        "tga",  "wbmp", "pbm", "pgm",  "ppm", "xbm", "xpm",  "mng"};
    return std::any_of(std::begin(kinds), std::end(kinds),
                       [&](const char* k) { return kind == k; });
}

DecodeJudgement judgeDecode(QImageReader& reader, const QByteArray& data, QSize box, BoxFit fit) {
    DecodeJudgement j;
    // The handler the reader picked from the bytes is the one that would decode them: nothing of
    // a kind not judged here is read past this (a document's size alone means parsing it whole).
    j.kind = reader.format();
    if (!isJudgedKind(j.kind)) {
        j.unjudgedKind = true;
        return j;
    }
    const QByteArray& format = j.kind;
    // What a reader copies besides the pixels is judged before it reads anything past the kind:
    // reading a JPEG's or a TIFF's size copies it all.
    QBuffer stripped;
    QImageReader strippedReader;
    if (format == "jpeg") {
        j.decoderInput = jpegWithoutMetadata(data);
        if (!j.decoderInput.isEmpty()) {
            stripped.setData(j.decoderInput);
            stripped.open(QIODevice::ReadOnly);
            strippedReader.setDevice(&stripped);
            strippedReader.setFormat(format);
        }
    } else if (format == "tiff") {
        constexpr qint64 kMostTiffTags = 1024 * 1024;
        if (const qint64 tags = tiffTagBytes(data); tags > kMostTiffTags) {
            j.refusal = QStringLiteral("its first directory's tags hold %1 bytes, past %2")
                            .arg(tags)
                            .arg(kMostTiffTags);
            return j;
        }
    }
    QImageReader& sized = j.decoderInput.isEmpty() ? reader : strippedReader;
    j.animated = sized.supportsAnimation() && sized.imageCount() != 1;
    j.frames = j.animated ? std::clamp(sized.imageCount(), 1, AnimatedImage::kMaxFrames) : 1;
    j.canvas = canvasOf(sized, j.decoderInput.isEmpty() ? data : j.decoderInput);
    if (j.canvas.isEmpty()) {
        // A decoder that cannot say what it will allocate is not run.
        j.refusal = QStringLiteral("its size cannot be read");
        j.decoderInput.clear();
        return j;
    }
    j.held = AnimatedImage::heldSize(j.canvas, box, fit);
    const qint64 canvasPixels = pixelsOf(j.canvas), heldPixels = pixelsOf(j.held);

    DecodeCost cost;
    // The PNG whose image data is inflated (a plain one, or one an icon's entry holds).
    QByteArray png;
    PngChunks chunks;
    if (format == "jpeg") {
        cost.readerScales = true;
    } else if (format == "png") {
        cost = pngCost(data);
        png = data;
        chunks = pngChunks(data);
        j.decoderInput = chunks.withoutText;
    } else if (format == "gif") {
        cost.bytesPerPixel = gifRestoresFrames(data) ? 8 : 4;
    } else if (format == "webp") {
        cost.bytesPerPixel = webpBytesPerPixel(data, j.animated);
    } else if (format == "ico") {
        // A PNG inside is decoded whole, in its own format (the icon's reader asks for no size
        // and no rows); a picture larger than its directory says is never decoded.
        const IconPicture icon = iconPicture(data);
        if (!icon.png.isEmpty()) {
            cost = pngCost(icon.png);
            cost.readerScales = cost.byRows = false;
            png = icon.png;
            chunks = pngChunks(icon.png);
        }
        // The icon's reader hands its entry to the PNG reader as it stands, text and all.
        constexpr qint64 kMostIconText = 64 * 1024;
        cost.refused = icon.refused || chunks.textBytes > kMostIconText;
        if (icon.refused)
            j.refusal = QStringLiteral("its icon's entry is unreadable or larger than listed");
        else if (cost.refused)
            j.refusal = QStringLiteral("its icon's PNG holds text inflating to up to %1 bytes, "
                                       "past %2")
                            .arg(chunks.textBytes)
                            .arg(kMostIconText);
    }
    // Other kinds (TIFF's float pixels among them) are judged at the widest pixel Qt decodes to.
    j.byRows = cost.byRows && !j.animated;
    j.direct = j.held != j.canvas && !j.animated && cost.readerScales;
    const QSize decoded = j.direct ? jpegDecodedSize(j.canvas, j.held) : j.canvas;
    if (format == "jpeg")
        cost = jpegCost(j.decoderInput.isEmpty() ? data : j.decoderInput, j.canvas, decoded);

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
    // A progressive JPEG's work is its scans beside its pixels.
    j.work = canvasPixels * j.frames + cost.scanWork;
    const qint64 bound = AnimatedImage::kMaxDecodedBytes;
    j.allowed = !cost.refused && j.work <= kMaxDecodePixels && j.decoderBytes <= bound &&
                j.heldBytes <= bound;
    if (!j.allowed && !cost.refused)
        j.refusal = QStringLiteral("past the decode bounds (%1 x %2, work %3, decoder %4 bytes, "
                                   "held %5 bytes)")
                        .arg(j.canvas.width())
                        .arg(j.canvas.height())
                        .arg(j.work)
                        .arg(j.decoderBytes)
                        .arg(j.heldBytes);
    // Image data longer than its rows need is refused from its length. Data within that length
    // may still inflate far past the rows (rows that deflate to little, then a long run of
    // zeros): where its most inflation (deflate's 1032 to 1) is more than the rows and a light
    // decode's output, it is inflated here to be counted, at most to the rows and a little more.
    // Smaller data is not: inflating it twice would cost every ordinary poster its decode again.
    if (j.allowed && !png.isEmpty()) {
        constexpr qint64 kSpare = 1024 * 1024;
        constexpr qint64 kMostDeflateRatio = 1032, kUncountedInflation = 16 * 1024 * 1024;
        const qint64 most = mostImageDataFor(chunks.rowBytes);
        if (chunks.imageDataBytes > most)
            j.refusal = QStringLiteral("its image data is %1 bytes, past the %2 its rows can take")
                            .arg(chunks.imageDataBytes)
                            .arg(most);
        else if (chunks.imageDataBytes * kMostDeflateRatio >
                     chunks.rowBytes + kUncountedInflation &&
                 !imageDataEndsWithin(png, chunks, chunks.rowBytes + kSpare))
            j.refusal = QStringLiteral("its image data inflates past the %1 bytes of its rows")
                            .arg(chunks.rowBytes);
        j.allowed = j.refusal.isEmpty();
    }
    if (!j.allowed)
        j.decoderInput.clear();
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
