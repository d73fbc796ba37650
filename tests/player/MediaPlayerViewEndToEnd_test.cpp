// The play screen and its player view end to end with libmpv, headless, against the local
// backend serving the test's HLS fixtures (a master playlist and an AES-128 title) with the
// referer and play-key checks on: the master resolves and plays through, the next episode (the
// encrypted one) follows, a stored position resumes once, the history reaches the backend in
// milliseconds and an episode end is saved once, the background notice stores the position (and
// leaves the stored one alone for an episode that failed), and a copy in the download folder plays
// from the local web server, also by ▶ again after it failed.
#include "RealPlayFixture.h"

#include "BackendServer.h"
#include "app/AppNotifications.h"
#include "app/ApplicationHooks.h"
#include "app/OrientationControl.h"
#include "app/ScreenFactory.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "download/DownloadPaths.h"
#include "kit/core/AppPaths.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/media/MpvMoviePlayer.h"
#include "kit/net/HttpClient.h"
#include "kit/services/SystemVolume.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/MediaModel.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "player/MediaPlayHeaderView.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "player/VerticalProgressView.h"
#include "store/QRXDao.h"
#include "support/HlsFixture.h"
#include "support/Pixels.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointF>

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace {

namespace fs = std::filesystem;
using namespace playertest;
using testsupport::HlsFixture;

class PlayEndToEnd : public RealPlayScreenTest {
protected:
    void SetUp() override {
        resetController(QJsonObject{{"localServerPort", 0}});

        // Title 1011's first episode is demo05 (the master fixture), the second demo06 (the
        // encrypted one); the other names hold the plain fixture.
        media = fs::path(folder.path().toStdString()) / "media";
        for (const char* name : {"demo01", "demo02", "demo03", "demo04"})
            copyFolder(HlsFixture::plain().dir, media / name);
        copyFolder(HlsFixture::master().dir, media / "demo05");
        copyFolder(HlsFixture::encrypted().dir, media / "demo06");
        startPlayBackend(server, media, 20'000,
                         [](VazAvaVud& app) { app.setAutoPlayNextMedia(true); });
        window = makePhoneWindow();
    }

    void TearDown() override {
        closeScreen();
        VazAvaVud::resetForTesting();
    }

    // A position of `seconds` stored locally in the first episode of title 1011.
    static void storePosition(int seconds) {
        model::MediaModel row;
        row.vod_id = QStringLiteral("1011");
        row.vod_name = QStringLiteral("锦绣山河");
        row.play_index = QStringLiteral("第1集");
        store::QRXDao::dao().insertPlayModelWithPlayUrl("u", row, seconds);
    }

    void open(std::shared_ptr<MediaPlaySubViewController> s) {
        screen = std::move(s);
        kit::ui::ViewController::setRootViewController(*window, screen);
        window->view()->layoutIfNeeded();
    }
};

TEST_F(PlayEndToEnd, MasterResolvesPlaysThroughAndTheEncryptedEpisodeFollows) {
    auto s = std::make_shared<MediaPlaySubViewController>();
    s->setMediaId("1011");
    open(s);
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_TRUE(player()->url().endsWith("/media/demo05/360p/index.m3u8" +
                                         VazAvaVud::defaultObj().nowSecret()))
        << player()->url().toStdString();
    ASSERT_TRUE(waitFor([&] { return !player()->currentFrame().isNull(); }));
    QCoreApplication::processEvents();
    const QImage shot = screenshot("play-screen-playing");
    const QRect video = pixels::frameOf(*screen->playView(), shot);
    EXPECT_GT(pixels::inkIn(shot, video, Qt::black), video.width() * video.height() / 2)
        << "the video's picture fills the player";
    // Frames are opaque (the renderer's padding byte would otherwise wash the video out).
    EXPECT_EQ(player()->currentFrame().pixelColor(10, 10).alpha(), 255);

    // The history and the local row after the first playthrough.
    qint64 stored = -1;
    store::QRXDao::dao().selectPlayProgressInTableWithMediaId("1011",
                                                              [&](qint64 v) { stored = v; });
    EXPECT_GE(stored, 0);
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : server->requestLog())
            if (r.path == "/App/UserHistory/add")
                return true;
        return false;
    }));
    for (const auto& r : server->requestLog())
        if (r.path == "/App/UserHistory/add") {
            const QJsonObject p = r.params.toObject();
            EXPECT_EQ(p["vod_id"].toString(), "1011");
            EXPECT_EQ(p["play_title"].toString(), "第1集");
            // Milliseconds: the 6 s fixture reads as about 6000.
            EXPECT_NEAR(p["totaltime"].toString().toDouble(), 6000, 200);
        }

    // Near the end: the episode ends and continuous play starts the encrypted second one. The
    // end is saved once, at the end (the seek's own save comes before it).
    const std::size_t logged = server->requestLog().size();
    player()->setCurrentPlaybackTime(player()->duration() - 0.5);
    ASSERT_TRUE(waitFor([&] { return player() && player()->url().contains("/demo06/"); }));
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_EQ(screen->model()->play_index, "第2集");
    ASSERT_TRUE(waitFor([&] { return kit::HttpClient::shared().inFlight() == 0; }));
    int endSaves = 0;
    const auto log = server->requestLog();
    for (std::size_t i = logged; i < log.size(); ++i) {
        const QJsonObject p = log[i].params.toObject();
        if (log[i].path == "/App/UserHistory/add" && p["play_title"].toString() == "第1集" &&
            p["nowtime"].toString().toLongLong() >= p["totaltime"].toString().toLongLong() - 100)
            ++endSaves;
    }
    EXPECT_EQ(endSaves, 1);

    // The background notice stores the position of the episode playing.
    ASSERT_TRUE(waitFor([&] { return player()->currentPlaybackTime() >= 1; }));
    kit::NotificationCenter::defaultCenter().post(AppNotification::appEnterBackGround);
    const auto at = qint64(player()->currentPlaybackTime());
    store::QRXDao::dao().selectPlayProgressInTableWithMediaId("1011",
                                                              [&](qint64 v) { stored = v; });
    EXPECT_NEAR(double(stored), double(at), 1);
    EXPECT_EQ(store::QRXDao::dao().selectHavePlayProgressInTableWithModel(*screen->model()),
              "第2集");
}

