// The movie-player interface the player view drives: creation from a URL and options, scaling,
// rate, autoplay, prepare/play/pause/stop/shutdown, time, duration, buffering, load and playback
// states, snapshot, per-player notifications and recording the playing stream to a file.
// Implementations: MpvMoviePlayer (libmpv) and FakeMoviePlayer (scripted by tests).
#pragma once

#include "kit/media/MoviePlayerOptions.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kit {

class MoviePlayerView;

enum class MovieScalingMode { None = 0, AspectFit = 1, AspectFill = 2, Fill = 3 };

// A bit set.
enum MovieLoadState : unsigned {
    MovieLoadStateUnknown = 0,
    MovieLoadStatePlayable = 1,
    MovieLoadStatePlaythroughOK = 2,
    MovieLoadStateStalled = 4,
};

enum class MoviePlaybackState {
    Stopped = 0,
    Playing = 1,
    Paused = 2,
    Interrupted = 3,
    SeekingForward = 4,
    SeekingBackward = 5,
};

enum class MovieFinishReason { PlaybackEnded = 0, PlaybackError = 1, UserExited = 2 };

enum class MovieNotification {
    LoadStateDidChange,
    PlaybackStateDidChange,
    PreparedToPlayDidChange,
    FirstVideoFrameRendered,
    PlaybackDidFinish,
};

struct MovieNotice {
    MovieNotification name;
    MovieFinishReason finishReason = MovieFinishReason::PlaybackEnded; // PlaybackDidFinish only
};

// Main thread only: every operation, and every notification is delivered there.
class MoviePlayer {
public:
    using Observer = std::function<void(const MovieNotice&)>;

    virtual ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    const QString& url() const { return m_url; }
    const MoviePlayerOptions& options() const { return m_options; }

    // Plain settings, read by the view or applied by the engine.
    MovieScalingMode scalingMode() const { return m_scalingMode; }
    virtual void setScalingMode(MovieScalingMode mode);
    bool shouldAutoplay() const { return m_shouldAutoplay; }
    void setShouldAutoplay(bool autoplay) { m_shouldAutoplay = autoplay; }
    bool allowsExternalPlayback() const { return m_allowsExternalPlayback; }
    void setAllowsExternalPlayback(bool allow) { m_allowsExternalPlayback = allow; }
    virtual float playbackRate() const = 0;
    virtual void setPlaybackRate(float rate) = 0;

    // Starts loading; harmless when already prepared or shut down. Playback begins once
    // prepared when autoplay is on and pause() was not called before.
    virtual void prepareToPlay() = 0;
    virtual bool isPreparedToPlay() const = 0;
    // Prepares first when needed.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Ends playback (finish reason UserExited); the player can be prepared again.
    virtual void stop() = 0;
    // Releases the engine; every later call is harmless and notifications stop. Idempotent.
    virtual void shutdown() = 0;
    virtual bool isShutDown() const = 0;

    virtual bool isPlaying() const = 0;
    // Seconds; setting seeks.
    virtual double currentPlaybackTime() const = 0;
    virtual void setCurrentPlaybackTime(double seconds) = 0;
    virtual double duration() const = 0;
    // Seconds of media buffered from the start (position plus what is read ahead).
    virtual double playableDuration() const = 0;
    // 0 to 100 while stalled for the cache; 100 otherwise once prepared.
    virtual int bufferingProgress() const = 0;
    virtual unsigned loadState() const = 0;
    virtual MoviePlaybackState playbackState() const = 0;

    // The video's own size (0 × 0 before the first frame).
    virtual QSize naturalSize() const = 0;
    // The latest frame at the video's size; null before the first frame.
    virtual QImage currentFrame() const = 0;
    // Snapshot of the frame on screen.
    QImage thumbnailImageAtCurrentTime() const { return currentFrame(); }
    // The rendering view, made on first use; it shows each new frame and follows the scaling
    // mode. It may outlive the player, which detaches it (it then shows only black).
    std::shared_ptr<MoviePlayerView> view();
    // Called on the main thread whenever a new frame is available (one handler: view() installs
    // its own, so replacing it disconnects the view).
    void setFrameHandler(std::function<void()> handler) { m_frameHandler = std::move(handler); }

    // Copies the playing stream from the current position into `path` (container by extension)
    // until stopRecord(). Refused (isRecording() stays false) with an empty path, while paused,
    // before prepared or after shut down.
    virtual void startRecordWithFileName(const QString& path) = 0;
    // Finishes the file at the current position and returns when it is complete. Harmless
    // without a recording.
    virtual void stopRecord() = 0;
    virtual bool isRecording() const = 0;

    // Per-player observers, main thread. Removing from inside a handler is allowed.
    void addObserver(const void* owner, MovieNotification name, Observer observer);
    void removeObserver(const void* owner);

protected:
    MoviePlayer(QString url, MoviePlayerOptions options);
    void post(MovieNotification name, MovieFinishReason reason = MovieFinishReason::PlaybackEnded);
    void frameArrived();
    // False once the player is destroyed; an observer may destroy it inside any post().
    std::shared_ptr<bool> aliveFlag() const { return m_alive; }

private:
    struct Registration {
        const void* owner;
        MovieNotification name;
        Observer observer;
        bool removed = false;
    };
    QString m_url;
    MoviePlayerOptions m_options;
    MovieScalingMode m_scalingMode = MovieScalingMode::AspectFit;
    bool m_shouldAutoplay = false;
    bool m_allowsExternalPlayback = false;
    std::function<void()> m_frameHandler;
    std::shared_ptr<MoviePlayerView> m_view;
    std::vector<std::shared_ptr<Registration>> m_registrations;
    // Cleared by the destructor: an observer may destroy the player while a notice is delivered.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kit
