// Slider: a value between a minimum and a maximum chosen by dragging the thumb. Track and thumb
// are drawn from colours, or from images per control state when given (the minimum-side track
// image left of the thumb, the maximum-side one right of it). While dragging it sends
// ValueChanged at each move (continuous) or once at the end.
#pragma once

#include "kit/ui/Control.h"

#include <QImage>

#include <map>

namespace kit::ui {

class Slider : public Control {
public:
    Slider();
    explicit Slider(const QRectF& frame);

    double value() const { return m_value; }
    void setValue(double value, bool animated = false); // clamped; sends nothing
    double minimumValue() const { return m_min; }
    void setMinimumValue(double value);
    double maximumValue() const { return m_max; }
    void setMaximumValue(double value);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    void setMinimumTrackTintColor(const QColor& color);
    void setMaximumTrackTintColor(const QColor& color);
    void setThumbTintColor(const QColor& color);
    void setThumbImage(const QImage& image, unsigned state = ControlState::Normal);
    void setMinimumTrackImage(const QImage& image, unsigned state = ControlState::Normal);
    void setMaximumTrackImage(const QImage& image, unsigned state = ControlState::Normal);
    QImage currentThumbImage() const;

    QRectF thumbRect() const;

    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

protected:
    bool beginTracking(const Touch& touch) override;
    bool continueTracking(const Touch& touch) override;
    void endTracking(const Touch& touch) override;

private:
    QSizeF thumbSize() const;
    double valueAt(double x) const;
    QImage imageFor(const std::map<unsigned, QImage>& images) const;

    double m_value = 0;
    double m_min = 0;
    double m_max = 1;
    bool m_continuous = true;
    double m_grabOffset = 0;
    double m_valueAtStart = 0;
    QColor m_minTint{0x00, 0x7a, 0xff};
    QColor m_maxTint{0xb7, 0xb7, 0xb7};
    QColor m_thumbTint = Qt::white;
    std::map<unsigned, QImage> m_thumbImages;
    std::map<unsigned, QImage> m_minImages;
    std::map<unsigned, QImage> m_maxImages;
};

} // namespace kit::ui
