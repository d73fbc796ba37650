// The GIF maker of the capture flow, over the media kit's GIF writer.
#include "player/MakeGifs.h"

#include "kit/core/DispatchQueue.h"
#include "kit/media/FrameExtractor.h"
#include "kit/media/GifWriter.h"

#include <QDebug>
#include <QFile>

#include <cmath>
#include <cstdint>

// Converts a clip to a GIF, with the slow part off the main queue. createGifWithVideo runs makeGif
// on a global queue and passes its result back; makeGif reads the duration, has it turned into a
// frame limit here, then calls the writer. The negated comparison also rejects a NaN duration.
int MakeGifs::frameCount(double seconds, unsigned sampleIntervalMs) {
    if (sampleIntervalMs == 0 || !(seconds > 0))
        return 0;
    const auto whole = std::int64_t(std::floor(seconds));
    return int(whole * 1000 / sampleIntervalMs);
}

bool MakeGifs::makeGif(const QString& video, const QString& output, unsigned sampleIntervalMs) {
    // The writer keeps an existing file when it fails: without this a failed conversion would
    // show the previous clip.
    QFile::remove(output);
    // Stays 0 when the clip cannot be opened, which ends in 0 frames and a return before the
    // writer is called.
    double seconds = 0;
    {
        kit::FrameExtractor clip(video);
        if (clip.isOpen())
            seconds = clip.duration();
    }
    const int frames = frameCount(seconds, sampleIntervalMs);
    if (frames <= 0)
        return false;
    kit::GifOptions options;
    // An interval of 0 has already returned above; 40 ms gives 25 frames per second.
    options.framesPerSecond = 1000.0 / sampleIntervalMs;
    options.scale = 0.25;
    options.maxFrames = frames;
    QString error;
    if (!kit::GifWriter::write(video, output, options, &error)) {
        qWarning().noquote() << "gif: not written:" << error;
        return false;
    }
    return true;
}

void MakeGifs::createGifWithVideo(const QString& video, const QString& output,
                                  unsigned sampleIntervalMs, std::function<void(bool)> callback) {
    kit::globalQueue().async([video, output, sampleIntervalMs, callback = std::move(callback)] {
        const bool written = makeGif(video, output, sampleIntervalMs);
        kit::onMain([callback, written] {
            if (callback)
                callback(written);
        });
    });
}
