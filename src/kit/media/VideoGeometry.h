// Where a video frame goes inside a view for each scaling mode.
#pragma once

#include "kit/media/MoviePlayer.h"

#include <QRectF>
#include <QSizeF>

namespace kit {

// The rectangle, in the coordinates of `bounds`, that a frame of `videoSize` is drawn into:
// None keeps the video's size, centred; AspectFit shows the whole frame with its aspect ratio
// (bars on two sides); AspectFill covers the bounds with its aspect ratio (the overflow is
// clipped by the view); Fill stretches to the bounds. An empty video or bounds gives an empty
// rectangle.
QRectF videoDrawRect(const QSizeF& videoSize, const QRectF& bounds, MovieScalingMode mode);

} // namespace kit
