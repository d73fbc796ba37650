// ActivityIndicator: see ActivityIndicator.h.
#include "kit/ui/ActivityIndicator.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <QPainter>

#include <cmath>

namespace kit::ui {

namespace {
// Draws a ring of fading spokes and turns it by moving m_phase one step per timer tick. The
// timer's existence is the animating state: startAnimating() creates it, stopAnimating() destroys
// it, and the hiding rules follow it.
constexpr int kSpokes = 12;
}

ActivityIndicator::ActivityIndicator(ActivityIndicatorStyle style) : m_style(style) {
    const double side = style == ActivityIndicatorStyle::Large ? 37 : 20;
    setFrame(QRectF(0, 0, side, side));
    // No timer runs yet and m_hidesWhenStopped is true by default, so the view starts hidden.
    setHidden(true);
    setUserInteractionEnabled(false);
}

ActivityIndicator::~ActivityIndicator() = default;

void ActivityIndicator::startAnimating() {
    setHidden(false);
    // A repeated start keeps the running timer and its rhythm.
    if (m_timer)
        return;
    // Integer division gives 83 ms a tick, so a full turn takes 996 ms.
    m_timer = std::make_unique<RepeatingTimer>(1000 / kSpokes, kit::mainQueue(), [this] {
        m_phase = (m_phase + 1) % kSpokes;
        setNeedsDisplay();
    }, false);
    m_timer->start();
}

void ActivityIndicator::stopAnimating() {
    // m_phase is kept, so the next start goes on from the same spoke.
    m_timer.reset();
    if (m_hidesWhenStopped)
        setHidden(true);
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    m_hidesWhenStopped = hides;
    if (!isAnimating())
        setHidden(hides);
}

void ActivityIndicator::setColor(const QColor& color) {
    m_color = color;
    setNeedsDisplay();
}

QSizeF ActivityIndicator::sizeThatFits(const QSizeF&) const {
    const double side = m_style == ActivityIndicatorStyle::Large ? 37 : 20;
    return QSizeF(side, side);
}

void ActivityIndicator::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    const double radius = std::min(b.width(), b.height()) / 2;
    const double width = radius * 0.18;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(b.center());
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the phase is brightest; those behind it fade.
        const int age = (m_phase - i + kSpokes) % kSpokes;
        // With phase 2, spoke 2 has age 0 and full alpha, while spoke 3 has age 11 and a quarter
        // of it.
        QColor c = m_color;
        c.setAlphaF(c.alphaF() * (1.0 - 0.75 * age / double(kSpokes - 1)));
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        QPen pen(c, width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The outer end stops half a pen width short, leaving room for the round cap inside the
        // bounds.
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius + width / 2));
        painter.restore();
    }
}

} // namespace kit::ui
