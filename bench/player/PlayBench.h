// What the play benchmarks share: a router that reports the play screen on top (so the player
// behaves as on that screen), the median, an event-loop spin with a time-out, and the movie
// player alone opening a stream with the player view's options, the figure each run is set
// against.
#pragma once

#include "app/ScreenRouter.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MpvMoviePlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace playbench {

class PlayScreenOnTop : public ScreenRouter {
public:
    QString currentScreenClassName() const override {
        return QStringLiteral("MediaPlaySubViewController");
    }
    void presentLaunchAdvertising() override {}
    void showMain() override {}
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs the event loop until `done` (polled every loop pass, each pass waiting up to `passMs`)
// or `ms` of real time; false on time-out.
inline bool spinUntil(const std::function<bool()>& done, int ms = 20'000, int passMs = 1) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, passMs);
    }
    return true;
}

// The movie player alone on `url` with the referer and frame dropping the player view sets,
// its frames going to a view as in the player view: milliseconds until `reached` holds, or -1
// after 20 s.
inline double engineAloneMs(const QString& url, const QString& referer,
                            const std::function<bool(const kit::MoviePlayer&)>& reached) {
    QElapsedTimer t;
    t.start();
    kit::MoviePlayerOptions options = kit::MoviePlayerOptions::defaultOptions();
    options.setFormatOption(QStringLiteral("headers"), QStringLiteral("referer:%1").arg(referer));
    options.setPlayerOption(QStringLiteral("framedrop"), 4);
    kit::MpvMoviePlayer player(url, options);
    auto shown = player.view();
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    player.play();
    if (!spinUntil([&] { return reached(player); }))
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    player.shutdown();
    return ms;
}

} // namespace playbench
