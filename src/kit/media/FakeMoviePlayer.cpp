// The scripted movie player of screen tests.
#include "kit/media/FakeMoviePlayer.h"

namespace kit {

FakeMoviePlayer::FakeMoviePlayer(QString url, MoviePlayerOptions options)
    : MoviePlayer(std::move(url), std::move(options)) {}

void FakeMoviePlayer::setFrame(const QImage& frame) {
    m_frame = frame;
    frameArrived();
}

// Plays out a successful load in a fixed order: prepared, playable, playing or paused, then
// playthrough. A listener may destroy the player or shut it down during any post, so the alive
// flag is copied first and tested before any member is read again.
void FakeMoviePlayer::becomeReady() {
    if (m_shutDown)
        return;
    m_prepared = true;
    const auto alive = aliveFlag();
    post(MovieNotification::PreparedToPlayDidChange);
    if (!*alive || m_shutDown)
        return;
    sendLoadState(MovieLoadStatePlayable);
    if (!*alive || m_shutDown)
        return;
    // A pause() made before the player was ready still counts here and keeps autoplay from
    // starting.
    changeState(shouldAutoplay() && !m_pausedByUser ? MoviePlaybackState::Playing
                                                    : MoviePlaybackState::Paused);
    if (!*alive || m_shutDown)
        return;
    sendLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
}

// Stays silent when the state is unchanged, while sendPlaybackState() posts even a repeated state.
void FakeMoviePlayer::changeState(MoviePlaybackState state) {
    if (state != m_state)
        sendPlaybackState(state);
}

void FakeMoviePlayer::finishSeek() {
    if (m_shutDown || !m_prepared)
        return;
    const auto alive = aliveFlag();
    changeState(m_stateBeforeSeek);
    if (*alive && !m_shutDown)
        sendLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
}

void FakeMoviePlayer::sendLoadState(unsigned state) {
    if (m_shutDown)
        return;
    m_loadState = state;
    post(MovieNotification::LoadStateDidChange);
}

void FakeMoviePlayer::sendPlaybackState(MoviePlaybackState state) {
    if (m_shutDown)
        return;
    m_state = state;
    post(MovieNotification::PlaybackStateDidChange);
}

void FakeMoviePlayer::finish(MovieFinishReason reason) {
    if (m_shutDown)
        return;
    // Cleared before anything is posted, so a listener that calls play() or stop() from the
    // notification cannot restart or finish this player again.
    m_prepared = false;
    m_recording = false;
    // Other finish reasons leave the time where playback stood.
    if (reason == MovieFinishReason::PlaybackEnded)
        m_time = m_duration;
    m_loadState = MovieLoadStateUnknown;
    const auto alive = aliveFlag();
    changeState(MoviePlaybackState::Stopped);
    if (*alive && !m_shutDown)
        post(MovieNotification::PlaybackDidFinish, reason);
}

void FakeMoviePlayer::prepareToPlay() {
    if (!m_shutDown)
        ++prepareCount;
}

void FakeMoviePlayer::play() {
    if (m_shutDown)
        return;
    ++playCount;
    m_pausedByUser = false;
    if (m_prepared)
        changeState(MoviePlaybackState::Playing);
}

void FakeMoviePlayer::pause() {
    if (m_shutDown)
        return;
    ++pauseCount;
    m_pausedByUser = true;
    if (m_prepared)
        changeState(MoviePlaybackState::Paused);
}

void FakeMoviePlayer::stop() {
    if (m_shutDown || !m_prepared)
        return;
    ++stopCount;
    finish(MovieFinishReason::UserExited);
}

// Sets the state directly, so no notification goes out. Repeated calls are still counted.
void FakeMoviePlayer::shutdown() {
    ++shutdownCount;
    m_shutDown = true;
    m_prepared = false;
    m_recording = false;
    m_state = MoviePlaybackState::Stopped;
}

void FakeMoviePlayer::setCurrentPlaybackTime(double seconds) {
    if (m_shutDown)
        return;
    seeks.push_back(seconds);
    const bool forward = seconds >= m_time;
    m_time = seconds;
    if (!m_prepared)
        return;
    // A seek begun during another keeps the state from before the first. Playing at 0, seeks to 30
    // and then 10 go SeekingForward, then SeekingBackward, and finishSeek() returns to Playing.
    if (m_state != MoviePlaybackState::SeekingForward &&
        m_state != MoviePlaybackState::SeekingBackward)
        m_stateBeforeSeek = m_state;
    changeState(forward ? MoviePlaybackState::SeekingForward : MoviePlaybackState::SeekingBackward);
}

void FakeMoviePlayer::startRecordWithFileName(const QString& path) {
    // A refused recording gives no signal: the path stays as it was and the callback is not
    // called.
    if (m_shutDown || !isPlaying() || path.isEmpty() || refuseRecording)
        return;
    recordingPath = path;
    m_recording = true;
    if (onRecordingStarted)
        onRecordingStarted(path);
}

} // namespace kit
