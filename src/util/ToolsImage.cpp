// Tools: plain-colour, circular and rescaled images, a video's still frame and the QR code.
#include "util/Tools.h"

#include "kit/media/FrameExtractor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTransform>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace {

// Makes and reshapes images, mostly by painting on a transparent canvas whose device pixel ratio
// lets drawing code work in points. The circle, stretch and scale functions draw their source into
// a rectangle on such a canvas, while plain-colour images just fill it. Video stills come from the
// frame extractor and are turned before they are shrunk. QR codes are drawn at one pixel per
// module and then enlarged by the grey nearest-neighbour scaler.
QImage canvas(const QSizeF& points, double scale) {
    // Sizes round up to whole pixels; the 1e-6 stops a product like 30.0000000001 from becoming
    // 31. Negative sizes clamp to 0, which gives a null image that the painting callers test for.
    const QSize pixels(std::max(0, int(std::ceil(points.width() * scale - 1e-6))),
                       std::max(0, int(std::ceil(points.height() * scale - 1e-6))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // A new QImage has uninitialised pixels, so it must be cleared before anything is painted over
    // part of it.
    image.fill(Qt::transparent);
    return image;
}

QSizeF pointSize(const QImage& image) {
    return image.deviceIndependentSize();
}

} // namespace

double Tools::mainScreenScale() {
    // Without a GUI application the cast gives null, the screen is never queried and the scale is
    // 1.0.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->devicePixelRatio() : 1.0;
}

QImage Tools::createImageWithColor(const QColor& color) {
    return createImageWithColor(color, QSizeF(15, 15));
}

QImage Tools::createImageWithColor(const QColor& color, const QSizeF& size) {
    QImage image = canvas(size, 1);
    image.fill(color.isValid() ? color : QColor(Qt::transparent));
    return image;
}

QImage Tools::circleImageWithImage(const QImage& image, double borderWidth,
                                   const QColor& borderColor) {
    const QSizeF size = pointSize(image);
    const double b = borderWidth;
    QImage out = canvas(QSizeF(size.width() + 2 * b, size.height() + 2 * b), mainScreenScale());
    if (out.isNull())
        return out;
    // A 40 x 60 image with a border of 2 gives a 44 x 64 canvas, r = 22 and an inner circle of
    // radius 20 around (22, 22), so only the image's top 40 points show.
    const double r = (size.width() + 2 * b) / 2;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (borderColor.isValid() && borderColor.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(borderColor);
        painter.drawEllipse(QPointF(r, r), r, r);
    }
    // Set after the ring is drawn; an earlier clip would cut the ring away.
    QPainterPath clip;
    clip.addEllipse(QPointF(r, r), r - b, r - b);
    painter.setClipPath(clip);
    painter.drawImage(QRectF(QPointF(b, b), size), image);
    return out;
}

QImage Tools::scaleToSize(const QImage& image, const QSizeF& size) {
    QImage out = canvas(size, mainScreenScale());
    if (out.isNull() || image.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return out;
}

QImage Tools::scaleImage(const QImage& image, float scale) {
    // Starts from points, not pixels: 100 pixels at ratio 2 are 50 points, so a scale of 0.5 gives
    // 25 pixels.
    const QSizeF size = pointSize(image) * static_cast<double>(scale);
    QImage out = canvas(size, 1);
    if (out.isNull() || image.isNull())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    return out;
}

QImage Tools::firstFrameWithVideoURL(const QUrl& url, const QSizeF& size) {
    const QString location = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (location.isEmpty())
        return {};
    kit::FrameExtractor extractor(location);
    if (!extractor.isOpen())
        return {};
    // 3000 at a timescale of 600: five seconds in.
    QImage picture = extractor.frameAt(5.0);
    if (picture.isNull())
        return {};
    const double rotation = extractor.rotation();
    // Rotations near 0 skip the resampling. Turning comes before fitting so that the upright size
    // is compared: 1920 x 1080 turned by 90 degrees is fitted as 1080 x 1920.
    if (std::fmod(std::abs(rotation), 360.0) > 0.5)
        picture = picture.transformed(QTransform().rotate(rotation), Qt::SmoothTransformation);
    // Frames are only ever shrunk, and a zero or negative `size` leaves them at full size.
    if (size.width() > 0 && size.height() > 0 &&
        (picture.width() > size.width() || picture.height() > size.height()))
        picture = picture.scaled(QSize(int(size.width()), int(size.height())), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    return picture;
}

QImage Tools::createQRCodeImageWithUrl(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that fits. The deleter frees the code
    // on each way out.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    const int margin = 1;
    const int side = code->width + 2 * margin;
    QImage modules(side, side, QImage::Format_Grayscale8);
    modules.fill(255);
    for (int y = 0; y < code->width; ++y) {
        // Rows are addressed through scanLine because QImage pads each one to a multiple of four
        // bytes, which a side of 23 is not.
        uchar* row = modules.scanLine(y + margin);
        // The lowest bit of a module's byte says whether it is dark; the other bits are ignored.
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                row[x + margin] = 0;
    }
    return createNonInterpolatedUIImageFormCIImage(modules, 200);
}

QImage Tools::createNonInterpolatedUIImageFormCIImage(const QImage& image, double size) {
    if (image.isNull() || size <= 0)
        return {};
    const QSize extent = image.size();
    const double s = std::min(size / extent.width(), size / extent.height());
    // The small epsilon keeps 23 * (200 / 23) at 200 rather than 199.999.
    const QSize pixels(int(extent.width() * s + 1e-6), int(extent.height() * s + 1e-6));
    if (pixels.isEmpty())
        return {};
    // Nearest-neighbour scaling: every source pixel (a QR module) stays a sharp square.
    return image.convertToFormat(QImage::Format_Grayscale8)
        .scaled(pixels, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
