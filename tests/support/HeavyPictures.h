// Pictures whose bytes are few and whose decode is heavy, made in the test: an SVG of many
// translucent circles, an SVG of one path of many segments drawn in tiny dashes (its numbers apart
// by any space, its width in a style), an SVGZ of either, a PNG of zeros on a huge canvas (its
// data written once for a band of rows and repeated), an icon holding any picture, a JPEG whose
// frame header announces another canvas (with a stray byte before it, which libjpeg skips with a
// warning), a grey progressive JPEG of many scans, a JPEG full of comments or metadata segments,
// and a TIFF with one large tag.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QSize>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace testsupport {

// `circles` translucent circles drawn across a `size` picture.
inline QByteArray circlesSvg(int circles, QSize size) {
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                     QByteArray::number(size.width()) + "\" height=\"" +
                     QByteArray::number(size.height()) + "\">";
    svg.reserve(qsizetype(circles) * 64 + 128);
    const int r = std::max(size.width(), size.height()) / 3;
    for (int i = 0; i < circles; ++i)
        svg += "<circle cx=\"" + QByteArray::number(i * 37 % size.width()) + "\" cy=\"" +
               QByteArray::number(i * 53 % size.height()) + "\" r=\"" + QByteArray::number(r) +
               "\" fill=\"#c03060\" fill-opacity=\"0.3\"/>";
    return svg + "</svg>";
}

// One path of `segments` lines between random points of a `size` picture, stroked `width` units
// wide in dashes of 0.3 units: each dash is a shape of its own to the stroker, so the drawing
// follows the path's length over the dash period, not the document's bytes. `space` (UTF-8)
// separates the path's numbers; `widthStyle`, when given, is the path's style attribute in place
// of its stroke-width attribute.
inline QByteArray dashedPathSvg(int segments, QSize size, int width = 2, quint32 seed = 1,
                                const QByteArray& space = " ", const QByteArray& widthStyle = {}) {
    QRandomGenerator random(seed);
    const QByteArray stroke = widthStyle.isEmpty()
                                  ? "stroke-width=\"" + QByteArray::number(width) + '"'
                                  : "style=\"" + widthStyle + '"';
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                     QByteArray::number(size.width()) + "\" height=\"" +
                     QByteArray::number(size.height()) +
                     "\"><path fill=\"none\" stroke=\"#203080\" " + stroke +
                     " stroke-dasharray=\"0.3 0.3\" d=\"M0" + space + '0';
    for (int i = 0; i < segments; ++i)
        svg += space + 'L' + QByteArray::number(random.bounded(size.width())) + space +
               QByteArray::number(random.bounded(size.height()));
    return svg + "\"/></svg>";
}

// `bytes` in a gzip stream (an SVGZ when they are an SVG).
inline QByteArray gzipped(const QByteArray& bytes) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); // 16: a gzip wrapper
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))), '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))),
        crc.data());
    return out + crc;
}

