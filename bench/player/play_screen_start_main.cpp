// The play screen opened by title id against the local backend (advertising, play data, resume
// lookup, play key, playlist resolution, engine start) up to the first video frame, beside the
// movie player alone opening the variant that screen resolved to, in the same run. Medians of
// several runs and their ratio (goal: at most 1.5).
//
//   velmora_bench_play_screen_start [RUNS]   (5 by default)
#include "PlayBench.h"

#include "BackendServer.h"
#include "app/ApplicationHooks.h"
#include "app/VazAvaVud.h"
#include "kit/core/Settings.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "store/QRXDao.h"
#include "support/HlsFixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace playbench;

bool hasFrame(const kit::MoviePlayer* p) {
    return p && !p->currentFrame().isNull();
}

// The screen from its entry call to its player's first frame; the resolved variant in `variant`.
double screenStart(kit::ui::Window& window, QString* variant) {
    store::QRXDao::dao().inDatabase(
        [](kit::db::Database& db) { db.exec("delete from playmedias"); });
    QElapsedTimer t;
    t.start();
    auto screen = std::make_shared<MediaPlaySubViewController>();
    screen->setMediaId(QStringLiteral("1011"));
    kit::ui::ViewController::setRootViewController(window, screen);
    const auto player = [&] {
        return screen->playView() ? screen->playView()->player().get() : nullptr;
    };
    if (!spinUntil([&] { return hasFrame(player()); }))
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (variant)
        *variant = player()->url();
    screen->removePlayerVc();
    kit::ui::ViewController::setRootViewController(window, nullptr);
    spinUntil([] { return kit::HttpClient::shared().inFlight() == 0; });
    return ms;
}

// The movie player alone on `variant` with the referer; milliseconds to its first frame.
double engineStart(const QString& variant) {
    return engineAloneMs(variant, VazAvaVud::defaultObj().playRef(),
                         [](const kit::MoviePlayer& p) { return hasFrame(&p); });
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_MPV_AO", "null");
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;

    // The demo series 1011 starts at demo05: the master-playlist fixture.
    const fs::path media = fs::path(home.path().toStdString()) / "media";
    fs::create_directories(media);
    fs::copy(testsupport::HlsFixture::master().dir, media / "demo05", fs::copy_options::recursive);
    backend::BackendOptions options;
    options.mediaDir = QString::fromStdString(media.string());
    backend::BackendServer server(options);
    if (server.start(0) <= 0)
        return 1;
    NetConfig::setFallbackHostOverride(server.baseUrl());
    kit::Settings::standard().setValue("hostUrls", QJsonArray{server.baseUrl()});
    model::UserModel::setCurrent(std::make_shared<model::UserModel>());
    installApplicationHooks();
    VazAvaVud& controller = VazAvaVud::defaultObj();
    controller.setScreenRouter(std::make_shared<PlayScreenOnTop>());
    controller.initUserLocalData();
    controller.setNetType(3);
    controller.getNowSecretRquest();
    if (!spinUntil([&] { return !controller.playRef().isEmpty(); })) {
        std::fprintf(stderr, "bench: no play key\n");
        return 1;
    }
    store::QRXDao::dao().dbInit();
    store::QRXDao::dao().createPlayMediaTable();
    kit::ui::Screen::setDefaultSize(QSize(375, 812));
    kit::ui::Window window(QSize(375, 812));
    window.makeKey();

    QString variant;
    if (screenStart(window, &variant) < 0) { // warm-up, and the variant it resolves to
        std::fprintf(stderr, "bench: the screen did not show a frame\n");
        return 1;
    }
    engineStart(variant);
    std::vector<double> screenMs, engineMs;
    for (int i = 0; i < runs; ++i) {
        // Alternate the order so neither side always runs on a warmer cache.
        if (i % 2) {
            engineMs.push_back(engineStart(variant));
            screenMs.push_back(screenStart(window, nullptr));
        } else {
            screenMs.push_back(screenStart(window, nullptr));
            engineMs.push_back(engineStart(variant));
        }
    }
    if (std::any_of(screenMs.begin(), screenMs.end(), [](double v) { return v < 0; }) ||
        std::any_of(engineMs.begin(), engineMs.end(), [](double v) { return v < 0; })) {
        std::fprintf(stderr, "bench: a start timed out\n");
        return 1;
    }
    std::printf("runs %d (variant %s)\n", runs, qPrintable(variant));
    for (int i = 0; i < runs; ++i)
        std::printf("  run %d: screen %.1f ms, engine %.1f ms\n", i + 1, screenMs[i], engineMs[i]);
    const double screen = median(screenMs), engine = median(engineMs);
    std::printf("entry call to first frame: median %.1f ms\n", screen);
    std::printf("engine alone on the variant: median %.1f ms\n", engine);
    std::printf("ratio screen / engine: %.3f (goal at most 1.5)\n", screen / engine);
    server.stop();
    NetConfig::setFallbackHostOverride(QString());
    return 0;
}