TEST_F(PlayEndToEnd, StoredPositionResumesOnce) {
    storePosition(3);
    auto s = std::make_shared<MediaPlaySubViewController>();
    s->setMediaId("1011");
    open(s);
    ASSERT_TRUE(waitFor([&] { return playing() && player()->currentPlaybackTime() >= 3; }));
    EXPECT_LT(player()->currentPlaybackTime(), 5.5);
    EXPECT_EQ(s->model()->historyPalySeconds, 0u);
    // A seek back does not resume again.
    player()->setCurrentPlaybackTime(0.5);
    ASSERT_TRUE(waitFor([&] {
        return player()->playbackState() == kit::MoviePlaybackState::Playing &&
               player()->currentPlaybackTime() < 2.5;
    }));
}

TEST_F(PlayEndToEnd, AFailedEpisodeKeepsTheStoredPositionWhenTheWindowLosesFocus) {
    storePosition(40);
    // The first episode's playlist is gone: the engine fails on it.
    fs::remove_all(media / "demo05");
    auto s = std::make_shared<MediaPlaySubViewController>();
    s->setMediaId("1011");
    open(s);
    ASSERT_TRUE(waitFor([&] { return s->playView() && s->playView()->playFailed(); }));
    kit::NotificationCenter::defaultCenter().post(AppNotification::appEnterBackGround);
    ASSERT_TRUE(waitFor([&] { return kit::HttpClient::shared().inFlight() == 0; }));
    for (const auto& r : server->requestLog())
        EXPECT_NE(r.path, "/App/UserHistory/add")
            << r.params.toObject()["nowtime"].toString().toStdString();
    qint64 stored = -1;
    store::QRXDao::dao().selectPlayProgressInTableWithMediaId("1011",
                                                              [&](qint64 v) { stored = v; });
    EXPECT_EQ(stored, 40);
}

