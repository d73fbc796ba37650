// Turns a video file into an animated GIF: decode, stand the picture upright (the stream's
// display rotation), resample to a frame rate, scale, one palette made for the whole clip
// (palettegen/paletteuse: two passes over the file so that memory does not grow with its length,
// or one pass over a clip limited to a number of frames), loop for ever.
#pragma once

#include <QString>

namespace kit {

struct GifOptions {
    double framesPerSecond = 10;
    // Output size: `width` pixels wide when above 0 (height keeps the aspect ratio), otherwise
    // the video's size times `scale`.
    int width = 0;
    double scale = 1.0;
    // At most this many frames (the clip's first maxFrames / fps seconds) when above 0; the
    // palette is then made from those frames only, in one pass that keeps the scaled frames in
    // memory until it is made (without a limit, two passes keep memory flat for any length).
    int maxFrames = 0;
};

class GifWriter {
public:
    // Writes `gifPath` (replacing it) from the video stream of `videoPath`. Frame k is shown
    // at k / fps seconds; delays are whole hundredths that add up to frames / fps. False (and
    // `error`) when the video cannot be read or nothing could be written; no partial file is
    // left behind.
    static bool write(const QString& videoPath, const QString& gifPath, const GifOptions& options,
                      QString* error = nullptr);
};

} // namespace kit
