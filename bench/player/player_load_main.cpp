// The player view's load of a master playlist (play key, playlist fetch and resolution, engine
// start) up to the first playable-through report, beside the movie player alone opening the
// variant that load resolves to, in the same run; then switching to the next episode beside a
// fresh view loading it. Medians of several runs and their ratios (goal for the first: at most
// 1.15).
//
//   velmora_bench_player_load [RUNS]
#include "PlayBench.h"

#include "app/ApplicationHooks.h"
#include "app/VazAvaVud.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MpvMoviePlayer.h"
#include "kit/ui/Screen.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "player/MediaPlayerView.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace playbench;

const QString kReferer = QStringLiteral("https://velmora.test/bench");
const QString kKey = QStringLiteral("?key=bench");

bool playableThrough(const kit::MoviePlayer* p) {
    return p && (p->loadState() & kit::MovieLoadStatePlaythroughOK);
}

std::shared_ptr<model::MediaModel> series(const QString& url) {
    auto m = std::make_shared<model::MediaModel>();
    m->vod_id = QStringLiteral("1");
    m->vod_name = QStringLiteral("bench");
    m->playBackRate = 1;
    for (int i = 1; i <= 2; ++i) {
        auto e = std::make_shared<model::CollectionModel>();
        e->title = QStringLiteral("第%1集").arg(i);
        e->url = url;
        m->play_urls.push_back(e);
    }
    return m;
}

// Runs `load` and returns the milliseconds on `clock` until the player it makes first reports
// playable through (seen by an observer installed before the view's own, so the view's handling
// of that report is not counted; it is measured apart), or -1 after 20 s.
double g_handlingMs = 0;
std::vector<double> handlingMs; // the view's own handling of the first report
double timeToPlaythrough(QElapsedTimer& clock, const std::function<void()>& load) {
    double reached = -1;
    std::shared_ptr<kit::MoviePlayer> made;
    kit::MoviePlayerFactory::install([&](const QString& u, kit::MoviePlayerOptions o) {
        made = std::make_shared<kit::MpvMoviePlayer>(u, std::move(o));
        made->addObserver(&reached, kit::MovieNotification::LoadStateDidChange,
                          [&](const kit::MovieNotice&) {
                              if (reached < 0 && playableThrough(made.get()))
                                  reached = double(clock.nsecsElapsed()) / 1e6;
                          });
        return made;
    });
    load();
    const bool ok = spinUntil([&] { return reached >= 0; });
    g_handlingMs = double(clock.nsecsElapsed()) / 1e6 - reached;
    kit::MoviePlayerFactory::install({});
    if (made)
        made->removeObserver(&reached);
    return ok ? reached : -1;
}

// A view loading episode 1; milliseconds to its first playable-through report.
double viewLoad(const QString& url, std::shared_ptr<MediaPlayerView>* keep = nullptr) {
    auto view = std::make_shared<MediaPlayerView>(QRectF(0, 0, 375, 211));
    auto m = series(url);
    view->setModel(m);
    view->setMedia_id(m->vod_id);
    view->setCollectionModel(m->play_urls[0]);
    QElapsedTimer t;
    t.start();
    const double ms = timeToPlaythrough(t, [&] { view->mediaPlayerLoadUrl(url, 0, 0); });
    handlingMs.push_back(g_handlingMs);
    if (keep)
        *keep = view;
    else
        view->shutDownMedia();
    return ms;
}

// The movie player alone on `variant` with the same options; milliseconds to playable through.
double engineLoad(const QString& variant) {
    return engineAloneMs(variant, kReferer,
                         [](const kit::MoviePlayer& p) { return playableThrough(&p); });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_MPV_AO", "null");
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;

    testsupport::TestMediaServer server(testsupport::HlsFixture::root());
    server.setRequiredReferer(kReferer.toStdString());
    server.setRequiredQueryParam("key", "bench", true);
    const QString master =
        QString::fromStdString(server.url(testsupport::HlsFixture::master().urlPath()));
    installApplicationHooks();
    VazAvaVud& controller = VazAvaVud::defaultObj();
    controller.setScreenRouter(std::make_shared<PlayScreenOnTop>());
    controller.setNetType(3);
    controller.setNowSecret(kKey);
    controller.setPlayRef(kReferer);

    // The variant the view resolves to, from one warm-up load.
    std::shared_ptr<MediaPlayerView> warm;
    if (viewLoad(master, &warm) < 0) {
        std::fprintf(stderr, "bench: the master playlist did not play\n");
        return 1;
    }
    const QString variant = warm->player()->url();
    warm->shutDownMedia();
    warm.reset();
    engineLoad(variant);

    std::vector<double> viewMs, engineMs, switchMs, releaseMs, freshMs;
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so neither side always runs on a warmer cache.
        if (i % 2) {
            engineMs.push_back(engineLoad(variant));
            viewMs.push_back(viewLoad(master));
        } else {
            viewMs.push_back(viewLoad(master));
            engineMs.push_back(engineLoad(variant));
        }
        std::shared_ptr<MediaPlayerView> playing;
        viewLoad(master, &playing);
        QElapsedTimer t;
        t.start();
        double released = 0;
        switchMs.push_back(timeToPlaythrough(t, [&] {
            playing->playNextMediaWithAutoPlay(false);
            released = double(t.nsecsElapsed()) / 1e6;
        }));
        releaseMs.push_back(released);
        playing->shutDownMedia();
        freshMs.push_back(viewLoad(master));
    }
    for (const auto* list : {&viewMs, &engineMs, &switchMs, &freshMs})
        if (std::any_of(list->begin(), list->end(), [](double v) { return v < 0; })) {
            std::fprintf(stderr, "bench: a load timed out\n");
            return 1;
        }
    const double view = median(viewMs), engine = median(engineMs);
    const double next = median(switchMs), fresh = median(freshMs);
    std::printf("runs %d\n", runs);
    for (int i = 0; i < runs; ++i)
        std::printf(
            "  run %2d: view %.1f engine %.1f switch %.1f (released after %.1f) fresh %.1f\n",
            i + 1, viewMs[i], engineMs[i], switchMs[i], releaseMs[i], freshMs[i]);
    std::printf("view load of the master to playable through: median %.1f ms\n", view);
    std::printf("engine alone on the resolved variant:         median %.1f ms\n", engine);
    std::printf("ratio view / engine: %.3f (goal at most 1.15)\n", view / engine);
    std::printf("the view's handling of that first report: median %.1f ms\n", median(handlingMs));
    std::printf("episode switch: median %.1f ms (saving and releasing the playing player: median "
                "%.1f ms); fresh load: median %.1f ms; ratio %.3f\n",
                next, median(releaseMs), fresh, next / fresh);
    return 0;
}