// A PNG of `size` black pixels, complete (8-bit RGB unless told: about 1.2 MB for 20000 x
// 20000), its image data going on for `zerosAfterRows` bytes of zeros past its rows (about 1 KB
// a megabyte). Each band of rows (and each MiB past them) is deflated with a full flush, which
// makes every band's bytes the same: one band is deflated and repeated.
inline QByteArray blackPng(QSize size, int depth = 8, int colourType = 2,
                           qint64 zerosAfterRows = 0) {
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const qint64 rowBytes = 1 + (qint64(size.width()) * channels * depth + 7) / 8;
    // Bands of 100 rows, or of as many as divide the height.
    const int kBand = std::gcd(100, std::max(size.height(), 1));
    const std::vector<Bytef> rows(std::size_t(rowBytes * kBand), 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const auto deflated = [&](int flush, const std::vector<Bytef>& input) {
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = flush == Z_FINISH ? 0 : uInt(input.size());
        QByteArray out;
        std::vector<Bytef> buffer(1 << 20);
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
        return out;
    };
    const int bands = size.height() / kBand;
    const QByteArray first = deflated(Z_FULL_FLUSH, rows);
    const QByteArray band = deflated(Z_FULL_FLUSH, rows);
    constexpr qint64 kMiBOfZeros = 1 << 20;
    const std::vector<Bytef> zeros(std::size_t(std::min(zerosAfterRows, kMiBOfZeros)), 0);
    const QByteArray tailFirst = zeros.empty() ? QByteArray() : deflated(Z_FULL_FLUSH, zeros);
    const QByteArray tail = zeros.empty() ? QByteArray() : deflated(Z_FULL_FLUSH, zeros);
    const QByteArray end = deflated(Z_FINISH, rows);
    deflateEnd(&z);
    // Adler-32 of zeros: 1 for the sum, the byte count for the second sum.
    const qint64 tailBands = zeros.empty() ? 0 : zerosAfterRows / qint64(zeros.size());
    const qint64 total = rowBytes * kBand * bands + tailBands * qint64(zeros.size());
    QByteArray data("\x78\xda");
    data += first;
    for (int i = 1; i < bands; ++i)
        data += band;
    for (qint64 i = 0; i < tailBands; ++i)
        data += i ? tail : tailFirst;
    data += end;
    QByteArray adler(4, '\0');
    qToBigEndian<quint32>(quint32((total % 65521) << 16 | 1), adler.data());
    data += adler;

    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(bands * kBand), header.data() + 4);
    header[8] = char(depth);
    header[9] = char(colourType);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", {});
}

// `png` with `chunks` text chunks of `type` after its header, each holding `letters` of one
// letter under the keyword "Comment": "tEXt" as it stands, "zTXt" and "iTXt" deflated (libpng's
// most for one chunk, 7.99 MB, takes 7.8 KB).
inline QByteArray pngWithText(const QByteArray& png, const char* type, int chunks, qint64 letters) {
    const QByteArray text(qsizetype(letters), 'a');
    QByteArray body("Comment", 8); // the keyword and its end
    const QByteArray kind(type, 4);
    if (kind == "tEXt") {
        body += text;
    } else {
        uLongf size = compressBound(uLong(text.size()));
        QByteArray deflated(qsizetype(size), '\0');
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                  reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size()), 9);
        deflated.truncate(qsizetype(size));
        // iTXt: compressed, by deflate, no language, no translated keyword.
        body += kind == "iTXt" ? QByteArray("\x01\x00\x00\x00", 4) : QByteArray(1, '\0');
        body += deflated;
    }
    const qsizetype afterHeader = 8 + 12 + 13;
    QByteArray out = png.left(afterHeader);
    for (int i = 0; i < chunks; ++i)
        out += pngChunk(type, body);
    return out + png.mid(afterHeader);
}

