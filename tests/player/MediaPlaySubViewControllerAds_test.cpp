// The play screen's in-player advertising against the local backend's advertising reply on
// scripted players: the pre-roll holds playback until it ends and comes again with another
// episode; the loading cover goes a second after it; the pause advertisement in both layouts with
// the player's taps off; its close tag; a double click on the video that pauses and brings it, and
// another that resumes; what a tap opens; nothing for a downloaded copy.
#include "PlayScreenFixture.h"

#include "kit/services/RecordingUrlOpener.h"
#include "kit/ui/ImageView.h"
#include "promo/MediaPlayingAdSubview.h"
#include "support/Pixels.h"
#include "support/screens/PlaceholderScreen.h"

#include <QMouseEvent>

namespace playertest {
namespace {

class PlayAdsTest : public PlayScreenTest {
protected:
    void SetUp() override {
        PlayScreenTest::SetUp();
        backend->restoreData("/App/Index/getPlayAdInfo");
        kit::UrlOpener::install(opener);
    }
    void TearDown() override {
        kit::UrlOpener::install(nullptr);
        PlayScreenTest::TearDown();
    }
    // Opens the series; its episode waits, unprepared, behind the pre-roll.
    MediaPlaySubViewController& openWithPreRoll() {
        MediaPlaySubViewController& s = open("1011");
        EXPECT_TRUE(waitForPlayers(1));
        EXPECT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        advance(0);
        return s;
    }
    // Lets the pre-roll count down and the episode start.
    void endPreRoll() {
        advance(7000);
        last().setDuration(600);
        last().becomeReady();
        advance(0);
    }
    std::shared_ptr<kit::RecordingUrlOpener> opener = std::make_shared<kit::RecordingUrlOpener>();
};

TEST_F(PlayAdsTest, ThePreRollHoldsPlaybackUntilItEndsAndComesAgainWithAnotherEpisode) {
    MediaPlaySubViewController& s = openWithPreRoll();
    VazAvaVud& app = VazAvaVud::defaultObj();
    MediaPlayingAdSubview* preRoll = s.adFullSubview();
    ASSERT_TRUE(preRoll);
    EXPECT_EQ(preRoll->superview(), s.playerView());
    EXPECT_EQ(preRoll->frame(), QRectF(0, 0, 375, 210.9375));
    EXPECT_TRUE(app.fullAdShowing());
    EXPECT_TRUE(s.model()->isHavePlayingAd);
    EXPECT_FALSE(last().isPreparedToPlay());
    EXPECT_FALSE(last().isPlaying());
    EXPECT_TRUE(waitFor([&] {
        return preRoll->fullScreenImageView() && !preRoll->fullScreenImageView()->image().isNull();
    }));
    advance(0);
    const QImage shot = screenshot("play_screen_pre_roll");
    const QRect area = pixels::frameOf(*preRoll, shot);
    EXPECT_LT(pixels::colourIn(shot, area, Qt::black), area.width() * area.height() / 4)
        << "the pre-roll's picture covers the player";
    ASSERT_TRUE(preRoll->timeBtn());
    EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(*preRoll->timeBtn(), shot)), 0)
        << "the countdown is written";

    // The cover goes one second after the pre-roll came.
    s.playView()->setHiddenFullLoadingView(false);
    s.insertAdView();
    advance(999);
    EXPECT_FALSE(s.playView()->hiddenFullLoadingView());
    advance(1);
    EXPECT_TRUE(s.playView()->hiddenFullLoadingView());

    endPreRoll();
    EXPECT_EQ(s.adFullSubview(), nullptr);
    EXPECT_FALSE(app.fullAdShowing());
    EXPECT_FALSE(s.model()->isHavePlayingAd);
    EXPECT_TRUE(last().isPlaying());

    const std::size_t before = players.size();
    s.mediaPlayHeaderViewSelectMediaListModel(s.model()->play_urls[1], 1);
    ASSERT_TRUE(waitForPlayers(before + 1));
    EXPECT_NE(s.adFullSubview(), nullptr);
    EXPECT_TRUE(app.fullAdShowing());
    s.willPlayNextMedia(); // the player's own next episode brings a new one
    EXPECT_NE(s.adFullSubview(), nullptr);
}