TEST_F(PlayEndToEnd, ADownloadedCopyPlaysFromTheLocalWebServer) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.openLocalSever();
    const fs::path copy = fs::path(kit::AppPaths::caches().toStdString()) / "KKVMMedias" / "t1";
    copyFolder(HlsFixture::plain().dir, copy);
    fs::rename(copy / "index.m3u8", copy / "movie.m3u8");
    const QString local = QStringLiteral("http://%1/t1/movie.m3u8").arg(app.localSeverPath());
    auto s = std::make_shared<MediaPlaySubViewController>();
    s->setLocalPlayUrl(local);
    s->setLocalMediaName(QStringLiteral("锦绣山河 第1集"));
    open(s);
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_TRUE(s->playView()->isLocal());
    EXPECT_EQ(player()->url(), local);
    EXPECT_TRUE(player()->options().formatOption("headers").isEmpty());
    // The player plays at the system volume and follows it.
    auto* mpv = dynamic_cast<kit::MpvMoviePlayer*>(player());
    ASSERT_NE(mpv, nullptr);
    EXPECT_NEAR(mpv->volume(), kit::SystemVolume::shared().volume(), 1e-6);
    kit::SystemVolume::shared().setVolume(0.25);
    EXPECT_NEAR(mpv->volume(), 0.25, 1e-6);
    EXPECT_DOUBLE_EQ(VazAvaVud::defaultObj().sysVolume(), 0.25); // the player view saw it too
    EXPECT_FALSE(s->playView()->volumeVerProgressView().isHidden());
}

