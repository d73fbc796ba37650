// Leaving full screen and the play screen, driven by mouse clicks and turn keys in the window:
// whatever the order of the lock, the end of the title, its replay view and the back buttons,
// every step ends with the window and the play screen in the same orientation, and whichever way
// the screen is left (back, the sleep-timer alert, a link to another title, the replay view) the
// screen that shows next is upright in an upright window.
#include "PlayScreenFixture.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "kit/core/NotificationCenter.h"
#include "player/MediaPlayerTimeAlertView.h"
#include "store/QRXDao.h"

#include <functional>
#include <vector>

namespace playertest {
namespace {

namespace O = OrientationControl;

class PlayScreenLeavingTest : public PlayScreenTest {
protected:
    void SetUp() override {
        PlayScreenTest::SetUp();
        window->setKeyHook(O::handleTurnKey);
    }
    void TearDown() override {
        window->setKeyHook({});
        O::setDeviceOrientation(O::Portrait);
        PlayScreenTest::TearDown();
    }

    // A click on the picture away from the controls (a single tap, once the double tap could
    // no longer follow).
    void tapVideo(MediaPlayerView& player) {
        window->view()->layoutIfNeeded();
        kit::ui::View& video = player.playView();
        const QSizeF size = video.bounds().size();
        click(video.convertPointTo(QPointF(size.width() * 0.3, size.height() * 0.75), nullptr));
        advance(600);
    }
    // The film 1003 from its start (no position kept from an earlier case), playing.
    MediaPlaySubViewController& openFilm() {
        store::QRXDao::dao().inDatabase(
            [](kit::db::Database& db) { db.exec("delete from playmedias"); });
        const std::size_t earlier = players.size();
        return finishLoading(open("1003"), earlier);
    }
    // The episode playing reaches its end.
    void endEpisode() {
        last().setTime(last().duration());
        last().finish(kit::MovieFinishReason::PlaybackEnded);
        advance(0);
    }
    // The back button the player shows: the top bar's in full screen, the embedded one else.
    void clickBack(MediaPlayerView& player) {
        click(player.fullScreen() ? player.topViewLeftBtn() : player.leftBtnClick());
        advance(1000);
    }
    // After the play screen has gone: an upright window with the root screen filling it.
    void expectUprightBelow() {
        EXPECT_FALSE(window->isLandscape());
        EXPECT_EQ(window->screenSize(), QSize(375, 812));
        EXPECT_EQ(root->view()->convertRectTo(root->view()->bounds(), nullptr),
                  QRectF(0, 0, 375, 812));
    }
};

// One step of a sequence on the film's play screen.
enum class Step { FullButton, Video, Lock, End, ReplayBack, Replay, Up, Right };

const char* nameOf(Step step) {
    static const char* const names[] = {
        "full-screen button", "tap on the video", "lock button", "end of the film",
        "replay view's back", "replay button",    "Ctrl+Up",     "Ctrl+Right"};
    return names[int(step)];
}

TEST_F(PlayScreenLeavingTest, TheLockNeverOutlivesFullScreenWhateverTheOrderOfTheEnd) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    using S = Step;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool endsFull;
    } cases[] = {
        {"locked film ends, the replay view's back",
         {S::FullButton, S::Video, S::Lock, S::End, S::ReplayBack},
         false},
        {"turned, locked, the film ends, the replay view's back",
         {S::Right, S::Video, S::Lock, S::End, S::ReplayBack},
         false},
        {"upright refused while locked at the end, then the replay view's back",
         {S::FullButton, S::Video, S::Lock, S::End, S::Up, S::ReplayBack},
         false},
        {"replayed while locked, then unlocked and upright",
         {S::FullButton, S::Video, S::Lock, S::End, S::Replay, S::Video, S::Lock, S::Up},
         false},
        {"replayed while locked, ends again, the replay view's back",
         {S::FullButton, S::Video, S::Lock, S::End, S::Replay, S::End, S::ReplayBack},
         false},
        {"the replay view's back, then turned again",
         {S::Right, S::End, S::ReplayBack, S::Right},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.setAutoPlayNextMedia(false);
        app.setTimeOption(0);
        MediaPlaySubViewController& s = openFilm();
        ASSERT_EQ(s.model()->play_urls.size(), 1u) << "a film";
        MediaPlayerView& player = *s.playView();
        // The controls hide by themselves 4 s after the start.
        advance(5000);
        for (Step step : c.steps) {
            SCOPED_TRACE(nameOf(step));
            switch (step) {
            case S::FullButton:
                tapVideo(player);
                click(player.fullBtn());
                advance(5000); // the controls have gone again
                break;
            case S::Video:
                // A while later: the controls are gone, and a tap brings them back.
                advance(5000);
                if (player.crollerView().isHidden())
                    tapVideo(player);
                ASSERT_TRUE(UIView::isDisplayedInScreen(player.crollerView()));
                break;
            case S::Lock:
                click(player.lockScreenBtn());
                break;
            case S::End:
                endEpisode();
                ASSERT_TRUE(UIView::isDisplayedInScreen(player.centerReplayBtn()));
                break;
            case S::ReplayBack:
                click(player.replayVerLeftBtn());
                if (&c == cases) {
                    // Upright, with the white list under the player.
                    const QImage shot = screenshot(QStringLiteral("leaving-replay-back"));
                    EXPECT_EQ(shot.size(), QSize(750, 1624));
                    const QRect list = pixels::frameOf(*s.contentView(), shot);
                    EXPECT_GT(pixels::lightIn(shot, list), pixels::areaOf(list) / 2);
                }
                break;
            case S::Replay: {
                const std::size_t before = players.size();
                click(player.centerReplayBtn());
                ASSERT_TRUE(waitForPlayers(before + 1));
                last().setDuration(600);
                last().becomeReady();
                advance(0);
                break;
            }
            case S::Up:
                press(Qt::Key_Up);
                break;
            case S::Right:
                press(Qt::Key_Right);
                break;
            }
            advance(0);
            expectAgreement(s);
            // The lock holds only where its button is.
            if (!s.fullScreen()) {
                EXPECT_FALSE(player.isLockScreen());
                EXPECT_FALSE(s.isLockScreen());
            }
        }
        EXPECT_EQ(s.fullScreen(), c.endsFull);
        // The screen still answers the turns and can be left.
        press(c.endsFull ? Qt::Key_Up : Qt::Key_Right);
        expectAgreement(s);
        EXPECT_NE(s.fullScreen(), c.endsFull);
        press(Qt::Key_Up);
        expectAgreement(s);
        clickBack(player);
        EXPECT_EQ(nav->topViewController(), root.get());
        expectUprightBelow();
    }
}

TEST_F(PlayScreenLeavingTest, EveryWayOutOfFullScreenLeavesAnUprightWindow) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    struct Case {
        const char* name;
        int timeOption; // 1: the alert at the end of the episode
        std::function<void(MediaPlayerView&)> leave;
    } cases[] = {
        {"back twice", 0,
         [this](MediaPlayerView& p) {
             clickBack(p);
             clickBack(p);
         }},
        {"the sleep-timer alert's exit", 1,
         [this](MediaPlayerView& p) {
             endEpisode();
             ASSERT_TRUE(p.timeAlertView() && p.timeAlertView()->isShow());
             click(p.timeAlertView()->exitBtn());
             advance(1000);
         }},
        {"the sleep-timer alert's countdown", 1,
         [this](MediaPlayerView& p) {
             endEpisode();
             ASSERT_TRUE(p.timeAlertView() && p.timeAlertView()->isShow());
             for (int i = 0; i < 17; ++i)
                 advance(1000);
         }},
        {"the replay view's back, then back", 0,
         [this](MediaPlayerView& p) {
             endEpisode();
             click(p.replayVerLeftBtn());
             clickBack(p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.setAutoPlayNextMedia(false);
        app.setTimeOption(c.timeOption);
        MediaPlaySubViewController& s = openFilm();
        press(Qt::Key_Left);
        ASSERT_TRUE(s.fullScreen());
        expectAgreement(s);
        c.leave(*s.playView());
        EXPECT_EQ(nav->topViewController(), root.get());
        expectUprightBelow();
        // The window keeps to the screen below: a turn now changes nothing.
        press(Qt::Key_Right);
        EXPECT_FALSE(window->isLandscape());
        press(Qt::Key_Up);
    }
}

TEST_F(PlayScreenLeavingTest, ALinkToAnotherTitleFromFullScreenOpensItUpright) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    MediaPlaySubViewController& first = openLoaded("1003");
    press(Qt::Key_Left);
    ASSERT_TRUE(first.fullScreen());
    advance(1000); // the full-screen controls come after a second
    click(first.playView()->lockScreenBtn());
    ASSERT_TRUE(first.playView()->isLockScreen());
    const std::size_t earlier = players.size();
    // What an opened link does: the title id, then the notice the screens act on.
    app.setUrlVodid(QStringLiteral("1011"));
    kit::NotificationCenter::defaultCenter().post(AppNotification::UrlSchemesVodid);
    advance(1000);
    auto* next = dynamic_cast<MediaPlaySubViewController*>(nav->topViewController());
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, &first);
    finishLoading(*next, earlier);
    EXPECT_EQ(next->mediaId(), "1011");
    EXPECT_FALSE(next->fullScreen());
    expectAgreement(*next);
    EXPECT_EQ(window->screenSize(), QSize(375, 812));
    // It turns as a play screen does.
    press(Qt::Key_Right);
    EXPECT_TRUE(next->fullScreen());
    expectAgreement(*next);
    press(Qt::Key_Up);
    expectAgreement(*next);
    screen = std::static_pointer_cast<MediaPlaySubViewController>(next->shared_from_this());
}

} // namespace
} // namespace playertest
