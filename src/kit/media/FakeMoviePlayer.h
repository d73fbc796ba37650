// A movie player for screen tests: nothing plays; the test sets the duration, moves the time,
// changes the states and sends the notifications, and reads back what the screen asked for.
// Its notices come in the libmpv player's order (one table checks both: NoticeOrder_test).
#pragma once

#include "kit/media/MoviePlayer.h"

#include <functional>
#include <vector>

namespace kit {

class FakeMoviePlayer final : public MoviePlayer {
public:
    explicit FakeMoviePlayer(QString url = {}, MoviePlayerOptions options = MoviePlayerOptions());

    // Script.
    void setDuration(double seconds) { m_duration = seconds; }
    void setTime(double seconds) { m_time = seconds; }
    void setPlayableDuration(double seconds) { m_playable = seconds; }
    void setBufferingProgress(int percent) { m_buffering = percent; }
    void setFrame(const QImage& frame); // sends the frame to the frame handler
    // Prepared: PreparedToPlayDidChange, the load state Playable, Playing (autoplay and not
    // paused) or Paused, then the load state Playable | PlaythroughOK once playback starts.
    void becomeReady();
    void sendLoadState(unsigned state);
    void sendPlaybackState(MoviePlaybackState state);
    // The end of playback: Stopped (when it was not), then PlaybackDidFinish with `reason`.
    void finish(MovieFinishReason reason);
    // A seek asked with setCurrentPlaybackTime() (which shows SeekingForward or SeekingBackward)
    // has landed: back to Playing or Paused, then Playable | PlaythroughOK.
    void finishSeek();

    // What was asked.
    int prepareCount = 0;
    int playCount = 0;
    int pauseCount = 0;
    int stopCount = 0;
    int shutdownCount = 0;
    std::vector<double> seeks;
    QString recordingPath;
    // Recording: a start is refused while not playing, with an empty path, or when
    // `refuseRecording` is set; an accepted start calls `onRecordingStarted` with the path (a
    // test puts a clip there, as the engine would write one).
    bool refuseRecording = false;
    std::function<void(const QString& path)> onRecordingStarted;
    int stopRecordCount = 0;

    float playbackRate() const override { return m_rate; }
    void setPlaybackRate(float rate) override { m_rate = rate; }
    void prepareToPlay() override;
    bool isPreparedToPlay() const override { return m_prepared; }
    void play() override;
    void pause() override;
    void stop() override;
    void shutdown() override;
    bool isShutDown() const override { return m_shutDown; }
    bool isPlaying() const override { return m_state == MoviePlaybackState::Playing; }
    double currentPlaybackTime() const override { return m_time; }
    void setCurrentPlaybackTime(double seconds) override;
    double duration() const override { return m_duration; }
    double playableDuration() const override { return m_playable; }
    int bufferingProgress() const override { return m_buffering; }
    unsigned loadState() const override { return m_loadState; }
    MoviePlaybackState playbackState() const override { return m_state; }
    QSize naturalSize() const override { return m_frame.size(); }
    QImage currentFrame() const override { return m_frame; }
    void startRecordWithFileName(const QString& path) override;
    void stopRecord() override {
        ++stopRecordCount;
        m_recording = false;
    }
    bool isRecording() const override { return m_recording; }

private:
    float m_rate = 1.0f;
    bool m_prepared = false;
    bool m_shutDown = false;
    bool m_pausedByUser = false;
    bool m_recording = false;
    double m_duration = 0;
    double m_time = 0;
    double m_playable = 0;
    int m_buffering = 0;
    unsigned m_loadState = MovieLoadStateUnknown;
    MoviePlaybackState m_state = MoviePlaybackState::Stopped;
    MoviePlaybackState m_stateBeforeSeek = MoviePlaybackState::Stopped;
    void changeState(MoviePlaybackState state); // posts only a change
    QImage m_frame;
};

} // namespace kit