// `jpeg` with segments of `marker` (0xFE a comment, 0xE1 to 0xEF APPn) filling `bytes` after its
// start, each as long as a segment may be (64 KB) and opening with `prefix` ("Exif\0\0", or
// "ICC_PROFILE\0", which takes each segment's number and the count after it).
inline QByteArray jpegWithSegments(const QByteArray& jpeg, int marker, const QByteArray& prefix,
                                   qint64 bytes) {
    constexpr int kMost = 65533; // a segment's length counts its two bytes
    const int count = int(std::max<qint64>(1, bytes / (kMost + 2)));
    const bool icc = prefix.startsWith("ICC_PROFILE");
    QByteArray segments;
    segments.reserve(qsizetype(count) * (kMost + 2));
    for (int i = 0; i < count; ++i) {
        QByteArray head("\xFF", 1);
        head += char(marker);
        head += char(((kMost + 2) >> 8) & 0xFF);
        head += char((kMost + 2) & 0xFF);
        head += prefix;
        if (icc) {
            head += char(std::min(i + 1, 255));
            head += char(std::min(count, 255));
        }
        segments += head + QByteArray(kMost - (head.size() - 4), 'a');
    }
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// `jpeg` with `segment` (a marker and its body, its length written here) put before its first
// scan after the first, or before its only scan.
inline QByteArray jpegWithSegmentBetweenScans(const QByteArray& jpeg, int marker,
                                              const QByteArray& body) {
    QByteArray segment("\xFF", 1);
    segment += char(marker);
    segment += char(((body.size() + 2) >> 8) & 0xFF);
    segment += char((body.size() + 2) & 0xFF);
    segment += body;
    const qsizetype first = jpeg.indexOf("\xFF\xDA");
    const qsizetype second = jpeg.indexOf("\xFF\xDA", first + 2);
    QByteArray out = jpeg;
    out.insert(second > 0 ? second : first, segment);
    return out;
}

// A TIFF of `size` black RGB pixels, uncompressed in one strip, whose first directory also holds
// tag `tag` of `type` (2 ASCII, 7 UNDEFINED) with `value` stored apart from the directory (an
// ASCII value gets its closing zero here).
inline QByteArray tiffWithTag(QSize size, quint16 tag, quint16 type, QByteArray value) {
    if (type == 2)
        value += '\0';
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
        QByteArray data; // stored apart when not empty
    };
    const quint32 pixels = quint32(size.width() * size.height() * 3);
    QByteArray bits(6, '\0');
    for (int i = 0; i < 3; ++i)
        qToLittleEndian<quint16>(8, bits.data() + 2 * i);
    std::vector<Entry> entries = {
        {256, 4, 1, quint32(size.width()), {}},
        {257, 4, 1, quint32(size.height()), {}},
        {258, 3, 3, 0, bits},
        {259, 3, 1, 1, {}},
        {262, 3, 1, 2, {}},
        {273, 4, 1, 0, {}},
        {277, 3, 1, 3, {}},
        {278, 4, 1, quint32(size.height()), {}},
        {279, 4, 1, pixels, {}},
        {tag, type, quint32(value.size()), 0, value},
    };
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const quint32 directory = 8;
    quint32 apart = directory + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray head("II*\0", 4), stored;
    head += QByteArray(4, '\0');
    qToLittleEndian<quint32>(directory, head.data() + 4);
    QByteArray dir(2, '\0');
    qToLittleEndian<quint16>(quint16(entries.size()), dir.data());
    for (Entry& e : entries)
        if (!e.data.isEmpty()) {
            e.value = apart + quint32(stored.size());
            stored += e.data;
            if (stored.size() % 2)
                stored += '\0';
        }
    const quint32 strip = apart + quint32(stored.size());
    for (const Entry& e : entries) {
        QByteArray entry(12, '\0');
        qToLittleEndian<quint16>(e.tag, entry.data());
        qToLittleEndian<quint16>(e.type, entry.data() + 2);
        qToLittleEndian<quint32>(e.count, entry.data() + 4);
        if (e.tag == 273)
            qToLittleEndian<quint32>(strip, entry.data() + 8);
        else if (e.type == 3 && e.data.isEmpty())
            qToLittleEndian<quint16>(quint16(e.value), entry.data() + 8);
        else
            qToLittleEndian<quint32>(e.value, entry.data() + 8);
        dir += entry;
    }
    dir += QByteArray(4, '\0');
    return head + dir + stored + QByteArray(qsizetype(pixels), '\0');
}

// An icon (a cursor when `cursor`: hot spot 0, 0) of one entry holding `picture` (a PNG or a
// BMP's info header and pixels), whose directory gives it `listed` (0 for 256, as the format
// writes it).
inline QByteArray iconHolding(const QByteArray& picture, QSize listed, bool cursor = false) {
    QByteArray icon(6 + 16, '\0');
    qToLittleEndian<quint16>(cursor ? 2 : 1, icon.data() + 2);
    qToLittleEndian<quint16>(1, icon.data() + 4);
    icon[6] = char(listed.width());
    icon[7] = char(listed.height());
    qToLittleEndian<quint16>(cursor ? 0 : 1, icon.data() + 10);  // planes, or the hot spot
    qToLittleEndian<quint16>(cursor ? 0 : 32, icon.data() + 12); // bits a pixel
    qToLittleEndian<quint32>(quint32(picture.size()), icon.data() + 14);
    qToLittleEndian<quint32>(quint32(icon.size()), icon.data() + 18);
    return icon + picture;
}

