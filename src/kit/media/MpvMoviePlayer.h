// The movie player over libmpv: software rendering into QImage frames, every mpv call on the
// main thread (mpv's callbacks only post to it), recording through a StreamRecorder.
#pragma once

#include "kit/media/MoviePlayer.h"

#include <memory>

struct mpv_event;

namespace kit {

class MpvFrameRenderer;
class StreamRecorder;

class MpvMoviePlayer final : public MoviePlayer {
public:
    // Only http, https and file URLs play; any other finishes with PlaybackError when prepared.
    // The numeric locale must be "C" (libmpv refuses to start otherwise).
    explicit MpvMoviePlayer(QString url,
                            MoviePlayerOptions options = MoviePlayerOptions::defaultOptions());
    ~MpvMoviePlayer() override;

    float playbackRate() const override { return m_rate; }
    void setPlaybackRate(float rate) override;
    // The speed the engine itself plays at, read back from it (0 once shut down).
    double engineSpeed() const;

    void prepareToPlay() override;
    bool isPreparedToPlay() const override { return m_prepared; }
    void play() override;
    void pause() override;
    void stop() override;
    void shutdown() override;
    bool isShutDown() const override { return m_shutDown; }

    bool isPlaying() const override;
    double currentPlaybackTime() const override;
    void setCurrentPlaybackTime(double seconds) override;
    double duration() const override { return m_duration; }
    double playableDuration() const override;
    int bufferingProgress() const override;
    unsigned loadState() const override { return m_loadState; }
    MoviePlaybackState playbackState() const override { return m_playbackState; }

    QSize naturalSize() const override;
    // The level mpv plays at, 0 to 1: the system volume, followed while the player lives.
    double volume() const;
    QImage currentFrame() const override;

    void startRecordWithFileName(const QString& path) override;
    void stopRecord() override;
    bool isRecording() const override;

private:
    struct Engine;
    void drainEvents();
    void renderIfDue();
    void handleEvent(const mpv_event& event);
    void fileLoaded();
    void fileEnded(int reason, int error);
    void setLoadState(unsigned state);
    void updatePlaybackState();
    bool inputAllowed() const;
    // The refusals of a start, each logged with its own line.
    void beginRecording(const QString& path);

    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<StreamRecorder> m_recorder;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    float m_rate = 1.0f;
    bool m_shutDown = false;
    bool m_loading = false;
    bool m_prepared = false;
    bool m_pausedByUser = false;
    bool m_paused = true;
    bool m_seeking = false;
    bool m_seekForward = true;
    bool m_stopRequested = false;
    bool m_firstFrameSeen = false;
    bool m_cacheStalled = false; // mpv's "paused-for-cache" as last reported
    double m_pendingSeek = -1;
    double m_seekTarget = 0;
    mutable double m_lastTime = 0; // the last position mpv reported
    double m_duration = 0;
    unsigned m_loadState = MovieLoadStateUnknown;
    MoviePlaybackState m_playbackState = MoviePlaybackState::Stopped;
};

} // namespace kit
