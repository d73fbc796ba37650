// Image makers of the platform's image class: a plain-colour image and a linear gradient.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace UIImage {

// An image of `size` points (scale 1, with alpha) filled with the colour.
QImage imageWithColor(const QColor& color, const QSizeF& size);

// An opaque image of the bounds' size (scale 1) holding a linear gradient through `colors`,
// evenly spaced and extended beyond both ends. `type` sets the axis: 0 top to bottom, 1 left to
// right, 2 bottom to top, 3 right to left; any other value gives a zero-length axis at the
// origin, which draws nothing (the image stays black).
QImage gradientImageWithBounds(const QRectF& bounds, const QList<QColor>& colors, int type);

// Whether a picture from `address` is shown animated: only when the address text ends in "gif"
// (case-sensitive, so "x.GIF" and "x.gif?a=1" show their first frame).
bool animatesPictureAt(const QString& address);

} // namespace UIImage
