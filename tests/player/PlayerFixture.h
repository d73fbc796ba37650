// The fixture of the player's tests: a fresh controller over clean settings with a play key and
// referer, a router whose top screen the test names, every player made by the factory a
// scripted fake (kept in `players`), a recording system volume, the virtual clock, a key window
// with a root screen (toasts and alerts land there), a loopback server with small playlists, and
// a delegate that records what the player view tells its owner.
#pragma once

#include "app/ApplicationHooks.h"
#include "app/DeviceSignIn.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/media/FakeMoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MoviePlayerView.h"
#include "support/screens/StandInScreens.h"
#include "kit/net/HttpClient.h"
#include "kit/services/RecordingSystemVolume.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Toast.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "player/MediaPlayerDelegate.h"
#include "player/MediaPlayerView.h"
#include "support/Pixels.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"

#include "ToastText.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(", ").toStdString() << ']';
}

namespace playertest {

inline const QString kReferer = QStringLiteral("https://www.velmora.example/");
inline const QString kKey = QStringLiteral("?key=K1");

// Playlists the loopback server holds: a master with two variants under /e1/ … /e4/ (one
// folder per episode), a media playlist under /m/.
inline const char* const kMaster = "#EXTM3U\n"
                                   "#EXT-X-STREAM-INF:BANDWIDTH=400000\n"
                                   "180p/index.m3u8\n"
                                   "#EXT-X-STREAM-INF:BANDWIDTH=1200000\n"
                                   "360p/index.m3u8\n";
inline const char* const kMedia = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg000.ts\n"
                                  "#EXT-X-ENDLIST\n";

class Router : public ScreenRouter {
public:
    QString currentScreenClassName() const override { return topScreen; }
    QString topScreen = QStringLiteral("MediaPlaySubViewController");
    void presentLaunchAdvertising() override {}
    void showMain() override {}
};

class RecordingDelegate : public MediaPlayerDelegate {
public:
    void mediaPlayerViewLeftBtnClick(kit::ui::Button*) override { calls << "left"; }
    void mediaPlayerViewRelaodMediaPlayDataClick() override { calls << "reload"; }
    void willPlayNextMedia() override { calls << "willNext"; }
    void didPlayNextMediaWithPlayUrl(const QString& url, const QString& downUrl) override {
        calls << "didNext " + url + " " + downUrl;
    }
    void mediaPlayerViewVerControlSelectSetPlayTitle(const QString& title,
                                                     std::uint64_t index) override {
        calls << QStringLiteral("title %1 %2").arg(title).arg(index);
    }
    QStringList calls;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        VazAvaVud::resetForTesting();
        QZRequestManager::resetShared();
        QFile::remove(kit::Settings::standard().filePath());
        QFile::remove(kit::SecretStore::standard().filePath());
        kit::Settings::reloadStandard();
        kit::SecretStore::reloadStandard();
        model::UserModel::setCurrent(std::make_shared<model::UserModel>());
        installApplicationHooks();
        VazAvaVud& app = VazAvaVud::defaultObj();
        router = std::make_shared<Router>();
        app.setScreenRouter(router);
        app.setNetType(3);
        app.setNowSecret(kKey);
        app.setPlayRef(kReferer);
        app.setLocalSeverPath(QStringLiteral("127.0.0.1:8765"));

        kit::MoviePlayerFactory::install([this](const QString& url, kit::MoviePlayerOptions o) {
            auto p = std::make_shared<kit::FakeMoviePlayer>(url, std::move(o));
            players.push_back(p);
            return p;
        });
        volume = std::make_shared<kit::RecordingSystemVolume>(0.5);
        kit::SystemVolume::install(volume);

        for (const char* e : {"e1", "e2", "e3", "e4"}) {
            writeFile(QStringLiteral("%1/index.m3u8").arg(e), kMaster);
            writeFile(QStringLiteral("%1/360p/index.m3u8").arg(e), kMedia);
        }
        writeFile("m/index.m3u8", kMedia);
        server = std::make_unique<testsupport::TestMediaServer>(folder.path().toStdString());

        kit::ui::Screen::setDefaultSize(QSize(375, 812));
        window = std::make_unique<kit::ui::Window>(QSize(375, 812));
        window->makeKey();
        root = std::make_shared<kit::ui::ViewController>();
        kit::ui::ViewController::setRootViewController(*window, root);
        // Screens the play screen opens by name and no test registers are stand-ins.
        StandInScreens::install();
    }