// A downloaded copy whose playlist is missing fails to play; once it is back, ▶ on the same
// screen plays it from where the local server answers then. A server that still answers keeps
// its port (every copy's address names it); one that had stopped is opened again by the failure,
// on a port of its own choosing (here a free one, as for a user who may not have port 80).
TEST_F(PlayEndToEnd, PlayAgainAfterAFailedCopyAsksWhereTheLocalServerAnswersNow) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    const fs::path copy = fs::path(kit::AppPaths::caches().toStdString()) / "KKVMMedias" / "t1";
    copyFolder(HlsFixture::plain().dir, copy);
    struct Case {
        const char* name;
        bool serverStopped;
    };
    for (const Case& c : {Case{"the server answers", false}, Case{"the server stopped", true}}) {
        SCOPED_TRACE(c.name);
        if (screen)
            screen->goBack(); // the last case's, left as a user leaves it
        fs::remove(copy / "movie.m3u8");
        app.openLocalSever();
        const int port = app.localSeverPort();
        const QString local = QStringLiteral("http://%1/t1/movie.m3u8").arg(app.localSeverPath());
        if (c.serverStopped)
            app.closeLocalSever();
        auto s = std::make_shared<MediaPlaySubViewController>();
        s->setLocalPlayUrl(local);
        s->setLocalMediaName(QStringLiteral("锦绣山河 第1集"));
        open(s);
        ASSERT_TRUE(waitFor([&] { return s->playView()->playFailed(); }));
        ASSERT_GT(app.localSeverPort(), 0);
        if (!c.serverStopped) {
            EXPECT_EQ(app.localSeverPort(), port) << "a server that answered was moved";
        }

        fs::copy_file(copy / "index.m3u8", copy / "movie.m3u8");
        // ▶ in the middle of the failed picture, pressed in the window.
        window->view()->layoutIfNeeded();
        const kit::ui::View& button = s->playView()->centerPlayBtn();
        const QPointF at = button.superview()->convertRectTo(button.frame(), nullptr).center();
        for (const auto& [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                            std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
            QMouseEvent e(type, at, window->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(window.get(), &e);
        }
        EXPECT_TRUE(waitFor([&] { return playing(); }));
        EXPECT_EQ(player()->url(),
                  QStringLiteral("http://%1/t1/movie.m3u8").arg(app.localSeverPath()));
    }
}

// The play screen as a person meets it: a series by id loads in order and plays episode 1 from
// 0; a position half-way is stored on the way back and resumed on the next visit; a history
// entry starts at its own URL and server position; a downloaded episode is offered once, and
// "去观看" presents the offline screen in landscape, which asks the backend for nothing and
// starts at the copy's stored position.
TEST_F(PlayEndToEnd, ASeriesLoadsResumesAndOffersItsDownloadedCopy) {
    ScreenFactory::registerPlayScreen(
        [] { return std::make_shared<MediaPlaySubViewController>(); });
    OrientationControl::install();
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    VazAvaVud& app = VazAvaVud::defaultObj();
    store::QRXDao::dao().inDatabase(
        [](kit::db::Database& db) { db.exec("delete from playmedias"); });
    app.setUrlVodid("1013");
    server->clearLog();
    const auto openSeries = [&] {
        auto s = std::make_shared<MediaPlaySubViewController>();
        s->setMediaId("1011");
        open(s);
        return s;
    };
    const auto log = [&] {
        QStringList paths;
        for (const auto& r : server->requestLog())
            paths << QString::fromStdString(r.path);
        return paths;
    };

    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    auto s = std::make_shared<MediaPlaySubViewController>();
    s->setMediaId("1011");
    // The advertising and the comment count leave at once, before the view exists.
    EXPECT_EQ(kit::HttpClient::shared().inFlight(), 2);
    EXPECT_FALSE(s->isViewLoaded());
    open(s);
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_TRUE(app.urlVodid().isEmpty());
    ASSERT_TRUE(waitFor([&] { return s->commentList().size() == 5; }));
    const QStringList order = log();
    EXPECT_LT(order.indexOf("/App/Index/getPlayAdInfo"), order.indexOf("/App/UserInfo/indexPlay"));
    EXPECT_GE(order.indexOf("/App/Index/playCommentTotal"), 0);
    EXPECT_LT(order.indexOf("/App/UserInfo/indexPlay"), order.indexOf("/App/Index/playComment"));
    EXPECT_TRUE(player()->url().contains("/media/demo05/"));
    EXPECT_LT(player()->currentPlaybackTime(), 2.0);
    EXPECT_EQ(store::QRXDao::dao().selectHavePlayProgressInTableWithModel(*s->model()), "第1集");

    // Half-way, then back: the position is stored and the next visit resumes there.
    const double half = player()->duration() / 2;
    player()->setCurrentPlaybackTime(half);
    ASSERT_TRUE(waitFor([&] { return player()->currentPlaybackTime() >= half; }));
    s->playView()->leftBack(&s->playView()->leftBtnClick());
    qint64 stored = -1;
    store::QRXDao::dao().selectPlayProgressInTableWithMediaId("1011",
                                                              [&](qint64 v) { stored = v; });
    EXPECT_NEAR(double(stored), half, 1.0);
    s = openSeries();
    ASSERT_TRUE(waitFor([&] { return playing() && player()->currentPlaybackTime() >= stored; }));
    EXPECT_EQ(s->lastPlayProgress(), quint64(stored));
    s->goBack();

    // A history entry: its URL (episode 2) at the server's position.
    auto history = std::make_shared<model::MediaModel>();
    history->vod_id = "1011";
    history->vod_name = "锦绣山河";
    history->history_zizi = server->baseUrl() + "/media/demo06/ep2/index.m3u8";
    history->nowTime = 2;
    history->play_progress = "30";
    s = std::make_shared<MediaPlaySubViewController>();
    s->setHistroyModel(history);
    open(s);
    ASSERT_TRUE(waitFor([&] { return playing() && player()->currentPlaybackTime() >= 2; }));
    EXPECT_TRUE(player()->url().contains("/media/demo06/ep2/"));
    EXPECT_EQ(s->mediaHeaderView()->curPlayTitle(), "第2集");
    s->goBack();

    // Episode 1 downloaded: offered once in this run (at a first visit, which starts episode 1).
    store::QRXDao::dao().inDatabase(
        [](kit::db::Database& db) { db.exec("delete from playmedias"); });
    app.openLocalSever();
    store::CacheMediaRow row;
    row.vod_title = "锦绣山河 第1集";
    // The copy lies in the folder its title names, as the engine leaves it.
    const QString folder = DownloadPaths::folderName(row.vod_title);
    const fs::path copy = fs::path(DownloadPaths::folderPath(row.vod_title).toStdString());
    copyFolder(HlsFixture::plain().dir, copy);
    fs::rename(copy / "index.m3u8", copy / "movie.m3u8");
    const QString local = store::QRXDao::localPlayUrl(app.localSeverPath(), folder);
    row.downUrl = server->baseUrl() + "/media/demo05/index.m3u8";
    row.isok = true;
    row.taskStatus = 5;
    row.progress = 100;
    row.localPlayUrl = local;
    row.vod_id = "1011";
    store::QRXDao::dao().createCacheMediaTable();
    store::QRXDao::dao().createCacheMediaPlayTable();
    store::QRXDao::dao().insertCacheModelWithModel(row);
    row.curTime = 3;
    row.totalTime = 6;
    store::QRXDao::dao().insertCacheMediaWithPlayCacheModel(row);
    store::QRXDao::dao().updateCacaheMediaWithPlayCacheModel(row);
    s = openSeries();
    auto* alert = [&]() -> kit::ui::AlertController* {
        waitFor([&] {
            return dynamic_cast<kit::ui::AlertController*>(screen->presentedViewController()) !=
                   nullptr;
        });
        return dynamic_cast<kit::ui::AlertController*>(screen->presentedViewController());
    }();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "此视频已下载完成，观看本地视频更流畅");
    // The online screen underneath has sent all it sends by now (the offer follows its play
    // data); let its requests reach the server so the log below holds the offline screen's only.
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    server->clearLog();
    for (int i = 0; i < int(alert->actions().size()); ++i)
        if (alert->actions()[std::size_t(i)]->title() == "去观看")
            alert->buttonForAction(i)->sendActions(kit::ui::ControlEvent::TouchUpInside);
    MediaPlaySubViewController* offline = nullptr;
    ASSERT_TRUE(waitFor([&] {
        offline = dynamic_cast<MediaPlaySubViewController*>(screen->presentedViewController());
        return offline && offline->playView() && offline->playView()->player() &&
               offline->playView()->player()->isPlaying();
    }));
    EXPECT_TRUE(window->isLandscape());
    EXPECT_EQ(offline->playView()->player()->url(), local);
    ASSERT_TRUE(waitFor([&] { return offline->playView()->player()->currentPlaybackTime() >= 3; }));
    for (const QString& p : log())
        EXPECT_FALSE(p == "/App/UserInfo/indexPlay" || p == "/App/Index/getPlayAdInfo" ||
                     p == "/App/Index/playComment")
            << p.toStdString();
    // The copy's player takes the full screen a moment after it starts; only there does its
    // back button leave.
    ASSERT_TRUE(waitFor([&] { return offline->playView()->fullScreen(); }));
    offline->playView()->leftBack(&offline->playView()->leftBtnClick());
    ASSERT_TRUE(waitFor([&] { return screen->presentedViewController() == nullptr; }));
    s->checkLocalHasCacheWithDownUrl(row.downUrl);
    EXPECT_EQ(screen->presentedViewController(), nullptr) << "offered once per run";
    ScreenFactory::registerPlayScreen({});
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
}

} // namespace
