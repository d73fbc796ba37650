// The movie-player maker.
#include "kit/media/MoviePlayerFactory.h"

#include "kit/media/MpvMoviePlayer.h"

namespace kit {

namespace {
// Keeps one maker function in a function-local static, shared by the whole process: install()
// replaces it, and make() consults it on every call, falling back to the libmpv player while it is
// empty.
MoviePlayerFactory::Maker& maker() {
    static MoviePlayerFactory::Maker current;
    return current;
}
} // namespace

std::shared_ptr<MoviePlayer> MoviePlayerFactory::make(const QString& url,
                                                      MoviePlayerOptions options) {
    if (const auto& m = maker())
        return m(url, std::move(options));
    return std::make_shared<MpvMoviePlayer>(url, std::move(options));
}

void MoviePlayerFactory::install(Maker m) {
    maker() = std::move(m);
}

} // namespace kit
