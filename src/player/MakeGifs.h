// MakeGifs: turns a recorded clip into the animated GIF that the capture preview shows.
#pragma once

#include <QString>

#include <functional>

class MakeGifs {
public:
    // Deletes `output`, then writes there a GIF of `video`: one frame every `sampleIntervalMs`
    // over the clip's whole seconds (the fraction is left out: 3.9 s at 25 ms gives 120 frames),
    // stood upright and scaled to a quarter of the picture, looping for ever. Returns at once;
    // the work runs on a global queue and `callback` runs on the main queue with whether a GIF
    // was written. An interval of 0, a clip under a second or one that cannot be read gives no
    // file.
    static void createGifWithVideo(const QString& video, const QString& output,
                                   unsigned sampleIntervalMs, std::function<void(bool)> callback);
    // The same work on the calling thread.
    static bool makeGif(const QString& video, const QString& output, unsigned sampleIntervalMs);
    // Frames of a clip of `seconds` at `sampleIntervalMs`.
    static int frameCount(double seconds, unsigned sampleIntervalMs);
};
