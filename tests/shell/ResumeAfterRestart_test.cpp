// A title played in the program, which then ends by SIGTERM, resumes after a restart from where it
// was left when the user opens it from 我的 → 播放历史: the history the backend keeps holds the
// position the end sent, and the play screen starts from it. The first run is the program itself
// against the local backend; the restart is the launch as the program runs it, in this process
// with the same home and the same backend, driven through the window by simulated touches.
#include "PlayingProgram.h"
#include "app/ShellFixture.h"

#include "browse/HomeChildCollectionViewCell.h"
#include "kit/core/AppPaths.h"
#include "kit/core/Clock.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TabBarItem.h"
#include "kit/ui/Window.h"
#include "model/MediaModel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "shell/AppDelegate.h"
#include "support/WaitFor.h"
#include "user/MediaListViewController.h"
#include "user/UserCenterViewController.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>

namespace {

using namespace kit::ui;
using shelltest::kTitle;
using shelltest::PlayingProgram;

class ResumeAfterRestartTest : public shelltest::ShellTest {
protected:
    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }

    void TearDown() override {
        stop();
        VazAvaVud::defaultObj().closeLocalSever();
        NetConfig::setFallbackHostOverride(QString());
        kit::Reachability::shared().stopMonitoring();
        kit::Reachability::shared().setStatusChangeCallback({});
        kit::Reachability::shared().setLoopbackServerInUse(false);
        ShellTest::TearDown();
    }

    // The program's start with `home` against `backendUrl`, as main runs it: the stores read
    // the files the first run left, the real movie player, the launch through the delegate.
    void restart(const QString& backendUrl) {
        kit::Settings::reloadStandard();
        kit::SecretStore::reloadStandard();
        VazAvaVud::resetForTesting();
        QZRequestManager::resetShared();
        kit::MoviePlayerFactory::install({});
        // A start soon after the end goes straight to the tabs (a later one shows the launch
        // advertising first); the end's own time is on the real clock, not on the test's.
        VazAvaVud::defaultObj().setLastTerminateTime(std::uint64_t(kit::nowSeconds()));
        NetConfig::useBackendForThisRun(backendUrl);
        kit::Reachability::shared().setLoopbackServerInUse(true);
        delegate = std::make_unique<AppDelegate>(QSize(375, 812));
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions({}));
        settle();
    }

    // The restarted program ends; its requests in flight end before the backend goes.
    void stop() {
        delegate.reset();
        testsupport::waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }, 5000);
    }

    Window& shown() { return *delegate->window(); }
    TabBarController* tabs() {
        return dynamic_cast<TabBarController*>(
            ViewController::rootViewController(delegate->window()).get());
    }
    // The screen on top of the selected tab's stack.
    template <class Screen> Screen* top() {
        auto* nav = tabs() ? dynamic_cast<NavigationController*>(tabs()->selectedViewController())
                           : nullptr;
        return nav && !nav->viewControllers().empty()
                   ? dynamic_cast<Screen*>(nav->viewControllers().back().get())
                   : nullptr;
    }
    // A finger on the middle of `rect` of `view`; the screens then settle on the kit clock.
    void tap(View& view, const QRectF& rect) {
        shown().view()->layoutIfNeeded();
        shown().tap(view.convertRectTo(rect, nullptr).center());
        settle(600);
    }
    void tap(View& view) { tap(view, view.bounds()); }
    void settleWhile(const std::function<bool()>& waiting) {
        testsupport::waitFor([&] { return !waiting(); }, 10'000);
        settle(600);
    }

    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(ResumeAfterRestartTest, TheHistoryRowResumesTheTitleWhereTheEndLeftIt) {
    PlayingProgram p;
    p.setHome(kit::AppPaths::root());
    ASSERT_TRUE(p.start(false)) << p.failure();
    ASSERT_TRUE(p.end([&] { return ::kill(pid_t(p.pid()), SIGTERM) == 0; }))
        << "the program did not end";
    ASSERT_EQ(p.window().exitCode(), 0) << p.errors();
    const qint64 reached = shelltest::storedSeconds(p.home(), kTitle);
    ASSERT_GE(reached, 3) << p.errors();

    restart(p.server().baseUrl());
    ASSERT_NE(tabs(), nullptr) << "the restart shows the tabs";

    // 我的, then its 播放历史 item.
    TabBar& bar = tabs()->tabBar();
    int mine = -1;
    for (std::size_t i = 0; i < bar.items().size(); ++i)
        if (bar.items()[i]->title() == QStringLiteral("我的"))
            mine = int(i);
    ASSERT_GE(mine, 0);
    tap(bar, bar.itemRect(mine));
    auto* centre = top<UserCenterViewController>();
    ASSERT_NE(centre, nullptr);
    settleWhile([] { return kit::HttpClient::shared().inFlight() != 0; });
    centre->collectionView().layoutIfNeeded();
    auto historyItem = centre->collectionView().cellForItemAtIndexPath({0, 0});
    ASSERT_NE(historyItem, nullptr);
    tap(*historyItem);
    auto* history = top<MediaListViewController>();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->qztitle(), QStringLiteral("播放历史"));

    // The title's row, first as the last one watched, shows the position the end sent.
    settleWhile([&] { return !history->state().mediaAt(0); });
    const model::MediaModelPtr record = history->state().mediaAt(0);
    ASSERT_TRUE(record);
    ASSERT_EQ(record->vod_id, QLatin1String(kTitle));
    history->collectionView().layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<HomeChildCollectionViewCell>(
        history->collectionView().cellForItemAtIndexPath({0, 0}));
    ASSERT_NE(row, nullptr);
    EXPECT_NEAR(double(record->nowTime) / 1000, double(reached), 2.0)
        << row->mediaScoreLabel().text().toStdString();

    // A tap plays it from there.
    tap(*row);
    auto* play = top<MediaPlaySubViewController>();
    ASSERT_NE(play, nullptr);
    const auto player = [&]() -> kit::MoviePlayer* {
        return play->playView() ? play->playView()->player().get() : nullptr;
    };
    // A title resumed is past one second at once; one started from the beginning a second later.
    ASSERT_TRUE(testsupport::waitFor(
        [&] { return player() && player()->isPlaying() && player()->currentPlaybackTime() >= 1; },
        30'000))
        << "nothing played";
    EXPECT_NEAR(player()->currentPlaybackTime(), double(reached), 2.0);
    play->goBack();
    settle();
    stop();
}

} // namespace
