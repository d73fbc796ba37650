// ViewRenderer: paints a view tree with QPainter the way the phone composites layers: shadow,
// background, content, subviews, border; group alpha and antialiased rounded clipping through an
// offscreen layer only where a view needs one. Also renders any view into a QImage or a PNG.
#pragma once

#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

class QPainter;

namespace kit::ui {

class View;

class ViewRenderer {
public:
    // Paints `view` (its frame placed by the painter's current transform, i.e. the painter is in
    // the superview's coordinates). Offscreen layers and masks are kept for the next paint onto a
    // target of the same size (see LayerPool for what is kept and for how long).
    static void paint(QPainter& painter, View& view);
    // Renders `view` alone, its bounds at the image's origin, at `scale` pixels per point
    // (the image's device pixel ratio is set to `scale`). Pending layout runs first.
    static QImage render(View& view, double scale = 1, const QColor& background = Qt::transparent);
    // Writes render(view, scale) as PNG; false when the file cannot be written.
    static bool savePng(View& view, const QString& path, double scale = 1,
                        const QColor& background = Qt::transparent);
    // Offscreen layer and mask images made so far (kept ones are reused, not counted again).
    static std::uint64_t offscreenImagesMade();
    // Bytes of the layers and masks paint() keeps between paints.
    static std::size_t keptLayerBytes();
};

} // namespace kit::ui
