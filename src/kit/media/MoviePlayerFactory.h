// The one place that makes movie players: libmpv's by default; tests install a maker of fakes.
// The player view and the in-player advertising both create their players here.
#pragma once

#include "kit/media/MoviePlayer.h"

#include <functional>
#include <memory>

namespace kit {

class MoviePlayerFactory {
public:
    using Maker =
        std::function<std::shared_ptr<MoviePlayer>(const QString& url, MoviePlayerOptions options)>;

    // A new player for `url` (main thread).
    static std::shared_ptr<MoviePlayer> make(const QString& url, MoviePlayerOptions options);
    // Replaces the maker; an empty one restores the libmpv player.
    static void install(Maker maker);
};

} // namespace kit
