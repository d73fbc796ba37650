// The play screen in its first form, on the scripted player against the local backend: the
// first episode of the title plays, a first visit stores its "playmedias" row, a stored position
// of that episode resumes, one of another episode does not, a failed request shows the
// no-network prompt, and back leaves after saving.
#include "PlayerFixture.h"

#include "BackendServer.h"
#include "app/OrientationControl.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "net/NetConfig.h"
#include "player/MediaPlaySubViewController.h"
#include "store/QRXDao.h"

#include <QJsonArray>

namespace playertest {
namespace {

class PlayScreenTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        backend = std::make_unique<backend::BackendServer>();
        ASSERT_GT(backend->start(0), 0);
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        kit::Settings::standard().setValue("hostUrls", QJsonArray{backend->baseUrl()});
        store::QRXDao& dao = store::QRXDao::dao();
        dao.dbInit();
        dao.createPlayMediaTable();
        dao.inDatabase([](kit::db::Database& db) { db.exec("delete from playmedias"); });
    }
    void TearDown() override {
        if (screen)
            screen->goBack();
        screen.reset();
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        PlayerTest::TearDown();
        backend->stop();
        NetConfig::setFallbackHostOverride(QString());
    }

    // The screen on a navigation stack over a root screen, opened for `id`.
    MediaPlaySubViewController& open(const QString& id) {
        screen = std::make_shared<MediaPlaySubViewController>();
        nav = std::make_shared<kit::ui::NavigationController>(root);
        kit::ui::ViewController::setRootViewController(*window, nav);
        screen->setMediaId(id);
        nav->pushViewController(screen, false);
        advance(0);
        return *screen;
    }

    std::unique_ptr<backend::BackendServer> backend;
    std::shared_ptr<kit::ui::NavigationController> nav;
    std::shared_ptr<MediaPlaySubViewController> screen;
};

TEST_F(PlayScreenTest, AFirstVisitPlaysTheFirstEpisodeAndStoresItsRow) {
    MediaPlaySubViewController& s = open("1011");
    ASSERT_TRUE(waitForPlayers(1));
    EXPECT_TRUE(last().url().contains("/media/demo05/index.m3u8"));
    EXPECT_EQ(s.model()->play_index, "第1集");
    EXPECT_EQ(s.playerView()->frame(), QRectF(0, 0, 375, 375.0 * 9 / 16));
    EXPECT_DOUBLE_EQ(s.playerView()->curVolume(), volume->volume());
    EXPECT_EQ(store::QRXDao::dao().selectHavePlayProgressInTableWithModel(*s.model()), "第1集");
    EXPECT_EQ(VazAvaVud::defaultObj().urlVodid(), "");
}

TEST_F(PlayScreenTest, AStoredPositionResumesOnlyForItsEpisode) {
    struct Case {
        const char* stored;
        quint64 resume;
    } cases[] = {{"第1集", 42}, {"第2集", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        store::QRXDao::dao().inDatabase(
            [](kit::db::Database& db) { db.exec("delete from playmedias"); });
        model::MediaModel row;
        row.vod_id = "1011";
        row.play_index = c.stored;
        store::QRXDao::dao().insertPlayModelWithPlayUrl("u", row, 42);
        players.clear();
        MediaPlaySubViewController& s = open("1011");
        ASSERT_TRUE(waitForPlayers(1));
        EXPECT_EQ(s.model()->historyPalySeconds, c.resume);
        EXPECT_EQ(s.model()->play_index, "第1集");
        screen->goBack();
        screen.reset();
    }
}

TEST_F(PlayScreenTest, AFailedRequestShowsTheNoNetworkPromptAndBackLeaves) {
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    backend->setFault("/App/UserInfo/indexPlay", drop);
    MediaPlaySubViewController& s = open("1011");
    ASSERT_TRUE(waitFor([&] { return s.playerView()->cellNetType() == 0; }));
    EXPECT_FALSE(s.playerView()->cellNetSubview().isHidden());
    EXPECT_TRUE(players.empty());
    backend->clearFaults();
    s.playerView()->cellnetBtnClick(); // "重试" asks the screen to load again
    ASSERT_TRUE(waitForPlayers(1));
    s.playerView()->leftBack(&s.playerView()->leftBtnClick());
    advance(1000);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(last().shutdownCount, 1);
}

TEST_F(PlayScreenTest, FullScreenByButtonAndByTurningTheDevice) {
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    window->setKeyHook(OrientationControl::handleTurnKey);
    MediaPlaySubViewController& s = open("1011");
    ASSERT_TRUE(waitForPlayers(1));
    MediaPlayerView& player = *s.playerView();
    const QRectF embedded(0, 0, 375, 375.0 * 9 / 16);

    // The full button: the window turns and the player takes the whole screen.
    player.fullBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    advance(0);
    EXPECT_TRUE(s.isFullScreen());
    EXPECT_TRUE(window->isLandscape());
    EXPECT_EQ(player.frame(), QRectF(0, 0, 812, 375));
    EXPECT_EQ(player.curOrientation(), OrientationControl::deviceOrientation());
    advance(1000);
    screenshot("play_screen_full_812x375");
    // Back leaves full screen only.
    player.leftBack(&player.leftBtnClick());
    advance(0);
    EXPECT_FALSE(s.isFullScreen());
    EXPECT_FALSE(window->isLandscape());
    EXPECT_EQ(player.frame(), embedded);
    EXPECT_EQ(nav->viewControllers().size(), 2u);

    // Ctrl+Right turns to full screen, Ctrl+Up back.
    EXPECT_TRUE(window->sendKey(Qt::Key_Right, Qt::ControlModifier));
    advance(0);
    EXPECT_TRUE(player.fullScreen());
    EXPECT_TRUE(window->isLandscape());
    EXPECT_EQ(player.frame(), QRectF(0, 0, 812, 375));
    EXPECT_TRUE(window->sendKey(Qt::Key_Up, Qt::ControlModifier));
    advance(0);
    EXPECT_FALSE(player.fullScreen());
    EXPECT_FALSE(window->isLandscape());
    EXPECT_EQ(player.frame(), embedded);

    // Locked in full screen: no autorotation, and turning upright is ignored.
    window->sendKey(Qt::Key_Left, Qt::ControlModifier);
    advance(1000);
    player.lockScreenBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(s.shouldAutorotate());
    window->sendKey(Qt::Key_Up, Qt::ControlModifier);
    advance(0);
    EXPECT_TRUE(player.fullScreen());
    player.lockScreenBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(s.shouldAutorotate());
    window->setKeyHook({});
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
}

TEST_F(PlayScreenTest, TheVolumeSwipeSetsTheSystemVolumeWhichClamps) {
    MediaPlaySubViewController& s = open("1011");
    ASSERT_TRUE(waitForPlayers(1));
    s.mediaPlayerViewVolumeChanged(0.7);
    EXPECT_DOUBLE_EQ(volume->volume(), 0.7);
    s.mediaPlayerViewVolumeChanged(1.4);
    EXPECT_DOUBLE_EQ(volume->volume(), 1.0);
}

} // namespace
} // namespace playertest