TEST_F(PlayAdsTest, ThePauseAdvertisementTakesThePlayersTapsWhileItShows) {
    MediaPlaySubViewController& s = openWithPreRoll();
    endPreRoll();
    VazAvaVud& app = VazAvaVud::defaultObj();
    MediaPlayingAdSubview* pause = s.adCenterSubview();
    ASSERT_TRUE(pause);
    EXPECT_TRUE(pause->isHidden());

    s.mediaPlayPaused();
    EXPECT_FALSE(pause->isHidden());
    EXPECT_TRUE(app.centerAdShowing());
    EXPECT_FALSE(s.playView()->tapsAct());
    EXPECT_EQ(pause->frame(), QRectF((375 - 210) / 2.0, (210.9375 - 131) / 2, 210, 131));
    // The white placeholder shows until the picture has arrived.
    EXPECT_TRUE(waitFor([&] {
        return pause->centerImageView() && !pause->centerImageView()->animatedImage().isNull();
    }));
    advance(0);
    const QImage shot = screenshot("play_screen_pause_advertising");
    const QRect picture = pixels::frameOf(*pause->centerImageView(), shot);
    const int quarter = picture.width() * picture.height() / 4;
    EXPECT_LT(pixels::colourIn(shot, picture, Qt::white), quarter)
        << "the advertising picture arrived in place of the white placeholder";
    EXPECT_LT(pixels::colourIn(shot, picture, Qt::black), quarter)
        << "the advertising picture is drawn over the video";
    s.sendPlayConutine();
    EXPECT_TRUE(pause->isHidden());
    EXPECT_FALSE(app.centerAdShowing());
    EXPECT_TRUE(s.playView()->tapsAct());

    window->setLandscape(true);
    s.fullScreen(true, true);
    s.mediaPlayPaused();
    EXPECT_EQ(pause->frame().size(), QSizeF(377, 233));
    EXPECT_EQ(pause->center(), s.playerView()->bounds().center());
    s.mediaPlayingCenterBottomAdViewDissmiss(MediaPlayingAdSubview::kBottomCloseTag);
    EXPECT_FALSE(pause->isHidden()); // another tag closes nothing
    s.mediaPlayingCenterBottomAdViewDissmiss(MediaPlayingAdSubview::kPauseCloseTag);
    EXPECT_TRUE(pause->isHidden());
    EXPECT_TRUE(s.playView()->tapsAct());
    s.fullScreen(false, false);
    window->setLandscape(false);
}

// A click as the window gets it from Qt (press, release); a double click adds a double-click
// press and a release.
void sendClick(kit::ui::Window& window, QPointF at, bool twice) {
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, window.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (!twice)
        return;
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
}

TEST_F(PlayAdsTest, ADoubleClickOnTheVideoPausesWithTheAdvertisingAndAnotherResumes) {
    MediaPlaySubViewController& s = openWithPreRoll();
    endPreRoll();
    kit::FakeMoviePlayer& player = last();
    MediaPlayingAdSubview* pause = s.adCenterSubview();
    ASSERT_TRUE(pause);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full screen" : "portrait");
        if (full) {
            window->setLandscape(true);
            s.fullScreen(true, true);
            advance(1000);
        }
        ASSERT_TRUE(player.isPlaying());
        // On the video, left of the middle: away from the buttons and the pause advertisement.
        const QRectF video =
            s.playView()->playView().convertRectTo(s.playView()->playView().bounds(), nullptr);
        const QPointF at(video.left() + video.width() / 8, video.center().y());
        const int pausesBefore = player.pauseCount;
        sendClick(*window, at, true);
        advance(0);
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.pauseCount, pausesBefore + 1);
        EXPECT_FALSE(pause->isHidden()) << "the pause advertisement shows";
        EXPECT_TRUE(VazAvaVud::defaultObj().centerAdShowing());
        advance(1000); // past the double-tap window: the clicks were only these two

        // While it shows it takes the player's taps; its close button gives them back.
        ASSERT_TRUE(pause->skipBtn());
        sendClick(*window,
                  pause->skipBtn()->convertRectTo(pause->skipBtn()->bounds(), nullptr).center(),
                  false);
        advance(1000);
        ASSERT_TRUE(pause->isHidden());
        EXPECT_FALSE(player.isPlaying());
        sendClick(*window, at, true);
        advance(1000);
        EXPECT_TRUE(player.isPlaying()) << "a second double click resumes";
        EXPECT_TRUE(pause->isHidden());
    }
    s.fullScreen(false, false);
    window->setLandscape(false);
}

