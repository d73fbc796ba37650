// TopRoundedView: a plain view filled with one colour whose top corners only are rounded (the
// bottom panels and the header's lower edge).
#pragma once

#include "kit/ui/View.h"

#include <QColor>

class TopRoundedView : public kit::ui::View {
public:
    TopRoundedView(double radius, const QColor& fill) : m_radius(radius), m_fill(fill) {}

    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

private:
    double m_radius;
    QColor m_fill;
};
