// The scripted movie player of screen tests.
#include "kit/media/FakeMoviePlayer.h"

namespace kit {

FakeMoviePlayer::FakeMoviePlayer(QString url, MoviePlayerOptions options)
    : MoviePlayer(std::move(url), std::move(options)) {}

void FakeMoviePlayer::setFrame(const QImage& frame) {
    m_frame = frame;
    frameArrived();
}

void FakeMoviePlayer::becomeReady() {
    if (m_shutDown)
        return;
    m_prepared = true;
    post(MovieNotification::PreparedToPlayDidChange);
    sendLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
    sendPlaybackState(shouldAutoplay() && !m_pausedByUser ? MoviePlaybackState::Playing
                                                          : MoviePlaybackState::Paused);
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
    m_prepared = false;
    m_recording = false;
    if (reason == MovieFinishReason::PlaybackEnded)
        m_time = m_duration;
    sendPlaybackState(MoviePlaybackState::Stopped);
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
    if (m_prepared && m_state != MoviePlaybackState::Playing)
        sendPlaybackState(MoviePlaybackState::Playing);
}

void FakeMoviePlayer::pause() {
    if (m_shutDown)
        return;
    ++pauseCount;
    m_pausedByUser = true;
    if (m_prepared && m_state != MoviePlaybackState::Paused)
        sendPlaybackState(MoviePlaybackState::Paused);
}

void FakeMoviePlayer::stop() {
    if (m_shutDown || !m_prepared)
        return;
    ++stopCount;
    finish(MovieFinishReason::UserExited);
}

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
    m_time = seconds;
}

void FakeMoviePlayer::startRecordWithFileName(const QString& path) {
    if (m_shutDown || !isPlaying() || path.isEmpty())
        return;
    recordingPath = path;
    m_recording = true;
}

} // namespace kit