// `jpeg` with the canvas its frame header announces set to `canvas`, and `stray` bytes of zero
// before that header. Its data stays that of the small picture: libjpeg decodes the rest of the
// canvas as empty blocks, allocating what the canvas takes.
inline QByteArray jpegAnnouncing(QByteArray jpeg, QSize canvas, int stray = 0) {
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        const int marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            qToBigEndian<quint16>(quint16(canvas.height()), jpeg.data() + at + 5);
            qToBigEndian<quint16>(quint16(canvas.width()), jpeg.data() + at + 7);
            jpeg.insert(at, QByteArray(stray, '\0'));
            return jpeg;
        }
        at += 2 + qFromBigEndian<quint16>(jpeg.constData() + at + 2);
    }
    return {};
}

// A grey progressive JPEG of `size`, all blocks zero: one DC scan, then `acScans` scans of the
// first AC coefficient, each a few bytes (end-of-band runs over every block) that libjpeg still
// walks block by block. Repeating a band is a bogus progression, which libjpeg only warns of.
inline QByteArray progressiveJpegOfScans(QSize size, int acScans) {
    const auto segment = [](int marker, const QByteArray& body) {
        QByteArray out("\xFF", 1);
        out += char(marker);
        out += char((body.size() + 2) >> 8);
        out += char((body.size() + 2) & 0xFF);
        return out + body;
    };
    // Bits into bytes, 1s padding the last byte and a zero stuffed after each 0xFF.
    struct Bits {
        QByteArray out;
        quint32 acc = 0;
        int n = 0;
        void put(quint32 v, int bits) {
            for (int i = bits - 1; i >= 0; --i) {
                acc = acc << 1 | ((v >> i) & 1);
                if (++n == 8)
                    flush();
            }
        }
        void flush() {
            out += char(acc);
            if ((acc & 0xFF) == 0xFF)
                out += '\0';
            acc = 0;
            n = 0;
        }
        QByteArray done() {
            while (n != 0)
                put(1, 1);
            return out;
        }
    };
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame("\x08", 1);
    frame += char(size.height() >> 8);
    frame += char(size.height() & 0xFF);
    frame += char(size.width() >> 8);
    frame += char(size.width() & 0xFF);
    frame += QByteArray("\x01\x01\x11\x00", 4);
    jpeg += segment(0xC2, frame);
    // One code each, of one bit: DC difference 0, and an end-of-band run of 2^14 and more.
    QByteArray dc("\x00\x01", 2), ac("\x10\x01", 2);
    dc += QByteArray(15, '\0') + QByteArray(1, '\x00');
    ac += QByteArray(15, '\0') + QByteArray(1, '\xE0');
    jpeg += segment(0xC4, dc + ac);
    Bits dcBits;
    for (qint64 i = 0; i < blocks; ++i)
        dcBits.put(0, 1);
    jpeg += segment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6)) + dcBits.done();
    Bits acBits;
    for (qint64 left = blocks; left > 0;) {
        const qint64 run = std::min<qint64>(left, 32767);
        acBits.put(0, 1);
        acBits.put(quint32(std::max<qint64>(run, 16384) - 16384), 14);
        left -= std::max<qint64>(run, 16384);
    }
    const QByteArray acScan =
        segment(0xDA, QByteArray("\x01\x01\x00\x01\x01\x00", 6)) + acBits.done();
    jpeg.reserve(jpeg.size() + acScan.size() * acScans + 2);
    for (int i = 0; i < acScans; ++i)
        jpeg += acScan;
    return jpeg + QByteArray("\xFF\xD9", 2);
}

} // namespace testsupport
