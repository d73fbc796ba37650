// TextLayout: lays out (attributed) text in a width with a line limit and a tail ellipsis, and
// draws it. Labels and buttons keep one and reuse it while their text and width stay the same.
#pragma once

#include "kit/ui/AttributedText.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QPainter;
class QTextLayout;

namespace kit::ui {

class TextLayout {
public:
    TextLayout();
    ~TextLayout();

    // Sets what to lay out; cheap when nothing changed.
    void set(const AttributedText& text, const QFont& font, const QColor& color,
             Qt::Alignment alignment, int numberOfLines);
    // The size the text needs within `width` (whole lines, at most numberOfLines).
    QSizeF sizeFor(double width);
    // Draws the lines laid out for rect.width() from rect's top-left.
    void draw(QPainter& painter, const QRectF& rect);
    void invalidate();

private:
    void layout(double width);

    AttributedText m_text;
    QFont m_font;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_lines = 1;
    double m_width = -1;
    QSizeF m_size;
    std::unique_ptr<QTextLayout> m_layout;
};

} // namespace kit::ui
