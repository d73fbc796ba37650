// Slider: see Slider.h.
#include "kit/ui/Slider.h"

#include <QPainter>

#include <algorithm>

namespace kit::ui {

namespace {
constexpr double kThumb = 28;
constexpr double kTrack = 2;
QSizeF pointSize(const QImage& image) {
    const double ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    return QSizeF(image.width() / ratio, image.height() / ratio);
}
} // namespace

Slider::Slider() : Control(QRectF(0, 0, 118, 31)) {}
Slider::Slider(const QRectF& frame) : Control(frame) {}

void Slider::setValue(double value, bool) {
    m_value = std::clamp(value, m_min, std::max(m_min, m_max));
    setNeedsDisplay();
}
void Slider::setMinimumValue(double value) {
    m_min = value;
    setValue(m_value);
}
void Slider::setMaximumValue(double value) {
    m_max = value;
    setValue(m_value);
}
void Slider::setMinimumTrackTintColor(const QColor& color) {
    m_minTint = color;
    setNeedsDisplay();
}
void Slider::setMaximumTrackTintColor(const QColor& color) {
    m_maxTint = color;
    setNeedsDisplay();
}
void Slider::setThumbTintColor(const QColor& color) {
    m_thumbTint = color;
    setNeedsDisplay();
}
void Slider::setThumbImage(const QImage& image, unsigned state) {
    m_thumbImages[state] = image;
    setNeedsDisplay();
}
void Slider::setMinimumTrackImage(const QImage& image, unsigned state) {
    m_minImages[state] = image;
    setNeedsDisplay();
}
void Slider::setMaximumTrackImage(const QImage& image, unsigned state) {
    m_maxImages[state] = image;
    setNeedsDisplay();
}

// The image for the current state, else the normal one.
QImage Slider::imageFor(const std::map<unsigned, QImage>& images) const {
    auto it = images.find(state());
    if (it == images.end() && (state() & ControlState::Highlighted))
        it = images.find(ControlState::Highlighted);
    if (it == images.end())
        it = images.find(ControlState::Normal);
    return it == images.end() ? QImage() : it->second;
}

QImage Slider::currentThumbImage() const { return imageFor(m_thumbImages); }

QSizeF Slider::thumbSize() const {
    const QImage image = currentThumbImage();
    return image.isNull() ? QSizeF(kThumb, kThumb) : pointSize(image);
}

QRectF Slider::thumbRect() const {
    const QRectF b = bounds();
    const QSizeF s = thumbSize();
    const double span = std::max(0.0, b.width() - s.width());
    const double share = m_max > m_min ? (m_value - m_min) / (m_max - m_min) : 0;
    return QRectF(b.left() + span * share, b.center().y() - s.height() / 2, s.width(), s.height());
}

double Slider::valueAt(double x) const {
    const QRectF b = bounds();
    const QSizeF s = thumbSize();
    const double span = std::max(1.0, b.width() - s.width());
    const double share = std::clamp((x - b.left() - s.width() / 2) / span, 0.0, 1.0);
    return m_min + share * (m_max - m_min);
}

bool Slider::beginTracking(const Touch& touch) {
    const QPointF p = touch.locationIn(this);
    const QRectF thumb = thumbRect().adjusted(-10, -10, 10, 10);
    if (!thumb.contains(p))
        return false;
    m_grabOffset = p.x() - thumbRect().center().x();
    m_valueAtStart = m_value;
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    const double before = m_value;
    setValue(valueAt(touch.locationIn(this).x() - m_grabOffset));
    if (m_continuous && m_value != before)
        sendActions(ControlEvent::ValueChanged);
    return true;
}

void Slider::endTracking(const Touch&) {
    if (!m_continuous && m_value != m_valueAtStart)
        sendActions(ControlEvent::ValueChanged);
}

void Slider::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    const QRectF thumb = thumbRect();
    const double split = thumb.center().x();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QImage minImage = imageFor(m_minImages), maxImage = imageFor(m_maxImages);
    auto trackRect = [&](const QImage& image, double left, double right) {
        const double h = image.isNull() ? kTrack : pointSize(image).height();
        return QRectF(left, b.center().y() - h / 2, std::max(0.0, right - left), h);
    };
    const QRectF minRect = trackRect(minImage, b.left(), split);
    const QRectF maxRect = trackRect(maxImage, split, b.right());
    if (minImage.isNull())
        painter.fillRect(minRect, m_minTint);
    else
        painter.drawImage(minRect, minImage);
    if (maxImage.isNull())
        painter.fillRect(maxRect, m_maxTint);
    else
        painter.drawImage(maxRect, maxImage);
    const QImage thumbImage = currentThumbImage();
    if (!thumbImage.isNull()) {
        painter.drawImage(thumb, thumbImage);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(thumb.translated(0, 1.5));
    painter.setBrush(m_thumbTint);
    painter.setPen(QPen(QColor(0, 0, 0, 25), 0.5));
    painter.drawEllipse(thumb);
}

} // namespace kit::ui
