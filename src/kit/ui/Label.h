// Label: one or more lines of text, plain or attributed, in a font and colour, aligned left,
// centred or right, centred vertically in the bounds; numberOfLines 0 means no limit, and text
// that does not fit ends with an ellipsis.
#pragma once

#include "kit/ui/AttributedText.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/View.h"

#include <QFont>
#include <QImage>

namespace kit::ui {

class Label : public View {
public:
    Label();
    explicit Label(const QRectF& frame);

    QString text() const { return m_text.text; }
    void setText(const QString& text); // drops any attributes
    const AttributedText& attributedText() const { return m_text; }
    void setAttributedText(const AttributedText& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor textColor() const { return m_color; }
    void setTextColor(const QColor& color);
    Qt::Alignment textAlignment() const { return m_alignment; }
    void setTextAlignment(Qt::Alignment alignment); // Qt::AlignLeft, AlignHCenter, AlignRight
    int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);

    // Where the text goes in `bounds`: the default centres the text's height vertically.
    virtual QRectF textRectForBounds(const QRectF& bounds, int numberOfLines);

    QSizeF sizeThatFits(const QSizeF& size) const override;
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return !m_text.text.isEmpty(); }

protected:
    TextLayout& layout();

private:
    void changed();

    AttributedText m_text;
    QFont m_font;
    QColor m_color = Qt::black;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    int m_lines = 1;
    mutable TextLayout m_layout;
    // The drawn text, for as long as text, look, size, density and fractional position hold.
    QImage m_cached;
    QSizeF m_cachedScale;
    QPointF m_cachedFraction;
    QSizeF m_cachedSize;
};

} // namespace kit::ui
