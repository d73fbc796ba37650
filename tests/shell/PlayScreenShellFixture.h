// The shell's window-level fixture for the play screen: the program's delegate launched as main
// launches it, against its local backend on 127.0.0.1 with real HLS media and the real movie
// player, driven by mouse clicks and turn keys sent to its window, with helpers that open a
// title, play a downloaded copy and leave it, and save the window's picture.
#pragma once

#include "app/ShellFixture.h"

#include "BackendServer.h"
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
#include "player/ForgetDownloads.h"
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

namespace shelltest {

namespace fs = std::filesystem;

class PlayScreenShellTest : public ShellTest {
protected:
    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }

    void SetUp() override {
        ShellTest::SetUp();
        playertest::forgetDownloads();
        // 锦绣山河 plays the demo05 folder: twenty seconds of small pictures, so that the copy
        // and the title still play when the test looks.
        const fs::path media = fs::path(m_dir.path().toStdString()) / "media";
        // 午夜列车 plays demo03; 南城往事 and 星河彼岸的少年与他的十六封旧来信 demo01.
        for (const char* name : {"demo05", "demo03", "demo01"}) {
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
        playertest::forgetDownloads();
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

    kit::ui::Window& shown() { return *m_delegate->window(); }
    kit::ui::ViewController* current() { return VazAvaVud::defaultObj().getCurrentVC(); }
    template <class Screen> Screen* currentAs() { return dynamic_cast<Screen*>(current()); }

    // Serves the event loop while `waiting` holds (for at most `ms` of real time), then lets the
    // screens settle on the kit clock.
    void settleWhile(const std::function<bool()>& waiting, int ms = 20'000) {
        testsupport::waitFor([&] { return !waiting(); }, ms);
        settle(600);
    }

    // A click of the left mouse button on the middle of `view`, which must be the view a finger
    // there reaches; then the screens settle.
    void click(kit::ui::View& view) {
        shown().view()->layoutIfNeeded();
        const QPointF at = middleOf(view);
        kit::ui::View* hit = shown().view()->hitTest(at);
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
    static QPointF middleOf(kit::ui::View& view) {
        return view.convertPointTo(view.bounds().center(), nullptr);
    }
    void clickRow(kit::ui::TableView& table, int row) {
        table.layoutIfNeeded();
        click(table.convertPointTo(table.rectForRowAtIndexPath({0, row}).center(), nullptr));
    }
    // The alert's button titled `title`.
    void answerAlert(const QString& title) {
        settleWhile([&] { return !currentAs<kit::ui::AlertController>(); });
        auto* alert = currentAs<kit::ui::AlertController>();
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

    // Opens the title `vodId` (1011 unless told) as a link does and waits until its screen is
    // built.
    MediaPlaySubViewController* openTitle(const QString& vodId = QStringLiteral("1011")) {
        m_delegate->openURL(QUrl(QStringLiteral("qevideo://video?vodId=") + vodId));
        settleWhile([&] {
            auto* s = stackTopAs<MediaPlaySubViewController>();
            return !(s && s->mediaId() == vodId && s->mediaCroView() &&
                     s->mediaCroView()->superview());
        });
        auto* s = stackTopAs<MediaPlaySubViewController>();
        EXPECT_NE(s, nullptr);
        return s;
    }

    // The download icon, then 第1集 in the download panel: a real download of its copy, waited
    // until complete.
    void downloadFirstEpisode(MediaPlaySubViewController& s) {
        click(s.mediaHeaderView()->downloadBtn());
        AllSelectCollectView* panel = s.allMediaListsSelectView();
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
    }
    // The screen on top of the selected tab's stack (an alert may be over it).
    template <class Screen> Screen* stackTopAs() {
        auto* tabs = dynamic_cast<kit::ui::TabBarController*>(
            kit::ui::ViewController::rootViewController(&shown()).get());
        auto* nav =
            tabs ? dynamic_cast<kit::ui::NavigationController*>(tabs->selectedViewController())
                 : nullptr;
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

    // On 我的缓存 (the download lists' home, set into `home`): the first title's row, clicked once
    // it is listed; the title's list, or null.
    MediaCacheViewController* openFirstTitleList(MyCacheMediaHomeViewController** home) {
        *home = currentAs<MyCacheMediaHomeViewController>();
        if (!*home)
            return nullptr;
        kit::ui::TableView& titles = (*home)->tableView();
        settleWhile([&] { return titles.numberOfRowsInSection(0) == 0; });
        clickRow(titles, 0);
        return currentAs<MediaCacheViewController>();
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

    // Saves the window as <build>/screenshots/shell/NAME.png (two pixels a point), and returns it.
    QImage shot(const QString& name) {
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
        return picture;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<backend::BackendServer> m_server;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace shelltest
