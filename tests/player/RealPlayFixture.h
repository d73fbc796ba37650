// What the end-to-end play tests (libmpv, headless) share: a controller over clean settings and
// secrets with the application hooks and the real movie player, the play screen reported on
// top, the local backend serving copies of the HLS fixtures as the API host with the play key
// fetched from it, and the phone-sized key window.
#pragma once

#include "BackendServer.h"
#include "app/ApplicationHooks.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace playertest {

class PlayScreenOnTop : public ScreenRouter {
public:
    QString currentScreenClassName() const override {
        return QStringLiteral("MediaPlaySubViewController");
    }
    void presentLaunchAdvertising() override {}
    void showMain() override {}
};

// A fresh controller over clean settings (then `settings` written) and secrets, a signed-out
// user and the application hooks; `realPlayer` puts the real movie player back in the factory.
inline void resetController(const QJsonObject& settings = {}, bool realPlayer = true) {
    VazAvaVud::resetForTesting();
    QZRequestManager::resetShared();
    QFile::remove(kit::Settings::standard().filePath());
    QFile::remove(kit::SecretStore::standard().filePath());
    kit::Settings::reloadStandard();
    kit::SecretStore::reloadStandard();
    for (auto it = settings.begin(); it != settings.end(); ++it)
        kit::Settings::standard().setValue(it.key(), it.value());
    model::UserModel::setCurrent(std::make_shared<model::UserModel>());
    installApplicationHooks();
    if (realPlayer)
        kit::MoviePlayerFactory::install({});
}

// Copies a fixture folder into `to`, over what is there.
inline void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
}

// The local backend serving the titles' HLS folders from `mediaDir`, made the only API host;
// the controller reports the play screen on top and has fetched the play key from it.
// `configure` sets the controller up further before the key is asked for; `waitMs` bounds the
// wait for the key.
inline void startPlayBackend(std::unique_ptr<backend::BackendServer>& server,
                             const std::filesystem::path& mediaDir, int waitMs = 20'000,
                             const std::function<void(VazAvaVud&)>& configure = {}) {
    backend::BackendOptions options;
    options.mediaDir = QString::fromStdString(mediaDir.string());
    server = std::make_unique<backend::BackendServer>(options);
    ASSERT_GT(server->start(0), 0);
    // These runs are about playback and casting: no pre-roll holds the episode back.
    server->replaceData("/App/Index/getPlayAdInfo", QJsonObject{});
    NetConfig::setFallbackHostOverride(server->baseUrl());
    kit::Settings::standard().setValue("hostUrls", QJsonArray{server->baseUrl()});
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setScreenRouter(std::make_shared<PlayScreenOnTop>());
    app.initUserLocalData();
    app.setNetType(3);
    if (configure)
        configure(app);
    app.getNowSecretRquest();
    ASSERT_TRUE(testsupport::waitFor([&] { return !app.playRef().isEmpty(); }, waitMs));
}

// Ends what startPlayBackend started, once the requests in flight have ended (for at most
// `waitMs`) and the local web server is closed.
inline void stopPlayBackend(backend::BackendServer& server, int waitMs = 20'000) {
    testsupport::waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }, waitMs);
    VazAvaVud::defaultObj().closeLocalSever();
    server.stop();
    NetConfig::setFallbackHostOverride(QString());
}

// The phone-sized key window.
inline std::unique_ptr<kit::ui::Window> makePhoneWindow() {
    kit::ui::Screen::setDefaultSize(QSize(375, 812));
    auto window = std::make_unique<kit::ui::Window>(QSize(375, 812));
    window->makeKey();
    return window;
}

// The play screen on the real player in the phone window, with its media folder and backend:
// what a subclass's SetUp fills in and its TearDown ends with `closeScreen()`.
class RealPlayScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }

    // Leaves the play screen as the back button would, then the window, backend and controller.
    void closeScreen() {
        if (screen && screen->playView())
            screen->goBack();
        kit::ui::ViewController::setRootViewController(*window, nullptr);
        screen.reset();
        window.reset();
        stopPlayBackend(*server);
    }

    // Serves the event loop until `done` holds, for at most `ms` of real time.
    static bool waitFor(const std::function<bool()>& done, int ms = 20'000) {
        return testsupport::waitFor(done, ms);
    }

    kit::MoviePlayer* player() const {
        return screen && screen->playView() ? screen->playView()->player().get() : nullptr;
    }
    bool playing() const { return player() && player()->isPlaying() && player()->duration() > 0; }

    QImage screenshot(const QString& name) {
        const QString dir = QStringLiteral(VELMORA_TEST_BINARY_DIR "/screenshots/player");
        QDir().mkpath(dir);
        window->view()->layoutIfNeeded();
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(dir + "/" + name + ".png"));
        return image;
    }

    QTemporaryDir folder;
    std::filesystem::path media;
    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<kit::ui::Window> window;
    std::shared_ptr<MediaPlaySubViewController> screen;
};

} // namespace playertest
