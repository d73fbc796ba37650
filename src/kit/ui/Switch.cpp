// Switch: see Switch.h.
#include "kit/ui/Switch.h"

#include "kit/ui/Tween.h"

#include <QPainter>
#include <QPainterPath>

namespace kit::ui {

Switch::Switch() : Control(QRectF(0, 0, 51, 31)) {}
Switch::Switch(const QPointF& origin) : Control(QRectF(origin, QSizeF(51, 31))) {}

Switch::~Switch() {
    if (m_tween)
        m_tween->cancel();
}

void Switch::setOn(bool on, bool animated) {
    if (m_tween) {
        m_tween->cancel();
        m_tween.reset();
    }
    m_on = on;
    const double from = m_position, to = on ? 1.0 : 0.0;
    if (!animated) {
        m_position = to;
        setNeedsDisplay();
        return;
    }
    m_tween = Tween::run(0.25, Tween::Curve::EaseInOut, [this, from, to](double t) {
        m_position = from + (to - from) * t;
        setNeedsDisplay();
    });
}

void Switch::setOnTintColor(const QColor& color) {
    m_onTint = color;
    setNeedsDisplay();
}
void Switch::setTintColor(const QColor& color) {
    m_tint = color;
    setNeedsDisplay();
}
void Switch::setThumbTintColor(const QColor& color) {
    m_thumbTint = color;
    setNeedsDisplay();
}

void Switch::touchesEnded(const Touch& touch) {
    const bool inside = isEnabled() && isNear(touch.locationIn(this));
    Control::touchesEnded(touch);
    if (!inside)
        return;
    setOn(!m_on, true);
    sendActions(ControlEvent::ValueChanged);
}

void Switch::draw(QPainter& painter, const QRectF&) {
    const QRectF b = QRectF(0, 0, 51, 31).translated(bounds().topLeft());
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath track;
    track.addRoundedRect(b.adjusted(0.75, 0.75, -0.75, -0.75), 15, 15);
    auto mix = [](const QColor& a, const QColor& c, double t) {
        return QColor::fromRgbF(a.redF() + (c.redF() - a.redF()) * t,
                                a.greenF() + (c.greenF() - a.greenF()) * t,
                                a.blueF() + (c.blueF() - a.blueF()) * t);
    };
    painter.fillPath(track, mix(Qt::white, m_onTint, m_position));
    painter.setPen(QPen(mix(m_tint, m_onTint, m_position), 1.5));
    painter.drawPath(track);
    const double d = 27;
    const QRectF thumb(b.left() + 2 + (b.width() - 4 - d) * m_position, b.top() + 2, d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(thumb.translated(0, 1.5));
    painter.setBrush(m_thumbTint);
    painter.setPen(QPen(QColor(0, 0, 0, 25), 0.5));
    painter.drawEllipse(thumb);
}

} // namespace kit::ui
