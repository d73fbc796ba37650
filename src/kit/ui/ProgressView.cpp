// ProgressView: see ProgressView.h.
#include "kit/ui/ProgressView.h"

#include <QPainter>

#include <algorithm>

namespace kit::ui {

// Paints a horizontal bar in two layers from a clamped fraction and stored colours or images. The
// setters only store a value and ask for a redraw; draw() reads them all later, and a non-null
// image takes the place of the matching colour.
ProgressView::ProgressView() : View(QRectF(0, 0, 150, 2)) {}
ProgressView::ProgressView(const QRectF& frame) : View(frame) {}

void ProgressView::setProgress(double progress, bool) {
    m_progress = std::clamp(progress, 0.0, 1.0);
    setNeedsDisplay();
}
void ProgressView::setProgressTintColor(const QColor& color) {
    m_progressTint = color;
    setNeedsDisplay();
}
void ProgressView::setTrackTintColor(const QColor& color) {
    m_trackTint = color;
    setNeedsDisplay();
}
void ProgressView::setProgressImage(const QImage& image) {
    m_progressImage = image;
    setNeedsDisplay();
}
void ProgressView::setTrackImage(const QImage& image) {
    m_trackImage = image;
    setNeedsDisplay();
}

void ProgressView::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    if (m_trackImage.isNull())
        painter.fillRect(b, m_trackTint);
    else
        painter.drawImage(b, m_trackImage);
    // At 0.4 a bar 150 points wide fills 60 points. A progress image is squeezed into that width,
    // not cropped to it.
    const QRectF filled(b.left(), b.top(), b.width() * m_progress, b.height());
    if (m_progressImage.isNull())
        painter.fillRect(filled, m_progressTint);
    else
        painter.drawImage(filled, m_progressImage);
}

} // namespace kit::ui
