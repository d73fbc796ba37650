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

// One source row (8-bit BGRA) narrowed to `out` pixels of the band, premultiplied: each output
// pixel is the mean of the source pixels it covers.
void narrowRow(const uchar* row, int width, uchar* out, int outWidth) {
    for (int x = 0; x < outWidth; ++x) {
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
            out[4 * x + c] = uchar((sum[c] + n / 2) / n);
    }
}

// The band's first `rows` rows scaled to output rows [from, to) of `out`.
void flushBand(const QImage& band, int rows, QImage& out, int from, int to) {
    const QImage scaled =
        band.copy(0, 0, band.width(), rows)
            .scaled(out.width(), to - from, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int r = 0; r < to - from; ++r)
        std::memcpy(out.scanLine(from + r), scaled.constScanLine(r),
                    std::size_t(out.bytesPerLine()));
}

// The reading itself: no object with a destructor is made in this frame once libpng may jump
// out of it. `row` and `band` are sized here, before any row is read.
bool readRows(png_structp png, png_infop info, std::vector<uchar>& row, QImage& band, QImage& out) {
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
    const qint64 outHeight = std::min<qint64>(out.height(), height);
    // Output rows come about kBandRows source rows (at least one output row) at a time.
    const int step = int(std::max<qint64>(1, kBandRows * outHeight / height));
    const int bandRows = int((qint64(step) * height + outHeight - 1) / outHeight) + 1;
    row.resize(std::size_t(width) * 4);
    band = QImage(out.width(), bandRows, QImage::Format_ARGB32_Premultiplied);
    if (band.isNull())
        return false;
    qint64 next = 0;
    for (qint64 o0 = 0; o0 < outHeight; o0 += step) {
        const qint64 o1 = std::min<qint64>(outHeight, o0 + step);
        const qint64 end = std::max(next + 1, o1 * qint64(height) / outHeight);
        int rows = 0;
        for (; next < end; ++next) {
            png_read_row(png, row.data(), nullptr);
            narrowRow(row.data(), int(width), band.scanLine(std::min(rows, bandRows - 1)),
                      out.width());
            rows = std::min(rows + 1, bandRows);
        }
        flushBand(band, rows, out, int(o0), int(o1));
    }
    return true;
}

} // namespace

bool pngDecodesByRows(const QByteArray& data) {
    return data.size() > 28 && data.startsWith("\x89PNG\r\n\x1a\n") && data.mid(12, 4) == "IHDR" &&
           data[28] == 0;
}

QImage decodePngByRows(const QByteArray& data, QSize size) {
    if (!pngDecodesByRows(data) || size.isEmpty())
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failed, warned);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    Source source{&data};
    std::vector<uchar> row;
    QImage band;
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    bool ok = false;
    if (info && !out.isNull()) {
        png_set_read_fn(png, &source, readBytes);
        ok = readRows(png, info, row, band, out);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return ok ? out : QImage();
}

} // namespace kit::ui