    void TearDown() override {
        dropView();
        // Delayed blocks that hold a view run now: a view must not outlive the virtual clock.
        advance(60'000);
        root.reset();
        kit::ui::ViewController::setRootViewController(*window, nullptr);
        window.reset();
        kit::MoviePlayerFactory::install({});
        kit::SystemVolume::install(nullptr);
        server->stop();
        VazAvaVud::resetForTesting();
    }

    void writeFile(const QString& path, const QByteArray& text) {
        const QString full = folder.path() + "/" + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString url(const std::string& path) const { return QString::fromStdString(server->url(path)); }
    // Episode i's master playlist ("/e1/index.m3u8" …) and what it resolves to with the key.
    QString episodeUrl(int i) const { return url("/e" + std::to_string(i) + "/index.m3u8"); }
    QString variantUrl(int i) const {
        return url("/e" + std::to_string(i) + "/360p/index.m3u8") + kKey;
    }

    // A player view in the root screen, reporting to `delegate`.
    MediaPlayerView& makeView() {
        dropView();
        view = std::make_shared<MediaPlayerView>(QRectF(0, 0, 375, 375.0 * 9 / 16));
        view->setDelegate(&delegate);
        root->view()->addSubview(view);
        return *view;
    }

    // The view stops observing and playing and leaves the window.
    void dropView() {
        if (!view)
            return;
        view->removeNtf();
        view->shutDownMedia();
        view->removeFromSuperview();
        view.reset();
    }

    // A title of `count` episodes ("第1集", …) on the master playlist, the first current.
    std::shared_ptr<model::MediaModel> series(int count, const QString& playlist = {}) {
        auto m = std::make_shared<model::MediaModel>();
        m->vod_id = QStringLiteral("1011");
        m->vod_name = QStringLiteral("锦绣山河");
        m->playBackRate = 1;
        for (int i = 1; i <= count; ++i) {
            auto e = std::make_shared<model::CollectionModel>();
            e->title = QStringLiteral("第%1集").arg(i);
            e->url = playlist.isEmpty() ? episodeUrl(i) : playlist;
            e->downUrl = QStringLiteral("down%1").arg(i);
            m->play_urls.push_back(e);
        }
        return m;
    }

    // Loads episode `index` of `m` into the view, as the play screen does.
    void loadEpisode(const std::shared_ptr<model::MediaModel>& m, int index = 0) {
        view->setModel(m);
        view->setMedia_id(m->vod_id);
        view->setMediaName(m->vod_name);
        view->setCollectionModel(m->play_urls[std::size_t(index)]);
        view->mediaPlayerLoadUrl(m->play_urls[std::size_t(index)]->url, 0, 0);
    }

    // Runs the event loop (real time, for the loopback transfers) until `done` or `ms`.
    static bool waitFor(const std::function<bool()>& done, qint64 ms = 10'000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    // Signs the device in through the API host in use (the device login); the token pair becomes
    // the current user's.
    void signIn() { ASSERT_TRUE(shelltest::signInDevice().has_value()); }
    bool waitForPlayers(std::size_t n) {
        return waitFor([&] { return players.size() >= n; });
    }
    kit::FakeMoviePlayer& last() { return *players.back(); }

    void advance(std::int64_t ms) {
        QCoreApplication::processEvents();
        clock.clock.advance(ms);
        QCoreApplication::processEvents();
    }

    // The text of the toast on screen, empty when none.
    static QString toastText() { return playertest::toastText(); }

    // Saves the window as <build>/screenshots/player/NAME.png and returns the picture.
    QImage screenshot(const QString& name) {
        const QString dir = QStringLiteral(VELMORA_TEST_BINARY_DIR "/screenshots/player");
        QDir().mkpath(dir);
        window->view()->layoutIfNeeded();
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(dir + "/" + name + ".png"));
        return image;
    }

    testsupport::ScopedVirtualClock clock;
    QTemporaryDir folder;
    std::unique_ptr<testsupport::TestMediaServer> server;
    std::shared_ptr<Router> router;
    std::shared_ptr<kit::RecordingSystemVolume> volume;
    std::vector<std::shared_ptr<kit::FakeMoviePlayer>> players;
    std::unique_ptr<kit::ui::Window> window;
    std::shared_ptr<kit::ui::ViewController> root;
    RecordingDelegate delegate;
    std::shared_ptr<MediaPlayerView> view;
};

} // namespace playertest
