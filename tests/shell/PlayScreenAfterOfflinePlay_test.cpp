// The play screen after a downloaded copy played in landscape over it: the program launched as
// main launches it, against its local backend on 127.0.0.1 with real HLS media and the real movie
// player, driven by mouse clicks on its window. A member downloads 锦绣山河 第1集 from the play
// screen, opens it from the download list, leaves the copy and the lists by their back arrows, and
// finds the play screen upright and whole, playing, and the first turn of the device to the left
// (Ctrl+Left) gives it full screen; the same after 此视频已下载完成 → 去观看, and for the download
// list itself when the copy was opened from 我的缓存 outside a play screen. A push payload that
// comes while 此视频已下载完成 is up opens its title once 忽略 closes the prompt.
#include "app/ShellFixture.h"

#include "BackendServer.h"
#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/MediaCacheManager.h"
#include "download/screens/MediaCacheViewController.h"
#include "download/screens/MyCacheMediaHomeViewController.h"
#include "kit/core/Clock.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "player/AllSelectCollectView.h"
#include "player/EpisodeCells.h"
#include "player/MediaPlayControllerView.h"
#include "player/MediaPlayHeaderView.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "shell/AppDelegate.h"
#include "support/HlsFixture.h"
#include "support/WaitFor.h"
#include "util/UIView.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace kit::ui;

