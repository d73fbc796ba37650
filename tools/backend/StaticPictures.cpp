// Pictures under /static/: demo files, or pictures made per address (PNG or animated GIF).
#include "StaticPictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>

#include <map>

namespace backend {

namespace {

// Pixel sizes (twice the points the screens show them at).
QSize sizeFor(const QString& folder) {
    if (folder == QLatin1String("cover"))
        return {246, 380};
    if (folder == QLatin1String("card"))
        return {372, 210};
    if (folder == QLatin1String("icon"))
        return {40, 40};
    if (folder == QLatin1String("strip"))
        return {750, 174};
    if (folder == QLatin1String("ad"))
        return {750, 1334};
    if (folder == QLatin1String("avatar"))
        return {80, 80};
    if (folder == QLatin1String("banner"))
        return {750, 300};
    // Any other folder, and a file directly under /static/, gets this square.
    return {200, 200};
}

// The first three hash bytes give hue 0 to 358, saturation 120 to 219 and value 170 to 239, so a
// first byte of 128 gives hue 180. The casts to quint8 matter: where char is signed, bytes above
// 127 would turn negative and leave the HSV ranges.
QColor colourFor(const QString& path) {
    const QByteArray h = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5);
    // A lively hue, never too dark for the name drawn on it.
    return QColor::fromHsv(int(quint8(h[0])) * 360 / 256, 120 + quint8(h[1]) % 100,
                           170 + quint8(h[2]) % 70);
}

QImage frame(const QSize& size, const QColor& colour, const QString& name, int step, int steps) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    if (steps > 1) {
        // A band that moves across the picture, so frames differ.
        const int bandWidth = std::max(8, size.width() / 6);
        // The first frame has the band at the left edge and the last at the right edge. A 246
        // pixel wide cover has a 41 pixel band, at x = 0, 68, 136 and 205 over four frames. The
        // test for more than one step also keeps the divisor above zero.
        const int x = (size.width() - bandWidth) * step / (steps - 1);
        p.fillRect(QRect(x, 0, bandWidth, size.height()), colour.darker(140));
    }
    p.setPen(QColor(255, 255, 255));
    QFont font;
    // The smaller of the two limits wins, with a floor of 8: a 246x380 cover gets min(76, 35) = 35
    // pixels, a 40x40 icon would get 5 and is raised to 8.
    font.setPixelSize(std::max(8, std::min(size.height() / 5, size.width() / 7)));
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter | Qt::TextWordWrap, name);
    // Painting has to end before the image is handed back, as the painter still refers to it until
    // then.
    p.end();
    return image;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// ---- GIF ----

QList<QRgb> palette() {
    // A cube of six levels per channel gives 216 colours, with index 36r + 6g + b; 40 greys from 0
    // to 234 fill the rest. The count must stay 256, because encodeGif() announces a table of that
    // size and lzw() uses 8-bit indices.
    QList<QRgb> colours;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                colours << qRgb(r * 51, g * 51, b * 51);
    for (int i = 0; colours.size() < 256; ++i)
        colours << qRgb(i * 6, i * 6, i * 6);
    return colours;
}

