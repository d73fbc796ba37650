// Pictures whose bytes are few and whose decode is heavy, made in the test: an SVG of many
// translucent circles, an 8-bit RGB PNG of zeros on a huge canvas (its data written once for a
// band of rows and repeated), and a JPEG whose frame header announces another canvas (with a
// stray byte before it, which libjpeg skips with a warning).
#pragma once

#include <QByteArray>
#include <QSize>
#include <QtEndian>

#include <zlib.h>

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

// An 8-bit RGB PNG of `size` black pixels, complete: about 1.2 MB for 20000 x 20000. Each band of
// rows is deflated with a full flush, which makes every band's bytes the same: one band is
// deflated and repeated.
inline QByteArray blackPng(QSize size) {
    const qint64 rowBytes = 1 + 3 * qint64(size.width());
    constexpr int kBand = 100;
    const std::vector<Bytef> rows(std::size_t(rowBytes * kBand), 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    const auto deflated = [&](int flush) {
        z.next_in = const_cast<Bytef*>(rows.data());
        z.avail_in = flush == Z_FINISH ? 0 : uInt(rows.size());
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
    const int bands = size.height() / kBand; // the height is taken as a multiple of the band
    const QByteArray first = deflated(Z_FULL_FLUSH);
    const QByteArray band = deflated(Z_FULL_FLUSH);
    const QByteArray end = deflated(Z_FINISH);
    deflateEnd(&z);
    // Adler-32 of zeros: 1 for the sum, the byte count for the second sum.
    const qint64 total = rowBytes * kBand * bands;
    QByteArray data("\x78\xda");
    data += first;
    for (int i = 1; i < bands; ++i)
        data += band;
    data += end;
    QByteArray adler(4, '\0');
    qToBigEndian<quint32>(quint32((total % 65521) << 16 | 1), adler.data());
    data += adler;

    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(bands * kBand), header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) +
           pngChunk("IEND", {});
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

} // namespace testsupport
