// Reads a QR code back with a real decoder (zbar), for the tests of the share codes.
#pragma once

#include <QImage>
#include <QString>

#include <zbar.h>

namespace promotest {

// The text of the first QR code found in `image`, or an empty text.
inline QString decodeQr(const QImage& image) {
    using namespace zbar; // the C API, declared in this namespace for C++
    // A white border gives the decoder the quiet zone it needs around the code.
    const QImage flat = image.convertToFormat(QImage::Format_ARGB32);
    QImage padded(flat.width() + 80, flat.height() + 80, QImage::Format_Grayscale8);
    padded.fill(255);
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x) {
            const QRgb px = flat.pixel(x, y);
            const int alpha = qAlpha(px);
            const int grey = (qGray(px) * alpha + 255 * (255 - alpha)) / 255;
            padded.scanLine(y + 40)[x + 40] = static_cast<uchar>(grey);
        }
    std::string bytes;
    for (int y = 0; y < padded.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(padded.constScanLine(y)), padded.width());

    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* zimage = zbar_image_create();
    zbar_image_set_format(zimage, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(zimage, static_cast<unsigned>(padded.width()),
                        static_cast<unsigned>(padded.height()));
    zbar_image_set_data(zimage, bytes.data(), bytes.size(), nullptr);
    QString text;
    if (zbar_scan_image(scanner, zimage) > 0)
        if (const zbar_symbol_t* symbol = zbar_image_first_symbol(zimage))
            text = QString::fromUtf8(zbar_symbol_get_data(symbol));
    zbar_image_destroy(zimage);
    zbar_image_scanner_destroy(scanner);
    return text;
}

} // namespace promotest
