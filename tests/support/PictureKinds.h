// Pictures of one content in every common kind whose decoders allocate differently: progressive
// JPEG, palette, grey 16-bit, 16-bit colour and interlaced PNG, GIF and WebP, made from a QImage
// (the interlaced PNG and the GIF by the small encoders below, as Qt writes neither).
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

namespace testsupport {

enum class PictureKind {
    BaselineJpeg,
    ProgressiveJpeg,
    TruecolourPng,
    PalettePng,
    Grey16Png,
    Rgb16Png,
    InterlacedPng,
    Gif,
    WebP,
};

// Vertical stripes `width` pixels wide in two colours: any blur in drawing shows at every edge.
inline QImage stripes(QSize size, int width) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = (x / width) % 2 ? qRgb(20, 40, 160) : qRgb(250, 220, 60);
    }
    return img;
}

// The mean difference of the channels of two pictures of one size, 0 to 255.
inline double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

inline QByteArray writtenBy(const QImage& image, const char* format, bool progressive = false) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    if (QByteArray(format) == "jpeg")
        writer.setQuality(92);
    writer.write(image);
    return out;
}

inline quint32 pngCrc(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char b : bytes)
        c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(length, 4);
    const QByteArray body = QByteArray(type) + data;
    png.append(body);
    char crc[4];
    qToBigEndian(pngCrc(body), crc);
    png.append(crc, 4);
}

// An 8-bit RGB PNG with Adam7 interlacing.
inline QByteArray interlacedPng(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width(), h = image.height();
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian(quint32(w), ihdr.data());
    qToBigEndian(quint32(h), ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // truecolour
    ihdr[12] = 1; // Adam7
    appendChunk(png, "IHDR", ihdr);
    struct Pass {
        int x0, y0, dx, dy;
    };
    const Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const Pass& p : passes) {
        if (p.x0 >= w || p.y0 >= h)
            continue;
        for (int y = p.y0; y < h; y += p.dy) {
            raw.append('\0'); // no filter
            const uchar* line = image.constScanLine(y);
            for (int x = p.x0; x < w; x += p.dx)
                raw.append(reinterpret_cast<const char*>(line + 3 * x), 3);
        }
    }
    appendChunk(png, "IDAT", qCompress(raw, 6).mid(4)); // the zlib stream without Qt's length
    appendChunk(png, "IEND", {});
    return png;
}

// A GIF image's data for a two-colour table: the minimum code size, then `pixels` literal codes
// (the colour index `indexAt(p)` of pixel p), 3 bits wide with a clear code every two pixels so
// that the width never grows, in sub-blocks, and the terminator.
inline QByteArray gifTwoColourPixels(qint64 pixels, const std::function<int(qint64)>& indexAt) {
    QByteArray data;
    quint32 acc = 0;
    int bits = 0;
    auto put = [&](int code) {
        acc |= quint32(code) << bits;
        bits += 3;
        while (bits >= 8) {
            data.append(char(acc & 0xff));
            acc >>= 8;
            bits -= 8;
        }
    };
    for (qint64 p = 0; p < pixels; ++p) {
        if (p % 2 == 0)
            put(4);
        put(indexAt(p));
    }
    put(5);
    if (bits > 0)
        data.append(char(acc & 0xff));
    QByteArray out(1, char(2)); // minimum code size
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - i);
        out.append(char(n)).append(data.mid(i, n));
    }
    out.append('\0');
    return out;
}

// A GIF of two colours: `first` where `second(x, y)` is false, else `secondColour`; literal codes
// only, a clear code every two pixels so the code width stays three bits.
inline QByteArray twoColourGif(int w, int h, QColor first, QColor secondColour,
                               const std::function<bool(int, int)>& second) {
    QByteArray g("GIF89a");
    auto u16 = [&](int v) { g.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    u16(w);
    u16(h);
    g.append(char(0xF0)).append('\0').append('\0'); // a global table of two colours
    for (QColor c : {first, secondColour})
        g.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
    g.append(char(0x2C));
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    g.append('\0');
    g.append(gifTwoColourPixels(qint64(w) * h,
                                [&](qint64 p) { return second(int(p % w), int(p / w)) ? 1 : 0; }));
    g.append(char(0x3B));
    return g;
}

// An animated GIF of `frames` frames on a logical screen of `screen`, looping forever, 100 ms a
// frame, each frame drawn over the last: frame i covers `rectOf(i)` of the screen, in `first`
// where `second(i, x, y)` is false (x, y on the screen), else in `secondColour`.
inline QByteArray animatedGif(QSize screen, int frames, QColor first, QColor secondColour,
                              const std::function<QRect(int)>& rectOf,
                              const std::function<bool(int, int, int)>& second) {
    QByteArray g("GIF89a");
    auto u16 = [&](int v) { g.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    u16(screen.width());
    u16(screen.height());
    g.append(char(0xF0)).append('\0').append('\0'); // a global table of two colours
    for (QColor c : {first, secondColour})
        g.append(char(c.red())).append(char(c.green())).append(char(c.blue()));
    g.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16).append(3, '\0'); // loop forever
    for (int i = 0; i < frames; ++i) {
        g.append("\x21\xF9\x04\x04", 4); // kept under the next frame
        u16(10);
        g.append(2, '\0');
        const QRect r = rectOf(i);
        g.append(char(0x2C));
        u16(r.x());
        u16(r.y());
        u16(r.width());
        u16(r.height());
        g.append('\0');
        g.append(gifTwoColourPixels(qint64(r.width()) * r.height(), [&](qint64 p) {
            return second(i, r.x() + int(p % r.width()), r.y() + int(p / r.width())) ? 1 : 0;
        }));
    }
    g.append(char(0x3B));
    return g;
}

// `image` encoded as `kind` (for GIF, each pixel becomes the nearer of two colours of the first
// row: its first pixel's and the one farthest from it).
inline QByteArray encodedAs(const QImage& image, PictureKind kind) {
    switch (kind) {
    case PictureKind::BaselineJpeg:
        return writtenBy(image, "jpeg");
    case PictureKind::ProgressiveJpeg:
        return writtenBy(image, "jpeg", true);
    case PictureKind::TruecolourPng:
        return writtenBy(image.convertToFormat(QImage::Format_RGB32), "png");
    case PictureKind::PalettePng:
        return writtenBy(image.convertToFormat(QImage::Format_Indexed8), "png");
    case PictureKind::Grey16Png:
        return writtenBy(image.convertToFormat(QImage::Format_Grayscale16), "png");
    case PictureKind::Rgb16Png:
        return writtenBy(image.convertToFormat(QImage::Format_RGBX64), "png");
    case PictureKind::InterlacedPng:
        return interlacedPng(image);
    case PictureKind::Gif: {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
        const auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        };
        // The two colours: the first pixel's, and the one of the first row farthest from it.
        const QRgb first = rgb.pixel(0, 0);
        QRgb other = first;
        for (int x = 0; x < rgb.width(); ++x)
            if (distance(rgb.pixel(x, 0), first) > distance(other, first))
                other = rgb.pixel(x, 0);
        return twoColourGif(
            rgb.width(), rgb.height(), QColor(first), QColor(other), [&](int x, int y) {
                const QRgb p = reinterpret_cast<const QRgb*>(rgb.constScanLine(y))[x];
                return distance(p, other) < distance(p, first);
            });
    }
    case PictureKind::WebP:
        return writtenBy(image.convertToFormat(QImage::Format_RGB32), "webp");
    }
    return {};
}

} // namespace testsupport
