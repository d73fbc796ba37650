// The player view alone on the real engine (libmpv, headless) in the phone window, its episodes
// served by a test media server on 127.0.0.1 from a folder of the test's own (copies of the HLS
// fixtures and whatever broken playlists a test writes). Presses reach the window as mouse
// events, as a person's clicks do.
#pragma once

#include "RealPlayFixture.h"
#include "ToastText.h"

#include "app/OrientationControl.h"
#include "app/VazAvaVud.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Toast.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "player/MediaPlayerDelegate.h"
#include "player/MediaPlayerView.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace playertest {

// Whether `v` and every view above it are visible.
inline bool shown(const kit::ui::View& v) {
    for (const kit::ui::View* at = &v; at; at = at->superview())
        if (at->isHidden() || at->alpha() <= 0.01)
            return false;
    return true;
}

inline void clearToast() {
    QCoreApplication::processEvents();
    if (kit::ui::View* toast = kit::ui::Toast::current())
        toast->removeFromSuperview();
}

class EnginePlayerViewTest : public ::testing::Test {
protected:
    struct QuietOwner : MediaPlayerDelegate {};

    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }

    void SetUp() override {
        resetController();
        VazAvaVud& app = VazAvaVud::defaultObj();
        app.setScreenRouter(std::make_shared<PlayScreenOnTop>());
        app.setNetType(3);
        app.setNowSecret(QStringLiteral("?key=K1"));
        app.setIsFirstUseApp(false);
        app.setAutoPlayNextMedia(true);
        media = std::filesystem::path(folder.path().toStdString());
        copyFolder(testsupport::HlsFixture::plain().dir, media / "plain");
        copyFolder(testsupport::HlsFixture::master().dir, media / "master");
        server = std::make_unique<testsupport::TestMediaServer>(media);
        // The play key asked for again after an engine error goes to this server too (it has
        // none to give): nothing leaves the machine.
        NetConfig::setFallbackHostOverride(QString::fromStdString(server->baseUrl()));
        kit::Settings::standard().setValue(
            "hostUrls", QJsonArray{QString::fromStdString(server->baseUrl())});
        window = makePhoneWindow();
        window->setKeyHook(OrientationControl::handleTurnKey);
        root = std::make_shared<kit::ui::ViewController>();
        kit::ui::ViewController::setRootViewController(*window, root);
        view = std::make_shared<MediaPlayerView>(QRectF(0, 0, 375, 375.0 * 9 / 16));
        view->setDelegate(&owner);
        root->view()->addSubview(view);
    }

    void TearDown() override {
        if (view) {
            view->removeNtf();
            view->shutDownMedia();
            view->removeFromSuperview();
            view.reset();
        }
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
        window->setLandscape(false);
        kit::ui::ViewController::setRootViewController(*window, nullptr);
        root.reset();
        window.reset();
        testsupport::waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }, 20'000);
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
        VazAvaVud::resetForTesting();
    }

    // The address of a file under the served folder ("/plain/index.m3u8").
    QString served(const std::string& path) const {
        return QString::fromStdString(server->url(path));
    }
    void writeServed(const std::string& path, const std::string& text) {
        std::filesystem::create_directories((media / path.substr(1)).parent_path());
        std::ofstream(media / path.substr(1), std::ios::binary) << text;
    }

    // One title of `episodes` episodes, all at `url`, loaded at its first as the play screen does.
    void loadEpisode(const QString& url, int episodes = 1) {
        auto title = std::make_shared<model::MediaModel>();
        title->vod_id = QStringLiteral("1011");
        title->vod_name = QStringLiteral("锦绣山河");
        title->playBackRate = 1;
        for (int i = 0; i < episodes; ++i) {
            auto episode = std::make_shared<model::CollectionModel>();
            episode->title = QStringLiteral("第%1集").arg(i + 1);
            episode->url = url;
            title->play_urls.push_back(episode);
        }
        view->setModel(title);
        view->setMedia_id(title->vod_id);
        view->setMediaName(title->vod_name);
        view->setCollectionModel(title->play_urls.front());
        view->mediaPlayerLoadUrl(url, 0, 0);
    }

    // The full-screen layout as the play screen gives it: the full button pressed (or the
    // device turned with the window's Ctrl+Left), the window turned and the view over the
    // whole screen.
    void enterFullScreen(bool byTurning = false) {
        if (byTurning) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier);
            QCoreApplication::sendEvent(window.get(), &key);
        } else {
            view->crollerView().setHidden(false);
            press(view->fullBtn());
        }
        ASSERT_TRUE(view->fullScreen());
        window->setLandscape(true);
        view->setFrame(QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
        window->view()->layoutIfNeeded();
    }

    // A press and release at the middle of `v`, sent to the window as mouse events.
    void press(const kit::ui::View& v) {
        window->view()->layoutIfNeeded();
        const QPointF at = v.superview()->convertRectTo(v.frame(), nullptr).center();
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    void mouse(QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, window->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &e);
    }

    static bool waitFor(const std::function<bool()>& done, int ms = 20'000) {
        return testsupport::waitFor(done, ms);
    }
    kit::MoviePlayer* player() const { return view ? view->player().get() : nullptr; }
    bool playing() const { return player() && player()->isPlaying() && player()->duration() > 0; }

    // Saves the window for a person to look at (build/screenshots/player/NAME.png).
    QImage screenshot(const QString& name) {
        window->view()->layoutIfNeeded();
        return keep(window->renderImage(1), name);
    }
    static QImage keep(QImage shot, const QString& name) {
        const QString dir = QStringLiteral(VELMORA_TEST_BINARY_DIR "/screenshots/player");
        QDir().mkpath(dir);
        shot.save(dir + "/" + name + ".png");
        return shot;
    }

    QuietOwner owner;
    QTemporaryDir folder;
    std::filesystem::path media;
    std::unique_ptr<testsupport::TestMediaServer> server;
    std::unique_ptr<kit::ui::Window> window;
    std::shared_ptr<kit::ui::ViewController> root;
    std::shared_ptr<MediaPlayerView> view;
};

} // namespace playertest
