// Pattern fill.
#include "browse/PatternView.h"

#include <QBrush>
#include <QPainter>

// Qt's texture brush does the tiling; a null pattern paints nothing.
void PatternView::draw(QPainter& painter, const QRectF&) {
    if (!m_pattern.isNull())
        painter.fillRect(bounds(), QBrush(m_pattern));
}
