// Label: text state and drawing through a cached TextLayout.
#include "kit/ui/Label.h"

#include "kit/ui/Fonts.h"

#include <QPainter>

namespace kit::ui {

Label::Label() : m_font(Fonts::system(17)) { setUserInteractionEnabled(false); changed(); }

Label::Label(const QRectF& frame) : Label() { setFrame(frame); }

void Label::changed() {
    m_layout.set(m_text, m_font, m_color, m_alignment, m_lines);
    setNeedsDisplay();
}

void Label::setText(const QString& text) {
    m_text = AttributedText(text);
    changed();
}

void Label::setAttributedText(const AttributedText& text) {
    m_text = text;
    changed();
}

void Label::setFont(const QFont& font) {
    m_font = font;
    changed();
}

void Label::setTextColor(const QColor& color) {
    m_color = color;
    changed();
}

void Label::setTextAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    changed();
}

void Label::setNumberOfLines(int lines) {
    m_lines = std::max(0, lines);
    changed();
}

TextLayout& Label::layout() { return m_layout; }

QRectF Label::textRectForBounds(const QRectF& bounds, int) {
    const QSizeF s = m_layout.sizeFor(bounds.width());
    const double h = std::min(s.height(), bounds.height());
    return QRectF(bounds.left(), bounds.top() + (bounds.height() - h) / 2, bounds.width(), h);
}

QSizeF Label::sizeThatFits(const QSizeF& size) const { return m_layout.sizeFor(size.width()); }

void Label::draw(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::TextAntialiasing);
    m_layout.draw(painter, textRectForBounds(rect, m_lines));
}

} // namespace kit::ui
