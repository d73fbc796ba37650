// Scaling-mode geometry of video frames.
#include "kit/media/VideoGeometry.h"

#include <algorithm>

namespace kit {

QRectF videoDrawRect(const QSizeF& videoSize, const QRectF& bounds, MovieScalingMode mode) {
    if (videoSize.isEmpty() || bounds.isEmpty())
        return {};
    QSizeF size;
    switch (mode) {
    case MovieScalingMode::None:
        size = videoSize;
        break;
    case MovieScalingMode::AspectFit:
    case MovieScalingMode::AspectFill: {
        const double sx = bounds.width() / videoSize.width();
        const double sy = bounds.height() / videoSize.height();
        const double s = mode == MovieScalingMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
        size = videoSize * s;
        break;
    }
    case MovieScalingMode::Fill:
        return bounds;
    }
    QRectF rect(QPointF(), size);
    rect.moveCenter(bounds.center());
    return rect;
}

} // namespace kit
