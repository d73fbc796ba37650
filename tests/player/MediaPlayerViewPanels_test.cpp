// The player view's panels on the scripted player and the virtual clock: the speed, more and
// share buttons open their panels only in full screen and the embedded layout takes them away;
// what the player does with each report; the sleep-timer alert's two choices (a downloaded copy
// included); the steps of an episode chosen in full screen, in order; and screenshots.
#include "PlayerFixture.h"

#include "app/OrientationControl.h"
#include "app/ShareActions.h"
#include "kit/ui/Button.h"
#include "kit/ui/Screen.h"
#include "player/VerPlayShareOptionView.h"
#include "player/VerSelectCollectionView.h"
#include "player/verPlaySpeedOptionView.h"

namespace playertest {
namespace {

// Adds its entries to the call list inherited from RecordingDelegate, so one comparison of that
// list checks both what was reported and in which order. Some entries describe the view at the
// moment of the call, which a test looking at it afterwards could no longer see.
class PanelDelegate : public RecordingDelegate {
public:
    // The entry holds 1 or 0 for whether a sender came along, then the title's id, as in
    // "favourite 1 1011". A null record gives an empty id instead of a crash.
    void mediaPlayerViewVerControlAddCollectionBtnClick(
        kit::ui::Button* sender, const std::shared_ptr<model::MediaModel>& m) override {
        calls << QStringLiteral("favourite %1 %2").arg(sender != nullptr).arg(m ? m->vod_id : "");
    }
    // The state of the view when the owner hears of a chosen episode.
    void mediaPlayerViewVerControlSelectSetPlayTitle(const QString& title,
                                                     std::uint64_t index) override {
        // The base class records its "title" entry first, so the entry with the view's state
        // follows it in the list.
        RecordingDelegate::mediaPlayerViewVerControlSelectSetPlayTitle(title, index);
        calls << QStringLiteral("engine released %1, episode still %2")
                     .arg(view->player() == nullptr)
                     .arg(view->mediaIndexTitle());
    }
    // Not owned. The title callback reads it without a null check, so playing() sets it before an
    // episode can be chosen.
    MediaPlayerView* view = nullptr;
};

// Fixture for the panels: playing() brings up an embedded player that is ready, goFull() takes it
// to full screen, and tap() sends the event a finger would cause.
class PanelsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The orientation is set through a static call and not on the view, so each test starts by
        // putting it in portrait.
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    }
    void TearDown() override {
        // The sleep timer belongs to the shared VazAvaVud object and would go on counting into the
        // next test.
        VazAvaVud::defaultObj().stopClosePlayTimer();
        window->setLandscape(false);
        PlayerTest::TearDown();
    }
    // The delegate is in place before the episode loads. The returned player is the one the view
    // is using, 3600 s long and already ready.
    kit::FakeMoviePlayer& playing(int episodes = 3) {
        makeView();
        view->setDelegate(&panelDelegate);
        panelDelegate.view = view.get();
        loadEpisode(series(episodes));
        EXPECT_TRUE(waitForPlayers(1));
        kit::FakeMoviePlayer& p = last();
        // The duration must be known before the player turns ready, because the view acts on it at
        // that point.
        p.setDuration(3600);
        p.becomeReady();
        // Drops what the loading itself reported, so that the tests can compare the whole list
        // with just their own calls.
        panelDelegate.calls.clear();
        return p;
    }
    // Full screen as the play screen lays it out: landscape, the player over the whole screen.
    void goFull() {
        // The click is a toggle: a second one leads back to the embedded layout. The window and
        // the view's frame do not follow by themselves in this fixture, so the next lines set
        // them.
        view->fullBtnClick(&view->fullBtn());
        window->setLandscape(true);
        view->setFrame(QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
        advance(1000);
    }
    static void tap(kit::ui::Button& button) {
        button.sendActions(kit::ui::ControlEvent::TouchUpInside);
    }
    PanelDelegate panelDelegate;
};

TEST_F(PanelsTest, PanelsOpenOnlyInFullScreenAndTheEmbeddedLayoutTakesThemAway) {
    // The first taps come while the player is still embedded and must not even create a panel.
    playing();
    MediaPlayerView& v = *view;
    for (kit::ui::Button* b : {&v.playSpeedBtn(), &v.playMoreBtn(), &v.playShareBtn()})
        tap(*b);
    EXPECT_FALSE(v.hasVerSpeedView() || v.hasVerPlayOptionView() || v.hasVerPlayShareView());

    goFull();
    tap(v.playSpeedBtn());
    tap(v.playMoreBtn());
    tap(v.playShareBtn());
    ASSERT_TRUE(v.hasVerSpeedView() && v.hasVerPlayOptionView() && v.hasVerPlayShareView());
    verPlaySpeedOptionView* speed = v.verSpeedView();
    VerSelectCollectionView* option = v.verPlayOptionView();
    VerPlayShareOptionView* share = v.verPlayShareView();
    for (kit::ui::View* panel : std::initializer_list<kit::ui::View*>{speed, option, share}) {
        EXPECT_EQ(panel->superview(), &v);
        // The frame is that of the landscape screen, 812 by 375 points, which goFull() gave the
        // player.
        EXPECT_EQ(panel->frame(), QRectF(0, 0, 812, 375));
    }
    // The last one opened is on top of everything.
    EXPECT_EQ(v.subviews().back().get(), share);
    EXPECT_TRUE(speed->isShow() && option->isShow() && share->isShow());
    EXPECT_EQ(speed->model(), v.model());
    EXPECT_EQ(option->model(), v.model());
    // The speed and option panels report straight to the player view, which is why the test below
    // can read the effects of their buttons there.
    EXPECT_EQ(speed->delegate(), &v);
    EXPECT_EQ(option->delegate(), &v);

    v.fullBtnClick(&v.fullBtn()); // back to the embedded layout
    // The view keeps the panels after taking them out of its tree, so these pointers can still be
    // read here and compared further down.
    for (kit::ui::View* panel : std::initializer_list<kit::ui::View*>{speed, option, share})
        EXPECT_EQ(panel->superview(), nullptr);
    // Made once: the same panels come back.
    goFull();
    tap(v.playMoreBtn());
    EXPECT_EQ(v.verPlayOptionView(), option);
}

TEST_F(PanelsTest, WhatThePlayerDoesWithEachReport) {
    // Drives the panels' own buttons and reads the result on the player, the record, the shared
    // timer choice and the owner.
    kit::FakeMoviePlayer& p = playing();
    MediaPlayerView& v = *view;
    goFull();
    tap(v.playMoreBtn());
    VerSelectCollectionView& option = *v.verPlayOptionView();
    tap(*option.buttonWithTag(VerSelectCollectionView::kScaleFillTag));
    EXPECT_EQ(p.scalingMode(), kit::MovieScalingMode::Fill);
    tap(*option.buttonWithTag(VerSelectCollectionView::kScaleFillAspectTag));
    EXPECT_EQ(p.scalingMode(), kit::MovieScalingMode::AspectFill);
    tap(option.collectionBtn());
    // Compares the whole list, so it also shows that going to full screen and changing the scaling
    // reported nothing to the owner.
    EXPECT_EQ(panelDelegate.calls, QStringList{"favourite 1 1011"});

    // Sleep choice and continuous play keep the record they report.
    auto other = series(1);
    // The panel gets a different record from the one the view holds, so the equality after the tap
    // can come only from the panel's report.
    option.setModel(other);
    tap(*option.buttonWithTag(VerSelectCollectionView::kContinueOnTag));
    EXPECT_EQ(v.model(), other);
    // A new record once more, as the view already holds the previous one and would pass the check
    // without a report.
    option.setModel(series(1));
    tap(*option.buttonWithTag(VerSelectCollectionView::kEndOfEpisodeTag));
    EXPECT_EQ(v.model(), option.model());
    EXPECT_EQ(VazAvaVud::defaultObj().timeOption(), 1);

    tap(v.playSpeedBtn());
    // One choice has to reach three places: the toast, the player's rate and the record's
    // playBackRate, each with 1.5.
    tap(*v.verSpeedView()->buttonWithTag(8003));
    EXPECT_EQ(toastText(), "1.50倍速播放");
    EXPECT_FLOAT_EQ(p.playbackRate(), 1.5f);
    EXPECT_EQ(v.model()->playBackRate, 1.5);
}

TEST_F(PanelsTest, AlertExitLeavesFullScreenStopsTheTimerAndLeaves) {
    kit::FakeMoviePlayer& p = playing();
    VazAvaVud& app = VazAvaVud::defaultObj();
    goFull();
    app.setTimeOption(3);
    // Starts a real countdown of 1800 s, so that the 0 read after the exit shows that the exit
    // stopped it.
    app.startClosePlayTimerWithTime(1800);
    // Called directly instead of letting the time run out, so the timer is still counting when the
    // alert appears.
    view->closePlayTimeEnd();
    ASSERT_TRUE(view->timeAlertView()->isShow());
    view->timeAlertView()->exitBtnClick();
    EXPECT_FALSE(view->fullScreen());
    EXPECT_EQ(app.hasClosePlayerTime(), 0);
    EXPECT_FALSE(view->timeAlertView()->isShow());
    EXPECT_TRUE(view->isBack());
    EXPECT_EQ(p.shutdownCount, 1);
    EXPECT_EQ(panelDelegate.calls, QStringList{"left"});
}

TEST_F(PanelsTest, AlertContinueResumesUnlessEndOfEpisodeWasChosen) {
    // Each round has its own view and choice. After continuing, 0 and 2 play again, while 1, the
    // end of the episode, stays paused.
    for (std::int64_t option : {0, 1, 2}) {
        SCOPED_TRACE(option);
        // Without this, playing() would find the previous round's player and not wait for the new
        // one.
        players.clear();
        kit::FakeMoviePlayer& p = playing();
        VazAvaVud& app = VazAvaVud::defaultObj();
        app.setTimeOption(option);
        app.startClosePlayTimerWithTime(1800);
        view->closePlayTimeEnd();
        ASSERT_EQ(p.playbackState(), kit::MoviePlaybackState::Paused);
        view->timeAlertView()->continueBtnClick();
        EXPECT_EQ(app.hasClosePlayerTime(), 0);
        EXPECT_FALSE(view->timeAlertView()->isShow());
        EXPECT_EQ(p.playbackState() == kit::MoviePlaybackState::Playing, option != 1);
        EXPECT_TRUE(panelDelegate.calls.isEmpty());
    }
}

TEST_F(PanelsTest, TheSleepExitOfADownloadedCopyLeavesThePlayer) {
    makeView();
    view->setDelegate(&panelDelegate);
    // A local copy is given by its URL alone and its player exists when the call returns, so
    // nothing is waited for before last().
    view->loadPlayer(QStringLiteral("http://127.0.0.1:8765/t/movie.m3u8"));
    kit::FakeMoviePlayer& p = last();
    p.setDuration(60);
    p.becomeReady();
    advance(100); // a downloaded copy plays in full screen
    ASSERT_TRUE(view->fullScreen());
    view->closePlayTimeEnd();
    view->timeAlertView()->exitBtnClick();
    EXPECT_FALSE(view->fullScreen());
    // The flag sits on the shared object and would outlive the player, so leaving has to clear it.
    EXPECT_FALSE(VazAvaVud::defaultObj().onlyRight());
    EXPECT_TRUE(view->isBack());
    EXPECT_EQ(p.shutdownCount, 1);
    EXPECT_EQ(panelDelegate.calls, QStringList{"left"});
}

TEST_F(PanelsTest, AnEpisodeChosenInFullScreenGoesThroughItsStepsInOrder) {
    // Also kept on the shared object, so the end of the test sets it back.
    VazAvaVud::defaultObj().setMediaIslinking(true);
    kit::FakeMoviePlayer& first = playing(3);
    // The index counts from 0 and variantUrl() from 1: index 2 is 第3集 and loads variantUrl(3).
    view->verSelectMediaListPlayColModel(view->model()->play_urls[2], 2);
    // The owner hears of it after the engine was released and before the episode changes.
    EXPECT_EQ(panelDelegate.calls,
              (QStringList{"title 第3集 2", "engine released 1, episode still 第1集"}));
    EXPECT_EQ(first.shutdownCount, 1);
    EXPECT_EQ(view->mediaName(), "锦绣山河");
    EXPECT_EQ(view->mediaIndexTitle(), "第3集");
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(last().url(), variantUrl(3));
    EXPECT_TRUE(last().seeks.empty()); // from the start
    VazAvaVud::defaultObj().setMediaIslinking(false);
}

TEST_F(PanelsTest, Screenshots) {
    playing();
    goFull();
    // The layout must be settled before the bare picture is taken, since the later pictures are
    // compared with it area by area.
    window->view()->layoutIfNeeded();
    // Each panel's light texts and icons are drawn over the dark player where it stands.
    const QImage bare = window->renderImage(2);
    // Counts light pixels in the panel's area with and without the panel. The margin of 300 keeps
    // light parts of the player itself from passing as a panel.
    auto drawnOver = [&bare](const QImage& image, kit::ui::View& panel) {
        const QRect area = pixels::frameOf(panel, image);
        return pixels::lightIn(image, area, 150) > pixels::lightIn(bare, area, 150) + 300;
    };
    VazAvaVud& app = VazAvaVud::defaultObj();
    tap(view->playMoreBtn());
    tap(*view->verPlayOptionView()->buttonWithTag(VerSelectCollectionView::kSixtyMinutesTag));
    tap(view->playMoreBtn()); // opened again while it counts
    advance(0);
    advance(1000);
    // 59:58 is 3598 of the 3600 seconds, so the button shows the running count instead of its
    // fixed title.
    EXPECT_EQ(view->verPlayOptionView()->buttonWithTag(8012)->title(), "59:58");
    QImage image = screenshot("option_panel_60min_counting");
    EXPECT_TRUE(drawnOver(image, *view->verPlayOptionView()));
    // The counting choice in the selection colour.
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(*view->verPlayOptionView()->buttonWithTag(8012), image),
                               QColor(0xff, 0xad, 0x43), 40),
              30);
    // Each panel is closed before the next opens, so that a picture holds one panel. The countdown
    // is stopped for the same reason.
    view->verPlayOptionView()->dissmissFromSubview();
    app.stopClosePlayTimer();

    tap(view->playSpeedBtn());
    image = screenshot("speed_panel");
    // The speeds listed, the current one in the selection colour.
    {
        const QRect area = pixels::frameOf(*view->verSpeedView(), image);
        const QColor selection(0xff, 0xad, 0x43);
        // The player may show this colour without any panel, so the bare picture's count is taken
        // off first.
        EXPECT_GT(pixels::colourIn(image, area, selection, 40),
                  pixels::colourIn(bare, area, selection, 40) + 100);
        EXPECT_GT(pixels::differIn(bare, image, area), 2000);
    }
    view->verSpeedView()->dissmissFromSubview();

    tap(view->playShareBtn());
    image = screenshot("share_panel");
    EXPECT_TRUE(drawnOver(image, *view->verPlayShareView()));
    view->verPlayShareView()->dissmissFromSubview();

    view->closePlayTimeEnd();
    advance(3000);
    EXPECT_EQ(view->timeAlertView()->exitBtn().currentTitle(), "退出播放(12s)");
    image = screenshot("sleep_alert_12s");
    MediaPlayerTimeAlertView& alert = *view->timeAlertView();
    EXPECT_TRUE(drawnOver(image, alert.subView()));
    // The alert's title is dark on a light ground, unlike the panels' texts, so dark pixels are
    // counted here.
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(alert.showTitleLabel(), image)), 50);
    for (kit::ui::Button* b : {&alert.exitBtn(), &alert.continueBtn()})
        EXPECT_GT(pixels::inkIn(image, pixels::frameOf(*b, image), pixels::centreOf(alert.subView(), image)), 50);
    view->timeAlertView()->continueBtnClick();
}

} // namespace
} // namespace playertest
