// ProgressView: a thin bar showing progress from 0 to 1: the filled part in the progress colour
// (or image), the rest in the track colour (or image).
#pragma once

#include "kit/ui/View.h"

#include <QImage>

namespace kit::ui {

class ProgressView : public View {
public:
    ProgressView();
    explicit ProgressView(const QRectF& frame);

    double progress() const { return m_progress; }
    void setProgress(double progress, bool animated = false); // clamped to 0..1
    void setProgressTintColor(const QColor& color);
    void setTrackTintColor(const QColor& color);
    void setProgressImage(const QImage& image);
    void setTrackImage(const QImage& image);

    void draw(QPainter& painter, const QRectF& rect) override;
    bool hasContent() const override { return true; }

private:
    double m_progress = 0;
    QColor m_progressTint{0x00, 0x7a, 0xff};
    QColor m_trackTint{0xb7, 0xb7, 0xb7, 128};
    QImage m_progressImage;
    QImage m_trackImage;
};

} // namespace kit::ui