// Paused with the pause advertising, another episode chosen in 全部选集 (upright) or in the
// full-screen 选集: once it plays, a click on the picture shows or hides the controls, upright and
// in full screen, and a double click pauses.
TEST_F(PlayAdsTest, AnEpisodeChosenWhileThePauseAdvertisingShowsLeavesTheTapsWorking) {
    for (const bool fullPicker : {false, true}) {
        SCOPED_TRACE(fullPicker ? "the full-screen 选集" : "全部选集");
        MediaPlaySubViewController& s = openWithPreRoll();
        endPreRoll();
        MediaPlayerView& player = *s.playView();
        const auto picture = [&] {
            const QRectF video =
                player.playView().convertRectTo(player.playView().bounds(), nullptr);
            return QPointF(video.left() + video.width() / 8, video.center().y());
        };
        if (fullPicker) {
            window->setLandscape(true);
            s.fullScreen(true, true);
            player.vcFullScreen(true);
            advance(1000);
        }
        sendClick(*window, picture(), true);
        advance(1000);
        ASSERT_FALSE(s.adCenterSubview()->isHidden()) << "paused with the advertising";
        const std::size_t before = players.size();
        if (fullPicker)
            player.verSelectMediaListPlayColModel(s.model()->play_urls[1], 1);
        else
            s.mediaPlayHeaderViewSelectMediaListModel(s.model()->play_urls[1], 1);
        ASSERT_TRUE(waitForPlayers(before + 1));
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        endPreRoll();
        ASSERT_TRUE(last().isPlaying()) << "the chosen episode plays";
        EXPECT_TRUE(!s.adCenterSubview() || s.adCenterSubview()->isHidden());
        EXPECT_FALSE(VazAvaVud::defaultObj().centerAdShowing());

        for (const bool full : {false, true}) {
            SCOPED_TRACE(full ? "in full screen" : "upright");
            if (full != s.fullScreen()) {
                window->setLandscape(full);
                s.fullScreen(full, full);
                player.vcFullScreen(full);
                advance(1000);
            }
            const bool hidden = player.crollerView().isHidden();
            sendClick(*window, picture(), false);
            advance(1000);
            EXPECT_NE(player.crollerView().isHidden(), hidden) << "a click answers";
        }
        sendClick(*window, picture(), true);
        advance(1000);
        EXPECT_FALSE(last().isPlaying()) << "a double click pauses";
        s.fullScreen(false, false);
        player.vcFullScreen(false);
        window->setLandscape(false);
        screen->goBack();
        advance(1000);
    }
}

TEST_F(PlayAdsTest, ATapOpensTheBrowserOrTheInAppPageAfterLeavingFullScreen) {
    MediaPlaySubViewController& s = openWithPreRoll();
    window->setLandscape(true);
    s.fullScreen(true, true);
    s.mediaPlayingAdClickedWithAdUrl("https://www.velmora.example/offer", 2);
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].toString(), "https://www.velmora.example/offer");
    EXPECT_TRUE(s.fullScreen());
    s.mediaPlayingAdClickedWithAdUrl("javascript:alert(1)", 2);
    EXPECT_EQ(opener->opened.size(), 1u);
    s.mediaPlayingAdClickedWithAdUrl("https://www.velmora.example/x", 7); // unknown type
    EXPECT_EQ(opener->opened.size(), 1u);

    s.mediaPlayingAdClickedWithAdUrl("https://www.velmora.example/page", 1);
    EXPECT_FALSE(s.fullScreen());
    advance(299);
    EXPECT_EQ(nav->topViewController(), screen.get());
    advance(1);
    advance(1000);
    auto* page = dynamic_cast<PlaceholderScreen*>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->className(), "EventViewController");
    EXPECT_EQ(page->routedValues().value("loadUrl").toString(), "https://www.velmora.example/page");
    window->setLandscape(false);
}

