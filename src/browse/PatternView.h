// PatternView: fills its bounds with an image repeated from its top-left corner, the way a
// pattern colour fills a view's background.
#pragma once

#include "kit/ui/View.h"

#include <QImage>

class PatternView : public kit::ui::View {
public:
    PatternView() { setUserInteractionEnabled(false); }
    QImage pattern() const { return m_pattern; }
    void setPattern(const QImage& image) {
        m_pattern = image;
        setNeedsDisplay();
    }
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return !m_pattern.isNull(); }

private:
    QImage m_pattern;
};
