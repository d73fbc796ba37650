// Switch: the platform's on/off switch (51 × 31). A tap flips it, animating the thumb, and sends
// ValueChanged; setOn() from code sends nothing.
#pragma once

#include "kit/ui/Control.h"

#include <memory>

namespace kit::ui {

class Tween;

class Switch : public Control {
public:
    Switch();
    explicit Switch(const QPointF& origin);
    ~Switch() override;

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    QColor onTintColor() const { return m_onTint; }
    void setOnTintColor(const QColor& color);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& color);
    QColor thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(const QColor& color);

    QSizeF sizeThatFits(const QSizeF&) const override { return {51, 31}; }
    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }
    void touchesEnded(const Touch& touch) override;

private:
    bool m_on = false;
    double m_position = 0; // 0 off .. 1 on, animated
    QColor m_onTint{0x4c, 0xd9, 0x64};
    QColor m_tint{0xe5, 0xe5, 0xea};
    QColor m_thumbTint = Qt::white;
    std::shared_ptr<Tween> m_tween;
};

} // namespace kit::ui
