// Shared part of the movie players: settings and per-player observers.
#include "kit/media/MoviePlayer.h"

#include <algorithm>

namespace kit {

MoviePlayer::MoviePlayer(QString url, MoviePlayerOptions options)
    : m_url(std::move(url)), m_options(std::move(options)) {}

MoviePlayer::~MoviePlayer() {
    *m_alive = false;
}

void MoviePlayer::setScalingMode(MovieScalingMode mode) {
    m_scalingMode = mode;
}

void MoviePlayer::addObserver(const void* owner, MovieNotification name, Observer observer) {
    m_registrations.push_back(
        std::make_shared<Registration>(Registration{owner, name, std::move(observer)}));
}

void MoviePlayer::removeObserver(const void* owner) {
    // Marked as well as erased: a delivery in progress holds its own copy of the list.
    for (auto& r : m_registrations)
        if (r->owner == owner)
            r->removed = true;
    std::erase_if(m_registrations, [owner](const auto& r) { return r->owner == owner; });
}

void MoviePlayer::post(MovieNotification name, MovieFinishReason reason) {
    const auto snapshot = m_registrations;
    const auto alive = m_alive;
    const MovieNotice notice{name, reason};
    for (const auto& r : snapshot) {
        if (!*alive)
            return;
        if (!r->removed && r->name == name)
            r->observer(notice);
    }
}

void MoviePlayer::frameArrived() {
    if (m_frameHandler) {
        auto handler = m_frameHandler; // it may replace itself
        handler();
    }
}

} // namespace kit