class PlayScreenAfterOfflinePlayTest : public shelltest::ShellTest {
protected:
    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }

    void SetUp() override {
        ShellTest::SetUp();
        clearDownloads();
        // 锦绣山河 plays the demo05 folder: twenty seconds of small pictures, so that the copy
        // and the title still play when the test looks.
        const fs::path media = fs::path(m_dir.path().toStdString()) / "media";
        for (const char* name : {"demo05", "demo03"}) { // 午夜列车 plays demo03
            fs::create_directories(media / name);
            fs::copy(testsupport::HlsFixture::hundredSegments().dir, media / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        backend::BackendOptions options;
        options.mediaDir = QString::fromStdString(media.string());
        m_server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(m_server->start(0), 0);
        m_server->replaceData("/App/Index/getPlayAdInfo", QJsonObject{}); // no pre-roll
        kit::Settings::standard().setValue("localServerPort", 0);
        kit::MoviePlayerFactory::install({});
        // A start soon after the last end goes straight to the tabs.
        VazAvaVud::defaultObj().setLastTerminateTime(std::uint64_t(kit::nowSeconds()));
        NetConfig::useBackendForThisRun(m_server->baseUrl());
        kit::Reachability::shared().setLoopbackServerInUse(true);
        m_delegate = std::make_unique<AppDelegate>(QSize(375, 812));
        ASSERT_TRUE(m_delegate->didFinishLaunchingWithOptions({}));
        settleWhile([] { return kit::HttpClient::shared().inFlight() != 0; });
        model::UserModel::current()->setIsVip(true); // downloads are for members
    }

    void TearDown() override {
        clearDownloads();
        m_delegate.reset();
        testsupport::waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }, 5000);
        VazAvaVud::defaultObj().closeLocalSever();
        NetConfig::setFallbackHostOverride(QString());
        kit::Reachability::shared().stopMonitoring();
        kit::Reachability::shared().setStatusChangeCallback({});
        kit::Reachability::shared().setLoopbackServerInUse(false);
        ShellTest::TearDown();
        m_server->stop();
    }

    static void clearDownloads() {
        MediaCacheManager& manager = MediaCacheManager::manager();
        manager.reset();
        manager.getCacheData();
        for (const auto& task : std::vector(manager.downLoadArray())) {
            if (!task->isok())
                manager.downloadCancelWithModel(task);
            else
                DownloadStore::dao().deleteCacheMediaRows(
                    DownloadStore::dao().cacheMediaRowIdsWithTitle(task->vod_title()));
        }
        // A folder no row names would be listed again from its record.
        QDir(DownloadPaths::root()).removeRecursively();
        manager.reset();
    }

    Window& shown() { return *m_delegate->window(); }
    ViewController* current() { return VazAvaVud::defaultObj().getCurrentVC(); }
    template <class Screen> Screen* currentAs() { return dynamic_cast<Screen*>(current()); }

    // Serves the event loop while `waiting` holds (for at most `ms` of real time), then lets the
    // screens settle on the kit clock.
    void settleWhile(const std::function<bool()>& waiting, int ms = 20'000) {
        testsupport::waitFor([&] { return !waiting(); }, ms);
        settle(600);
    }

    // A click of the left mouse button on the middle of `view`, which must be the view a finger
    // there reaches; then the screens settle.
    void click(View& view) {
        shown().view()->layoutIfNeeded();
        const QPointF at = middleOf(view);
        View* hit = shown().view()->hitTest(at);
        ASSERT_EQ(hit, &view) << "covered by " << (hit ? typeid(*hit).name() : "nothing");
        click(at);
    }
    void click(const QPointF& at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, at, at, Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&shown(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, at, at, Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(&shown(), &up);
        settle(600);
    }
    // A turn key (Ctrl+arrow) as the window gets it from the keyboard; then the screens settle.
    void press(int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(&shown(), &event);
        settle(1000);
    }
    static QPointF middleOf(View& view) {
        return view.convertPointTo(view.bounds().center(), nullptr);
    }
    void clickRow(TableView& table, int row) {
        table.layoutIfNeeded();
        click(table.convertPointTo(table.rectForRowAtIndexPath({0, row}).center(), nullptr));
    }
    // The alert's button titled `title`.
    void answerAlert(const QString& title) {
        settleWhile([&] { return !currentAs<AlertController>(); });
        auto* alert = currentAs<AlertController>();
        ASSERT_NE(alert, nullptr);
        for (int i = 0; i < int(alert->actions().size()); ++i)
            if (alert->actions()[std::size_t(i)]->title() == title) {
                click(*alert->buttonForAction(i));
                settle(1000);
                return;
            }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    // Whether `screen`'s player is playing: its position moves on.
    static bool playsOn(MediaPlaySubViewController& screen) {
        const auto player = [&]() -> kit::MoviePlayer* {
            return screen.playView() ? screen.playView()->player().get() : nullptr;
        };
        if (!testsupport::waitFor([&] { return player() && player()->isPlaying(); }, 20'000))
            return false;
        const double from = player()->currentPlaybackTime();
        return testsupport::waitFor(
            [&] { return player() && player()->currentPlaybackTime() > from + 0.5; }, 20'000);
    }

    // Opens 1011 as a link does and waits until it plays.
    MediaPlaySubViewController* openTitle() {
        m_delegate->openURL(QUrl(QStringLiteral("qevideo://video?vodId=1011")));
        settleWhile([&] {
            auto* s = stackTopAs<MediaPlaySubViewController>();
            return !(s && s->mediaCroView() && s->mediaCroView()->superview());
        });
        auto* s = stackTopAs<MediaPlaySubViewController>();
        EXPECT_NE(s, nullptr);
        return s;
    }
    // The screen on top of the selected tab's stack (an alert may be over it).
    template <class Screen> Screen* stackTopAs() {
        auto* tabs =
            dynamic_cast<TabBarController*>(ViewController::rootViewController(&shown()).get());
        auto* nav =
            tabs ? dynamic_cast<NavigationController*>(tabs->selectedViewController()) : nullptr;
        return nav ? dynamic_cast<Screen*>(nav->topViewController()) : nullptr;
    }

    // The downloaded copy presented over the screens, playing in landscape; then its back arrow.
    void playTheCopyAndLeaveIt() {
        auto* copy = currentAs<MediaPlaySubViewController>();
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->isOffline());
        ASSERT_TRUE(playsOn(*copy)) << "the copy plays";
        settle(1000);
        EXPECT_TRUE(shown().isLandscape()) << "the copy plays in landscape";
        MediaPlayerView& player = *copy->playView();
        if (player.crollerView().isHidden())
            click(middleOf(player.playView())); // the picture: its controls come

        click(player.topViewLeftBtn());
        settle(1000);
        EXPECT_FALSE(shown().isLandscape()) << "the window is upright once the copy is left";
    }

    // The play screen's back arrow, on its controls.
    void leavePlayScreen(MediaPlaySubViewController& s) {
        MediaPlayerView& player = *s.playView();
        if (player.crollerView().isHidden())
            click(middleOf(player.playView()));
        click(player.leftBtnClick());
        settle(1000);
    }

    // The back arrow of the download screen on top.
    void leaveList() {
        auto* list = dynamic_cast<QRXBaseViewController*>(current());
        ASSERT_NE(list, nullptr);
        click(list->leftBtn());
        settle(1000);
    }

    // The play screen as the user left it before the copy: upright, with its header, episodes,
    // comments and bar in the window, no tip, and playing.
    void expectUprightAndPlaying(MediaPlaySubViewController& s, const char* path) {
        SCOPED_TRACE(path);
        const QRectF window(QPointF(0, 0), QSizeF(shown().screenSize()));
        EXPECT_EQ(window.size(), QSizeF(375, 812));
        EXPECT_FALSE(s.fullScreen());
        EXPECT_FALSE(s.playView()->fullScreen());
        EXPECT_EQ(s.playerView()->frame(), QRectF(0, 44, 375, 210.9375));
        EXPECT_FALSE(s.contentView()->isHidden());
        EXPECT_TRUE(UIView::isDisplayedInScreen(*s.mediaHeaderView())) << "the header shows";
        EXPECT_TRUE(UIView::isDisplayedInScreen(*s.tableView())) << "the list shows";
        EXPECT_TRUE(UIView::isDisplayedInScreen(*s.mediaCroView())) << "the bar shows";
        EXPECT_TRUE(
            window.contains(s.mediaCroView()->convertRectTo(s.mediaCroView()->bounds(), nullptr)))
            << "the bar lies inside the window";
        EXPECT_TRUE(s.playView()->firstTipView().isHidden()) << "no full-screen tip";
        EXPECT_TRUE(playsOn(s)) << "the title plays on";
        shot(QStringLiteral("after_offline_play_") + path);
    }

    // The device's first turn to the left gives the play screen full screen; turned upright
    // again it is upright.
    void expectTheFirstLeftTurnGivesFullScreen(MediaPlaySubViewController& s, const char* path) {
        SCOPED_TRACE(path);
        press(Qt::Key_Left);
        EXPECT_TRUE(s.fullScreen()) << "the first turn to the left gives full screen";
        EXPECT_TRUE(shown().isLandscape());
        press(Qt::Key_Up);
        EXPECT_FALSE(s.fullScreen());
        EXPECT_FALSE(shown().isLandscape());
    }

    // Saves the window as <build>/screenshots/shell/NAME.png.
    void shot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
        QDir().mkpath(folder);
        shown().view()->layoutIfNeeded();
        const QImage picture = shown().renderImage(2);
        EXPECT_TRUE(picture.save(folder + "/" + name + ".png"));
        // Upright, the picture ends at 255 points and the screen's light page lies below it; the
        // full-screen layout cut to the window's corner would draw the video down to 375.
        int light = 0, all = 0;
        for (int y = 265 * 2; y < 360 * 2; y += 4)
            for (int x = 0; x < picture.width(); x += 4, ++all)
                light += QColor(picture.pixel(x, y)).lightness() >= 200 ? 1 : 0;
        EXPECT_GT(light, all * 6 / 10) << name.toStdString() << ": the band below the picture";
    }

    QTemporaryDir m_dir;
    std::unique_ptr<backend::BackendServer> m_server;
    std::unique_ptr<AppDelegate> m_delegate;
};

TEST_F(PlayScreenAfterOfflinePlayTest, APushWhileThePromptOfTheDownloadedCopyIsUpOpensAtIgnore) {
    MediaPlaySubViewController* s = openTitle();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(playsOn(*s));
    click(s->mediaHeaderView()->downloadBtn());
    AllSelectCollectView* panel = s->allMediaListsSelectView();
    ASSERT_NE(panel, nullptr);
    SelectionsCollectionViewCell* first = playertest::episodeCellOf(*panel, 0, 0);
    ASSERT_NE(first, nullptr);
    click(middleOf(*first));
    auto& manager = MediaCacheManager::manager();
    ASSERT_EQ(manager.downLoadArray().size(), 1u);
    const MediaCacheManager::Task task = manager.downLoadArray().front();
    ASSERT_TRUE(testsupport::waitFor([&] { return task->isok(); }, 60'000));
    settle(1000);

    // A push payload for 午夜列车 while 此视频已下载完成 is up: 忽略 closes the prompt and the title
    // opens.
    leavePlayScreen(*s);
    s = openTitle();
    ASSERT_NE(s, nullptr);
    settleWhile([&] { return !currentAs<AlertController>(); });
    ASSERT_NE(currentAs<AlertController>(), nullptr) << "此视频已下载完成 is up";
    m_delegate->notificationOpened(QJsonObject{{"type", 1}, {"vod_id", "1003"}});
    settle(1000);
    ASSERT_NE(currentAs<AlertController>(), nullptr) << "the payload waits for the prompt";
    answerAlert(QStringLiteral("忽略"));
    settleWhile([&] {
        auto* top = stackTopAs<MediaPlaySubViewController>();
        return !(top && top->mediaId() == QLatin1String("1003"));
    });
    auto* pushed = stackTopAs<MediaPlaySubViewController>();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->mediaId(), "1003") << "the payload's title opens once the prompt goes";
    EXPECT_EQ(current(), pushed);
}

TEST_F(PlayScreenAfterOfflinePlayTest, ThePlayScreenComesBackUprightAfterACopyPlayedOverIt) {
    MediaPlaySubViewController* s = openTitle();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(playsOn(*s));

    // The download icon, then 第1集 in the download panel: a real download of its copy.
    click(s->mediaHeaderView()->downloadBtn());
    AllSelectCollectView* panel = s->allMediaListsSelectView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isDown());
    SelectionsCollectionViewCell* first = playertest::episodeCellOf(*panel, 0, 0);
    ASSERT_NE(first, nullptr);
    click(middleOf(*first));
    auto& manager = MediaCacheManager::manager();
    ASSERT_EQ(manager.downLoadArray().size(), 1u);
    const MediaCacheManager::Task task = manager.downLoadArray().front();
    ASSERT_TRUE(testsupport::waitFor([&] { return task->isok(); }, 60'000));
    settle(1000);

    // 查看缓存列表 → 锦绣山河 → 第1集: the copy plays over the play screen, then every back arrow.
    click(s->mediaCroView()->mediaCacheListBtn());
    auto* home = currentAs<MyCacheMediaHomeViewController>();
    ASSERT_NE(home, nullptr);
    settleWhile([&] { return home->tableView().numberOfRowsInSection(0) == 0; });
    clickRow(home->tableView(), 0);
    auto* list = currentAs<MediaCacheViewController>();
    ASSERT_NE(list, nullptr);
    clickRow(list->tableView(), 0);
    playTheCopyAndLeaveIt();
    ASSERT_EQ(current(), list);
    leaveList();
    ASSERT_EQ(current(), home);
    leaveList();
    ASSERT_EQ(current(), s);
    expectUprightAndPlaying(*s, "download_list");
    expectTheFirstLeftTurnGivesFullScreen(*s, "download_list");

    // Opened again, the title offers its downloaded first episode: 去观看 plays the copy over it.
    leavePlayScreen(*s);
    s = openTitle();
    ASSERT_NE(s, nullptr);
    answerAlert(QStringLiteral("去观看"));
    playTheCopyAndLeaveIt();
    ASSERT_EQ(current(), s);
    expectUprightAndPlaying(*s, "go_watch");
    expectTheFirstLeftTurnGivesFullScreen(*s, "go_watch");

    // From 我的缓存 with no play screen: the download list is upright again after the copy.
    leavePlayScreen(*s);
    VazAvaVud::defaultObj().pushSomthingPageWithVcName(
        QStringLiteral("MyCacheMediaHomeViewController"), QJsonValue(), QString(), true, false);
    settle(1000);
    home = currentAs<MyCacheMediaHomeViewController>();
    ASSERT_NE(home, nullptr);
    settleWhile([&] { return home->tableView().numberOfRowsInSection(0) == 0; });
    clickRow(home->tableView(), 0);
    list = currentAs<MediaCacheViewController>();
    ASSERT_NE(list, nullptr);
    clickRow(list->tableView(), 0);
    playTheCopyAndLeaveIt();
    ASSERT_EQ(current(), list);
    EXPECT_EQ(list->view()->frame(), QRectF(0, 0, 375, 812));
    EXPECT_TRUE(UIView::isDisplayedInScreen(list->tableView()));
    shot(QStringLiteral("after_offline_play_my_cache"));
}

} // namespace
