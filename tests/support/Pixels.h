// Reading a rendered picture for screenshot tests: where a view is in it, the colour at a point,
// how many pixels in a region are dark, drawn over a background, or differ between two pictures.
// Rectangles and points are in the window's points; `scale` is the picture's pixels per point.
#pragma once

#include "kit/ui/View.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

namespace pixels {

// The pixels a view covers in a window picture at `scale`, clipped to the picture.
inline QRect frameOf(const kit::ui::View& view, const QImage& image, double scale = 2) {
    const QRectF r = view.convertRectTo(view.bounds(), nullptr);
    const QRect px(QPoint(int(r.left() * scale), int(r.top() * scale)),
                   QPoint(int(r.right() * scale) - 1, int(r.bottom() * scale) - 1));
    return px.intersected(image.rect());
}

// A rectangle in the window's points as pixels at `scale`, clipped to the picture.
inline QRect inPixels(const QRectF& r, const QImage& image, double scale = 2) {
    const QRect px(QPoint(int(r.left() * scale), int(r.top() * scale)),
                   QPoint(int(r.right() * scale) - 1, int(r.bottom() * scale) - 1));
    return px.intersected(image.rect());
}

// The pixels a rectangle holds.
inline int areaOf(const QRect& r) {
    return r.width() * r.height();
}

// The colour at a point in the window's points.
inline QColor at(const QImage& image, QPointF point, double scale = 2) {
    return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
}

// The colour at the middle of a view.
inline QColor centreOf(const kit::ui::View& view, const QImage& image, double scale = 2) {
    return image.pixelColor(frameOf(view, image, scale).center());
}

// Whether two colours are within `tolerance` in each channel.
inline bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels in `rect` (pixels) whose grey level is below `threshold`.
inline int darkIn(const QImage& image, const QRect& rect, int threshold = 128) {
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += qGray(image.pixel(x, y)) < threshold;
    return count;
}

// Pixels in `rect` (pixels) whose grey level is above `threshold`.
inline int lightIn(const QImage& image, const QRect& rect, int threshold = 200) {
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += qGray(image.pixel(x, y)) > threshold;
    return count;
}

// Pixels in `rect` (pixels) of `colour`, give or take `tolerance`.
inline int colourIn(const QImage& image, const QRect& rect, const QColor& colour,
                    int tolerance = 12) {
    int count = 0;
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += near(image.pixelColor(x, y), colour, tolerance);
    return count;
}

// Pixels in `rect` (pixels) that are not the background colour: what is drawn there.
inline int inkIn(const QImage& image, const QRect& rect, const QColor& background,
                 int tolerance = 24) {
    const QRect r = rect.intersected(image.rect());
    return r.width() * r.height() - colourIn(image, r, background, tolerance);
}

// Pixels in `rect` (pixels) that differ between two pictures of the same size.
inline int differIn(const QImage& a, const QImage& b, const QRect& rect, int tolerance = 12) {
    int count = 0;
    const QRect r = rect.intersected(a.rect()).intersected(b.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += !near(a.pixelColor(x, y), b.pixelColor(x, y), tolerance);
    return count;
}

// How far a bar is filled with `fill`, as a share of its width, read along the middle row of its
// frame (a thin bar's edges may fall half a pixel off the frame's).
inline double filledShare(const QImage& image, const kit::ui::View& bar, const QColor& fill,
                          int tolerance = 24, double scale = 2) {
    const QRect r = frameOf(bar, image, scale);
    if (r.isEmpty())
        return 0;
    return double(colourIn(image, QRect(r.left(), r.center().y(), r.width(), 1), fill, tolerance)) /
           r.width();
}

} // namespace pixels