// A pre-roll that goes with the title it came with (another title in the same screen, a link
// that replaces the screen, an episode from the full-screen picker before either), the next title
// without one: after a visit to another page and back the picture plays, and a click on it shows
// the controls.
TEST_F(PlayAdsTest, APreRollTakenAwayWithItsTitleHoldsNothingBack) {
    struct Case {
        const char* name;
        bool pickerEpisode; // an episode chosen in the full-screen picker first
        bool link;          // the next title comes by a link (else from the recommendations)
    };
    const Case cases[] = {
        {"another title from the recommendations", false, false},
        {"a link to another title", false, true},
        {"the picker's episode, then another title from the recommendations", true, false},
        {"the picker's episode, then a link to another title", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->restoreData("/App/Index/getPlayAdInfo");
        MediaPlaySubViewController* s = &openWithPreRoll();
        ASSERT_TRUE(s->adFullSubview());
        advance(2000); // the pre-roll is counting down
        if (c.pickerEpisode) {
            window->setLandscape(true);
            s->fullScreen(true, true);
            s->playView()->vcFullScreen(true);
            const std::size_t before = players.size();
            s->playView()->verSelectMediaListPlayColModel(s->model()->play_urls[1], 1);
            ASSERT_TRUE(waitForPlayers(before + 1));
            advance(1000);
            s->fullScreen(false, false);
            s->playView()->vcFullScreen(false);
            window->setLandscape(false);
            advance(1000);
        }

        // The next title has no pre-roll.
        backend->replaceData("/App/Index/getPlayAdInfo", QJsonObject{});
        const std::size_t before = players.size();
        if (c.link) {
            VazAvaVud::defaultObj().enterMediaPalyerVcWithMediaId("1012", nav->topViewController());
            advance(1000);
            screen = std::dynamic_pointer_cast<MediaPlaySubViewController>(
                nav->topViewController()->shared_from_this());
            ASSERT_TRUE(screen);
            ASSERT_EQ(nav->viewControllers().size(), 2u); // it replaced the first one
            s = screen.get();
        } else {
            s->homeChildTableCellMediaListCellClick({0, 0});
        }
        ASSERT_TRUE(waitForPlayers(before + 1));
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        advance(0);
        last().setDuration(600);
        last().becomeReady();
        advance(1000);

        // Another page and back.
        router->topScreen = QStringLiteral("EventViewController");
        nav->pushViewController(std::make_shared<PlaceholderScreen>("EventViewController", "活动"),
                                false);
        advance(1000);
        router->topScreen = QStringLiteral("MediaPlaySubViewController");
        nav->popViewControllerAnimated(false);
        advance(1000);
        EXPECT_TRUE(last().isPlaying()) << "the picture plays again on return";

        // With the controls hidden, a click on the picture brings them.
        advance(5000);
        MediaPlayerView& player = *s->playView();
        const QRectF video = player.playView().convertRectTo(player.playView().bounds(), nullptr);
        const QPointF picture(video.left() + video.width() / 8, video.center().y());
        if (!player.crollerView().isHidden()) {
            click(picture);
            advance(1000);
        }
        ASSERT_TRUE(player.crollerView().isHidden());
        click(picture);
        advance(1000);
        EXPECT_FALSE(player.crollerView().isHidden()) << "the controls show";
        EXPECT_TRUE(last().isPlaying());
        screen->goBack();
        advance(1000);
    }
}

TEST_F(PlayAdsTest, ADownloadedCopyShowsNoAdvertising) {
    auto offline = std::make_shared<MediaPlaySubViewController>();
    offline->setLocalPlayUrl("http://127.0.0.1:8765/e1/movie.m3u8");
    offline->loadViewIfNeeded();
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setHasFullAd(true);
    app.setHasCenterAd(true);
    offline->insertAdView();
    offline->insertCenterAdView();
    offline->showCenterAdVew(true);
    EXPECT_EQ(offline->adFullSubview(), nullptr);
    EXPECT_EQ(offline->adCenterSubview(), nullptr);
    EXPECT_FALSE(app.fullAdShowing());
    EXPECT_FALSE(app.centerAdShowing());
    offline->removePlayerVc();
}

} // namespace
} // namespace playertest
