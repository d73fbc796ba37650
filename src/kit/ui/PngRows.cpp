// PngRows: libpng's progressive row reading with its transforms to 8-bit BGRA, and each band of
// rows scaled to the output rows it covers.
#include "kit/ui/PngRows.h"

#include "kit/ui/DecodeDevice.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace kit::ui {

namespace {

constexpr int kBandRows = 64;
// The most pixels a picture read this way may have: each is read, so this bounds the time.
constexpr qint64 kMaxPixels = 64 * 1024 * 1024;

struct Source {
    const QByteArray* data;
    qsizetype at = 0;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (DecodeDevice::stopped())
        png_error(png, "called off");
    if (qsizetype(length) > source->data->size() - source->at)
        png_error(png, "truncated");
    std::memcpy(out, source->data->constData() + source->at, length);
    source->at += qsizetype(length);
}

void failed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void warned(png_structp, png_const_charp) {}

// One source row (8-bit BGRA) narrowed to `outWidth` pixels, of which columns [left, left +
// count) are written to `out`, premultiplied: each output pixel is the mean of the source pixels
// it covers. Source pixels outside the kept columns are never read.
void narrowRow(const uchar* row, int width, uchar* out, int outWidth, int left, int count) {
    for (int k = 0; k < count; ++k) {
        const int x = left + k;
        const int from = int(qint64(x) * width / outWidth);
        const int to = std::max(from + 1, int(qint64(x + 1) * width / outWidth));
        quint64 sum[4] = {0, 0, 0, 0};
        for (int i = from; i < to; ++i) {
            const uchar* p = row + 4 * i;
            const quint64 a = p[3];
            sum[0] += p[0] * a;
            sum[1] += p[1] * a;
            sum[2] += p[2] * a;
            sum[3] += a * 255;
        }
        const quint64 n = quint64(to - from) * 255;
        for (int c = 0; c < 4; ++c)
            out[4 * k + c] = uchar((sum[c] + n / 2) / n);
    }
}

// The band's first `rows` rows scaled to rows [from, to) of the whole held picture, of which
// those from `top` on are written to `out`.
void flushBand(const QImage& band, int rows, QImage& out, int from, int to, int top) {
    const QImage scaled =
        band.copy(0, 0, band.width(), rows)
            .scaled(out.width(), to - from, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int r = std::max(from, top); r < std::min(to, top + out.height()); ++r)
        std::memcpy(out.scanLine(r - top), scaled.constScanLine(r - from),
                    std::size_t(out.bytesPerLine()));
}

// The reading itself: no object with a destructor is made in this frame once libpng may jump
// out of it. `row` and `band` are sized here, before any row is read.
bool readRows(png_structp png, png_infop info, std::vector<uchar>& row, QImage& band, QSize held,
              QRect part, QImage& out) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0 ||
        qint64(width) * height > kMaxPixels)
        return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png); // ARGB32's byte order on a little-endian machine
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        return false;
    const qint64 outHeight = std::min<qint64>(held.height(), height);
    // Output rows come about kBandRows source rows (at least one output row) at a time.
    const int step = int(std::max<qint64>(1, kBandRows * outHeight / height));
    const int bandRows = int((qint64(step) * height + outHeight - 1) / outHeight) + 1;
    row.resize(std::size_t(width) * 4);
    band = QImage(part.width(), bandRows, QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return false;
    qint64 next = 0;
    // Rows past the kept part are not read at all; those before it are read (the data is one
    // stream) but not narrowed.
    const qint64 lastRow = std::min<qint64>(outHeight, part.bottom() + 1);
    for (qint64 o0 = 0; o0 < lastRow; o0 += step) {
        const qint64 o1 = std::min<qint64>(outHeight, o0 + step);
        const qint64 end = std::max(next + 1, o1 * qint64(height) / outHeight);
        int rows = 0;
        for (; next < end; ++next) {
            png_read_row(png, row.data(), nullptr);
            if (o1 <= part.top())
                continue;
            narrowRow(row.data(), int(width), band.scanLine(std::min(rows, bandRows - 1)),
                      held.width(), part.left(), part.width());
            rows = std::min(rows + 1, bandRows);
        }
        if (rows > 0)
            flushBand(band, rows, out, int(o0), int(o1), part.top());
    }
    return true;
}

} // namespace

bool pngDecodesByRows(const QByteArray& data) {
    return data.size() > 28 && data.startsWith("\x89PNG\r\n\x1a\n") && data.mid(12, 4) == "IHDR" &&
           data[28] == 0;
}

QImage decodePngByRows(const QByteArray& data, QSize size, QRect part) {
    if (part.isNull())
        part = QRect(QPoint(), size);
    if (!pngDecodesByRows(data) || size.isEmpty() || part.isEmpty() ||
        !QRect(QPoint(), size).contains(part))
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, warned);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    Source source{&data};
    std::vector<uchar> row;
    QImage band;
    QImage out(part.size(), QImage::Format_ARGB32_Premultiplied);
    bool ok = false;
    if (info && !out.isNull()) {
        // Text draws nothing, and each compressed chunk would be inflated whole before the rows.
        static const png_byte text[] = "tEXt\0zTXt\0iTXt";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, text, 3);
        png_set_read_fn(png, &source, readBytes);
        ok = readRows(png, info, row, band, size, part, out);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok ? out : QImage();
}

} // namespace kit::ui
