// The play screen's stand-in offers the download entries against the local backend: the episode
// buttons queue real downloads, and the list button opens the downloads home by name.
#include "ShellFixture.h"

#include "BackendServer.h"
#include "app/ApplicationHooks.h"
#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "net/NetConfig.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace {

// Runs the shell against a live backend with media serving turned on. SetUp points the app at that
// server and empties the shared download manager, because the test counts its tasks exactly.
class StandInTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        backend::BackendOptions options;
        options.openMedia = true;
        server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(server->start(0), 0);
        // The fallback host and the configured host list name the same server, so requests reach
        // it whichever of the two is used.
        NetConfig::setFallbackHostOverride(server->baseUrl());
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
        MediaCacheManager::manager().reset();
    }
    // The order matters: downloads are cancelled and open HTTP requests get time to finish while
    // the server still answers. The shell, the server and the host override go after that.
    void TearDown() override {
        // Iterates over a copy, so the loop stays valid if a cancel changes the manager's own
        // list.
        for (const auto& t : std::vector(MediaCacheManager::manager().downLoadArray()))
            MediaCacheManager::manager().downloadCancelWithModel(t);
        MediaCacheManager::manager().reset();
        wait([] { return kit::HttpClient::shared().inFlight() == 0; });
        ShellTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
        DownloadEnvironment::setCurrent(nullptr);
    }
    // Pumps the event loop until the condition holds or 10 real seconds pass. The condition is
    // evaluated once more at the end, so the result tells success from a timeout.
    static bool wait(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    std::unique_ptr<backend::BackendServer> server;
};

TEST_F(StandInTest, EpisodeButtonsQueueDownloadsAndTheListButtonOpensTheHome) {
    VazAvaVud& app = makeWindow();
    showShell();
    installApplicationHooks();
    RequestFeedback::setCurrent(feedback);
    app.setNetType(DownloadEnvironment::WiFi);
    app.enterMediaPalyerVcWithMediaId(QStringLiteral("1031"), app.getCurrentVC());
    settle();
    auto* play = dynamic_cast<MediaPlayStandIn*>(selectedNav().topViewController());
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->episodeButtons().empty()); // nothing asked before the tap
    play->showEpisodes();
    // The episode list arrives asynchronously, so the buttons must not be indexed before all four
    // exist.
    ASSERT_TRUE(wait([&] { return play->episodeButtons().size() == 4; }));
    settle();
    auto& first = *play->episodeButtons()[0];
    window->tap(first.convertPointTo(first.bounds().center(), nullptr));
    window->tap(first.convertPointTo(first.bounds().center(), nullptr)); // once only
    const auto& tasks = MediaCacheManager::manager().downLoadArray();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->vod_title(), "星河彼岸的少年与他的十六封旧来信 第1集");
    EXPECT_EQ(tasks[0]->vod_id(), "1031");
    EXPECT_TRUE(first.isSelected());

    play->rightBtnClick(play->rightBtn());
    settle();
    EXPECT_EQ(stackNames().back(), "MyCacheMediaHomeViewController");
    EXPECT_TRUE(selectedNav().topViewController()->hidesBottomBarWhenPushed());
}

} // namespace
