// What the casting overlay of the player view shows for the receiver's reports: the status line
// and play button for a status, the error line, and the times and slider for a progress report.
// The play screen and the player view both write through it, whichever holds the glue.
#pragma once

#include "kit/cast/CastSender.h"

#include <QString>

class MediaPlayerView;

namespace LinkOverlayWriter {

// The status line for a receiver status ("投屏时发生错误，请重试" for any unknown value).
QString statusText(unsigned status);
// The status line and the play button (selected only while playing).
void writeStatus(MediaPlayerView& view, unsigned status);
// "投屏发送错误"; nothing else changes.
void writeError(MediaPlayerView& view);
// Position and duration as times; the slider at position / duration, 0 while the duration is 0.
void writeProgress(MediaPlayerView& view, const kit::CastProgress& progress);

} // namespace LinkOverlayWriter
