// Image makers of the platform's image class.
#include "util/UIImage.h"

#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace UIImage {

QImage imageWithColor(const QColor& color, const QSizeF& size) {
    // Fractional sizes round up: 10.2 x 4 gives 11 x 4 pixels.
    QImage image(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    // An invalid colour, such as UIColor::hexString gives for a short text, leaves the image
    // transparent.
    image.fill(color.isValid() ? color : QColor(Qt::transparent));
    return image;
}

QImage gradientImageWithBounds(const QRectF& bounds, const QList<QColor>& colors, int type) {
    const double w = bounds.width(), h = bounds.height();
    QImage image(QSize(int(std::ceil(w)), int(std::ceil(h))), QImage::Format_RGB32);
    // Filled before the early returns, so that an unknown type or an empty colour list returns
    // black instead of uninitialised pixels.
    image.fill(Qt::black);
    // Both points start at the origin, so each case moves only the end that differs.
    QPointF start, end;
    switch (type) {
    case 0:
        end = QPointF(0, h);
        break;
    case 1:
        end = QPointF(w, 0);
        break;
    case 2:
        start = QPointF(0, h);
        break;
    case 3:
        start = QPointF(w, 0);
        break;
    default:
        return image;
    }
    if (colors.isEmpty() || image.isNull())
        return image;
    QLinearGradient gradient(start, end);
    gradient.setSpread(QGradient::PadSpread);
    // Three colours land at 0, 0.5 and 1; a single colour is placed at 0, as the division would be
    // 0 / 0.
    for (qsizetype i = 0; i < colors.size(); ++i)
        gradient.setColorAt(colors.size() == 1 ? 0.0 : double(i) / double(colors.size() - 1),
                            colors[i]);
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    return image;
}

bool animatesPictureAt(const QString& address) {
    return address.endsWith(QLatin1String("gif"));
}

} // namespace UIImage
