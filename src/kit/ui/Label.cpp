// Label: text state and drawing through a cached TextLayout.
#include "kit/ui/Label.h"

#include "kit/ui/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kit::ui {

Label::Label() : m_font(Fonts::system(17)) {
    setUserInteractionEnabled(false);
    changed();
}

Label::Label(const QRectF& frame) : Label() {
    setFrame(frame);
}

void Label::changed() {
    m_layout.set(m_text, m_font, m_color, m_alignment, m_lines);
    m_cached = QImage();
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

TextLayout& Label::layout() {
    return m_layout;
}

QRectF Label::textRectForBounds(const QRectF& bounds, int) {
    const QSizeF s = m_layout.sizeFor(bounds.width());
    // A label shorter than its first line (often as tall as its font's size) still shows that
    // line whole, centred on the label and reaching past its edges, as on the phone.
    const double line =
        bounds.height() > 0 ? std::min(s.height(), QFontMetricsF(m_font).height()) : 0.0;
    const double h = std::min(s.height(), std::max(bounds.height(), line));
    return QRectF(bounds.left(), bounds.top() + (bounds.height() - h) / 2, bounds.width(), h);
}

QSizeF Label::sizeThatFits(const QSizeF& size) const {
    return m_layout.sizeFor(size.width());
}

void Label::draw(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF textRect = textRectForBounds(rect, m_lines);
    const QTransform& dt = painter.transform();
    if (dt.type() > QTransform::TxScale || dt.m11() <= 0 || dt.m22() <= 0 || textRect.isEmpty()) {
        m_layout.draw(painter, textRect);
        return;
    }
    // Shaping and rasterising glyphs is most of a label's cost: keep the text as an image at the
    // target's pixel density and fractional position, and blit it while nothing changed.
    constexpr int kMargin = 2; // room for glyphs that overhang their line box
    const QPointF device = dt.map(textRect.topLeft());
    const QPoint whole(static_cast<int>(std::floor(device.x())),
                       static_cast<int>(std::floor(device.y())));
    const QPointF fraction = device - QPointF(whole);
    const QSizeF scale(dt.m11(), dt.m22());
    if (m_cached.isNull() || m_cachedScale != scale || m_cachedFraction != fraction ||
        m_cachedSize != textRect.size()) {
        const QSize px(
            static_cast<int>(std::ceil(textRect.width() * scale.width() + fraction.x())) +
                2 * kMargin,
            static_cast<int>(std::ceil(textRect.height() * scale.height() + fraction.y())) +
                2 * kMargin);
        m_cached = QImage(px, QImage::Format_ARGB32_Premultiplied);
        m_cached.fill(Qt::transparent);
        QPainter ip(&m_cached);
        ip.setRenderHint(QPainter::TextAntialiasing);
        ip.translate(kMargin + fraction.x(), kMargin + fraction.y());
        ip.scale(scale.width(), scale.height());
        m_layout.draw(ip, QRectF(QPointF(0, 0), textRect.size()));
        ip.end();
        m_cachedScale = scale;
        m_cachedFraction = fraction;
        m_cachedSize = textRect.size();
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(whole - QPoint(kMargin, kMargin), m_cached);
    painter.restore();
}

} // namespace kit::ui
