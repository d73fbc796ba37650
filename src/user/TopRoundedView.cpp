// A view with rounded top corners.
#include "user/TopRoundedView.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

// Fills the bounds with one colour along a path whose top corners are quarter circles and whose
// bottom corners stay square.
void TopRoundedView::draw(QPainter& painter, const QRectF& rect) {
    View::draw(painter, rect);
    const QRectF b = bounds();
    // Limits the radius so both arcs fit: bounds 20 wide and 50 high turn a radius of 16 into 10.
    const double r = std::min({m_radius, b.width() / 2, b.height()});
    QPainterPath path;
    path.moveTo(b.left(), b.bottom());
    path.lineTo(b.left(), b.top() + r);
    path.arcTo(QRectF(b.left(), b.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(b.right() - r, b.top());
    path.arcTo(QRectF(b.right() - 2 * r, b.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(b.right(), b.bottom());
    path.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, m_fill);
    painter.restore();
}