// Packs codes of varying width into bytes, lowest bits first, as GIF expects. At most 7 bits stay
// behind between calls, so a 12-bit code needs 19 bits of the 32-bit accumulator. finish() pads
// the last partial byte with zero bits and is meant to be called once, after the last write.
class BitWriter {
public:
    void write(int code, int bits) {
        m_acc |= quint32(code) << m_bits;
        m_bits += bits;
        while (m_bits >= 8) {
            m_bytes.append(char(m_acc & 0xff));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    QByteArray finish() {
        if (m_bits > 0)
            m_bytes.append(char(m_acc & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_acc = 0;
    int m_bits = 0;
};

// The LZW data of one frame's 8-bit indices, without the sub-block framing.
QByteArray lzw(const QImage& indexed) {
    constexpr int kMinCodeSize = 8;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    BitWriter out;
    // Maps a known string's code plus the next index to the code of the longer string. Codes 0 to
    // 255 stand for themselves and are not stored; new strings start at 258, after the clear and
    // end codes.
    std::map<std::pair<int, int>, int> table;
    int codeSize = kMinCodeSize + 1;
    int next = kEnd + 1;
    out.write(kClear, codeSize);
    // The code of the string matched so far, or -1 before the first pixel. Three pixels of index 7
    // show the flow: the second writes 7 and stores (7, 7) as 258, the third extends the match to
    // 258, and the output is 256, 7, 258, 257.
    int prefix = -1;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            const int c = line[x];
            if (prefix < 0) {
                prefix = c;
                continue;
            }
            if (auto it = table.find({prefix, c}); it != table.end()) {
                prefix = it->second;
                continue;
            }
            out.write(prefix, codeSize);
            // Codes have at most 12 bits, so 4095 is the last one. With the table full, a clear
            // code is sent at the old width before both sides start again at 9 bits; resetting
            // first would make the reader misread it.
            if (next < 4096) {
                table[{prefix, c}] = next++;
                // The reader widens its codes once the table reaches the current width.
                if (next > (1 << codeSize) && codeSize < 12)
                    ++codeSize;
            } else {
                out.write(kClear, codeSize);
                table.clear();
                codeSize = kMinCodeSize + 1;
                next = kEnd + 1;
            }
            prefix = c;
        }
    }
    // The last match is still pending when the pixels run out; only an image without pixels leaves
    // nothing to write.
    if (prefix >= 0)
        out.write(prefix, codeSize);
    out.write(kEnd, codeSize);
    return out.finish();
}

void put16(QByteArray& out, int v) {
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

} // namespace

// The first frame's size is written for every frame, while lzw() walks each image's own
// dimensions, so the sizes must agree. No frames gives an empty result.
QByteArray encodeGif(const std::vector<QImage>& frames, int delayMs) {
    if (frames.empty())
        return {};
    const QList<QRgb> colours = palette();
    const QSize size = frames.front().size();
    QByteArray out("GIF89a");
    put16(out, size.width());
    put16(out, size.height());
    out.append(char(0xf7)); // global table of 256 colours
    out.append(char(0));
    out.append(char(0));
    for (QRgb c : colours) {
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    // Loop forever.
    out.append("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16);
    // A repeat count of zero means without end; the zero byte after it closes the extension.
    put16(out, 0);
    out.append(char(0));
    for (const QImage& f : frames) {
        out.append("\x21\xf9\x04\x04", 4);
        // GIF counts delays in hundredths of a second: 250 ms becomes 25, and anything under 30 ms
        // becomes 2.
        put16(out, std::max(2, delayMs / 10));
        out.append(char(0));
        out.append(char(0));
        out.append(char(0x2c));
        put16(out, 0);
        put16(out, 0);
        put16(out, size.width());
        put16(out, size.height());
        out.append(char(0));
        // Passing the palette makes the indices refer to the global table written above; no frame
        // carries a table of its own.
        const QImage indexed = f.convertToFormat(QImage::Format_Indexed8, colours,
                                                 Qt::ThresholdDither | Qt::AvoidDither);
        // The minimum code size, which must match kMinCodeSize in lzw().
        out.append(char(8));
        const QByteArray data = lzw(indexed);
        // Each block starts with a one-byte length, hence the limit of 255: 600 bytes go out as
        // 255, 255 and 90. The zero byte after the loop ends the frame's data.
        for (qsizetype i = 0; i < data.size(); i += 255) {
            const qsizetype n = std::min<qsizetype>(255, data.size() - i);
            out.append(char(n));
            out.append(data.constData() + i, n);
        }
        out.append(char(0));
    }
    out.append(char(0x3b));
    return out;
}

std::optional<StaticPicture> staticPicture(const QString& path, const QString& mediaDir) {
    const QString prefix = QStringLiteral("/static/");
    if (!path.startsWith(prefix))
        return std::nullopt;
    // Cleaning comes before the checks so that inner ".." parts are resolved first:
    // "cover/../../x" becomes "../x" and is refused, while "a/../cover/1.png" becomes
    // "cover/1.png".
    const QString rest = QDir::cleanPath(path.mid(prefix.size()));
    if (rest.isEmpty() || rest.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rest))
        return std::nullopt;
    const bool gif = rest.endsWith(QLatin1String("gif"), Qt::CaseInsensitive);
    if (!mediaDir.isEmpty()) {
        const QString root = QDir(mediaDir + QStringLiteral("/static")).absolutePath();
        const QString file = QDir(root).absoluteFilePath(rest);
        // The slash after the root keeps a sibling such as "static2" from matching. A file that is
        // missing or cannot be opened falls through to the made picture.
        if (file.startsWith(root + QLatin1Char('/')) && QFileInfo(file).isFile()) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) {
                const bool jpeg = rest.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ||
                                  rest.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
                const bool mp4 = rest.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive);
                return StaticPicture{f.readAll(), gif    ? "image/gif"
                                                  : jpeg ? "image/jpeg"
                                                  : mp4  ? "video/mp4"
                                                         : "image/png"};
            }
        }
    }
    const QString folder = rest.section(QLatin1Char('/'), 0, 0);
    // Without a slash, section() returns the file name itself, so a file called "icon" would
    // otherwise be sized as if it lay in that folder.
    const QSize size = sizeFor(rest.contains(QLatin1Char('/')) ? folder : QString());
    // The hash covers the cleaned path with folder and ending, so different spellings of one path
    // share a colour.
    const QColor colour = colourFor(rest);
    const QString name = QFileInfo(rest).completeBaseName();
    if (gif) {
        constexpr int kFrames = 4;
        std::vector<QImage> frames;
        for (int i = 0; i < kFrames; ++i)
            frames.push_back(frame(size, colour, name, i, kFrames));
        return StaticPicture{encodeGif(frames, 250), "image/gif"};
    }
    return StaticPicture{png(frame(size, colour, name, 0, 1)), "image/png"};
}

} // namespace backend
