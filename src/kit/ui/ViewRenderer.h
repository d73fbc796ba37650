// ViewRenderer: paints a view tree with QPainter the way the phone composites layers: shadow,
// background, content, subviews, border; group alpha and antialiased rounded clipping through an
// offscreen layer only where a view needs one. Also renders any view into a QImage or a PNG.
#pragma once

#include <QImage>
#include <QString>

class QPainter;

namespace kit::ui {

class View;

class ViewRenderer {
public:
    // Paints `view` (its frame placed by the painter's current transform, i.e. the painter is in
    // the superview's coordinates).
    static void paint(QPainter& painter, View& view);
    // Renders `view` alone, its bounds at the image's origin, at `scale` pixels per point
    // (the image's device pixel ratio is set to `scale`). Pending layout runs first.
    static QImage render(View& view, double scale = 1, const QColor& background = Qt::transparent);
    // Writes render(view, scale) as PNG; false when the file cannot be written.
    static bool savePng(View& view, const QString& path, double scale = 1,
                        const QColor& background = Qt::transparent);
};

} // namespace kit::ui
