// The player view's control layer on the scripted player and the virtual clock: the full-screen
// switch and its delayed controls, the device's turns, back, ±15 s, the slider's three ends, the
// play buttons with a pending pre-roll, the lock, the taps and the auto-hide, the episode
// picker's buttons; with screenshots of both layouts.
#include "PlayerFixture.h"

#include "app/OrientationControl.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "player/VerCollectionOptionView.h"
#include "player/VerticalProgressView.h"
#include "util/Tools.h"

namespace playertest {
namespace {

// Turns the owner notifications overridden here into short strings in the inherited `calls`, so a
// test can compare content, order and count in one list. Entries such as "left" or "title …" are
// not written here; they come from the base delegate.
class FullDelegate : public RecordingDelegate {
public:
    // The on/off word is read from the button at the moment of the call, so "on" also proves that
    // the button was selected before the owner was told. A null sender reads as "off". The second
    // word separates a press of the button ("click") from other causes such as a device turn or
    // back ("other").
    void mediaPlayerViewFullBtnClick(kit::ui::Button* sender, bool isClick) override {
        calls << QStringLiteral("full %1 %2")
                     .arg(sender && sender->isSelected() ? "on" : "off")
                     .arg(isClick ? "click" : "other");
    }
    // Unlike the full-screen callback, this one needs a non-null sender.
    void mediaPlayerViewLockScreenbtnClick(kit::ui::Button* sender) override {
        calls << QStringLiteral("lock %1").arg(sender->isSelected() ? "on" : "off");
    }
    void mediaPlayerViewPlayBtnClick(kit::ui::Button*) override { calls << "play"; }
    void sendPlayConutine() override { calls << "continue"; }
    void mediaPlayPaused() override { calls << "paused"; }
};

class ControlsTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // The orientation is set through a static call and outlives a test, so each test has to
        // start upright whatever the one before it did.
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    }
    void TearDown() override {
        // Runs even when an ASSERT has ended the test early, so a sideways or dimmed screen does
        // not leak into the next test.
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
        kit::ui::Screen::setBrightness(1);
        PlayerTest::TearDown();
    }
    // Brings a fresh view to the point where its scripted player is ready, and returns that
    // player. Calling it again in one test needs `players` cleared first, otherwise the wait below
    // is already met by the earlier player.
    kit::FakeMoviePlayer& playing(double duration = 3600, int episodes = 3) {
        makeView();
        view->setDelegate(&full);
        loadEpisode(series(episodes));
        // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(waitForPlayers(1));
        kit::FakeMoviePlayer& p = last();
        p.setDuration(duration);
        p.becomeReady();
        // Drops what loading reported, so tests compare only the notifications they cause
        // themselves.
        full.calls.clear();
        return p;
    }
    // The controls that come one second after entering full screen. The pointers lead into the
    // current view and must not be kept across a new makeView().
    std::vector<kit::ui::View*> fullOnly() const {
        return {&view->playShareBtn(),        &view->playLinkBtn(),   &view->playMoreBtn(),
                &view->centerRightSubview(),  &view->playSpeedBtn(),  &view->playCenterView(),
                &view->selectCollectionBtn(), &view->lockScreenBtn(), &view->nextMediaBtn()};
    }
    FullDelegate full;
};

TEST_F(ControlsTest, FullScreenShowsItsControlsOneSecondLaterOnlyIfStillFull) {
    playing();
    MediaPlayerView& v = *view;
    v.fullBtnClick(&v.fullBtn());
    EXPECT_TRUE(v.fullScreen());
    EXPECT_TRUE(v.fullBtn().isSelected());
    // Comparing the whole list also checks that the owner is told exactly once.
    EXPECT_EQ(full.calls, QStringList{"full on click"});
    EXPECT_FALSE(v.mediaNameTitleLabel().isHidden());
    EXPECT_TRUE(v.fullBtn().isHidden());
    EXPECT_TRUE(v.controlViewBgImageView().isHidden());
    // These constants change at once, without waiting for the delayed controls; back in the
    // embedded layout the first one is 53.
    EXPECT_EQ(v.layoutConst().totalTimeLabelRightSpaceConst, 113);
    EXPECT_EQ(v.layoutConst().fullloadingImageWidthConst, 140);
    // 999 ms and then 1 ms pin the delay to exactly 1000 ms: still hidden just before, visible on
    // the mark.
    advance(999);
    for (auto* c : fullOnly())
        EXPECT_TRUE(c->isHidden());
    advance(1);
    for (auto* c : fullOnly())
        EXPECT_FALSE(c->isHidden());
    // The loading width changes a second time, from 140 to 218, together with the delayed
    // controls.
    EXPECT_EQ(v.layoutConst().fullloadingImageWidthConst, 218);
    EXPECT_EQ(v.layoutConst().lastProgressSubviewWidthConst, 303);

    // In and out within the second: the full-screen controls stay hidden.
    v.leftBack(&v.leftBtnClick());
    EXPECT_FALSE(v.fullScreen());
    EXPECT_EQ(full.calls.last(), "full off other");
    EXPECT_FALSE(v.isBack()) << "back in full screen only leaves full screen";
    v.fullBtnClick(&v.fullBtn());
    // Leaving at 500 ms and then waiting 1000 ms passes the moment at which the pending step would
    // have shown the controls, so it has to notice that full screen is over.
    advance(500);
    v.leftBack(&v.leftBtnClick());
    advance(1000);
    for (auto* c : fullOnly())
        EXPECT_TRUE(c->isHidden());
    EXPECT_FALSE(v.controlViewBgImageView().isHidden());
    EXPECT_EQ(v.layoutConst().totalTimeLabelRightSpaceConst, 53);
    // A second back, embedded, leaves the screen.
    v.leftBack(&v.leftBtnClick());
    // With full screen already left, the same back button now reports "left" to the owner instead
    // of "full off other".
    EXPECT_TRUE(v.isBack());
    EXPECT_EQ(full.calls.last(), "left");
}

TEST_F(ControlsTest, FirstUseTipOnlyWhenDueWithoutPreRollOnline) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    // The tip needs both conditions: a first use, and no pre-roll on screen.
    struct Case {
        const char* name;
        bool firstUse, preRoll, shown;
    } cases[] = {{"first use", true, false, true},
                 {"not first use", false, false, false},
                 {"pre-roll showing", true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // playing() waits for one player, so the last case's player must not be counted.
        players.clear();
        kit::FakeMoviePlayer& p = playing();
        app.setIsFirstUseApp(c.firstUse);
        app.setFullAdShowing(c.preRoll);
        view->fullBtnClick(&view->fullBtn());
        EXPECT_EQ(!view->firstTipView().isHidden(), c.shown);
        // Showing the tip pauses the video; without the tip it plays on.
        EXPECT_EQ(p.isPlaying(), !c.shown);
        // The first-use mark is used up only by showing the tip. With the pre-roll up it is true
        // && !false, so it stays true and the tip remains due for a later visit to full screen.
        EXPECT_EQ(app.isFirstUseApp(), c.firstUse && !c.shown);
        // The flag lives in the shared app object, so it is cleared before the next case loads its
        // player.
        app.setFullAdShowing(false);
    }
    // Closing it continues.
    view->firstTipCloseBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(last().isPlaying());
}

TEST_F(ControlsTest, OfflineFullScreenHidesNextMoreEpisodesAndCast) {
    makeView();
    view->setDelegate(&full);
    view->loadPlayer(QStringLiteral("http://127.0.0.1:8765/a/index.m3u8"));
    ASSERT_TRUE(view->isLocal());
    advance(100); // offline playback enters full screen by itself
    EXPECT_TRUE(view->fullScreen());
    // Lets the delayed full-screen step run, so the checks below see its result and not the state
    // before it.
    advance(1000);
    for (auto* c : {&view->nextMediaBtn(), &view->playMoreBtn(), &view->selectCollectionBtn(),
                    &view->playLinkBtn()})
        EXPECT_TRUE(c->isHidden());
    // The speed button proves that the delayed step ran, so the four above are hidden by choice
    // and not because it is too early.
    EXPECT_FALSE(view->playSpeedBtn().isHidden());
    // With the next and episode buttons gone, the total time sits closer to the edge: 59 here
    // against 113 online.
    EXPECT_EQ(view->layoutConst().totalTimeLabelRightSpaceConst, 59);
    EXPECT_EQ(view->layoutConst().selectBtnSpaceFullBtnConst, -76);
    // Turning upright does not leave full screen offline.
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeRight);
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    EXPECT_TRUE(view->fullScreen());
}

TEST_F(ControlsTest, DeviceTurns) {
    playing();
    MediaPlayerView& v = *view;
    using O = OrientationControl::DeviceOrientation;
    // Upright while embedded: nothing.
    OrientationControl::setDeviceOrientation(O::FaceUp);
    OrientationControl::setDeviceOrientation(O::Portrait);
    EXPECT_TRUE(full.calls.isEmpty());
    // Another screen on top: nothing.
    router->topScreen = "SearchViewController";
    OrientationControl::setDeviceOrientation(O::LandscapeLeft);
    EXPECT_FALSE(v.fullScreen());
    // The play screen has to be on top again before the next turns, or they would be ignored as
    // well. The Portrait after it resets the device so that LandscapeLeft is a new turn.
    router->topScreen = "MediaPlaySubViewController";
    OrientationControl::setDeviceOrientation(O::Portrait);
    // Left enters full screen; right lays it out again and tells the owner again.
    OrientationControl::setDeviceOrientation(O::LandscapeLeft);
    EXPECT_TRUE(v.fullScreen());
    EXPECT_EQ(v.curOrientation(), 3);
    OrientationControl::setDeviceOrientation(O::LandscapeRight);
    EXPECT_TRUE(v.fullScreen());
    EXPECT_EQ(v.curOrientation(), 4);
    // Both entries say "other" because a turn, not a press of the button, caused them.
    EXPECT_EQ(full.calls, (QStringList{"full on other", "full on other"}));
    // 0, 2, 5, 6 are ignored.
    for (int o : {0, 2, 5, 6}) {
        OrientationControl::setDeviceOrientation(o);
        EXPECT_TRUE(v.fullScreen()) << o;
    }
    // Staying in full screen is not enough: the owner must not have been told again either.
    EXPECT_EQ(full.calls.size(), 2);
    // Locked: upright does nothing; unlocked it leaves full screen.
    v.lockScreenBtnClick(&v.lockScreenBtn());
    OrientationControl::setDeviceOrientation(O::Portrait);
    EXPECT_TRUE(v.fullScreen());
    // The ignored Portrait still moved the device, so it is turned sideways again to make the
    // Portrait after unlocking a new turn.
    OrientationControl::setDeviceOrientation(O::LandscapeLeft);
    v.lockScreenBtnClick(&v.lockScreenBtn());
    OrientationControl::setDeviceOrientation(O::Portrait);
    EXPECT_FALSE(v.fullScreen());
    EXPECT_EQ(v.curOrientation(), 1);
}

TEST_F(ControlsTest, VcFullScreenMovesTheFullButtonToo) {
    playing();
    view->vcFullScreen(true);
    // Full screen entered by this call, without a press, must leave the button in the same state
    // as a press would.
    EXPECT_TRUE(view->fullBtn().isSelected());
    // Back now leaves full screen in one tap.
    view->leftBack(&view->leftBtnClick());
    EXPECT_FALSE(view->fullScreen());
    // The tap was spent on leaving full screen, so the view does not count as left.
    EXPECT_FALSE(view->isBack());
}

TEST_F(ControlsTest, FifteenSecondButtons) {
    // Back stops at zero: 10 - 15 = -5 becomes 0. Forward drops the fraction: 12.7 + 15 = 27.7
    // becomes 27. The target is not held to the end, so 27 is sought even in a 20 s video. With a
    // duration of 0 neither button seeks.
    struct Case {
        const char* name;
        double duration, at;
        bool back;
        std::vector<double> seeks;
    } cases[] = {{"back at 10 s", 3600, 10, true, {0}},
                 {"forward from 12.7 s", 3600, 12.7, false, {27}},
                 {"forward past the end", 20, 12.7, false, {27}},
                 {"no duration", 0, 12.7, false, {}},
                 {"no duration back", 0, 30, true, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players.clear();
        kit::FakeMoviePlayer& p = playing(c.duration);
        p.setDuration(c.duration);
        p.setTime(c.at);
        // Seeks made while loading are dropped, so the comparison below checks both the target and
        // that there was a single seek.
        p.seeks.clear();
        (c.back ? view->backForwardBtn() : view->fastForwardBtn())
            .sendActions(kit::ui::ControlEvent::TouchUpInside);
        EXPECT_EQ(p.seeks, c.seeks);
    }
}

TEST_F(ControlsTest, SliderSeeksOnlyWhenReleasedInside) {
    kit::FakeMoviePlayer& p = playing(200);
    p.seeks.clear();
    // A quarter of 200 s is 50 s. While dragging, that time shows in the label and the centre
    // preview, but the player is not moved yet.
    view->playSlider().setValue(0.25);
    view->playSlider().sendActions(kit::ui::ControlEvent::ValueChanged);
    EXPECT_FALSE(view->centerProgressSubview().isHidden());
    EXPECT_EQ(view->curTimeLabel().text(), Tools::timeformatFromSeconds(50));
    view->playSlider().sendActions(kit::ui::ControlEvent::TouchUpOutside);
    EXPECT_TRUE(p.seeks.empty());
    EXPECT_TRUE(view->centerProgressSubview().isHidden());
    // No new value is set between the two releases, so the same 50 s that was dropped outside is
    // now sought.
    view->playSlider().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_EQ(p.seeks, std::vector<double>{50});
}

TEST_F(ControlsTest, PlayButtonsWithAPendingPreRollOnlyChangeTheirLook) {
    kit::FakeMoviePlayer& p = playing();
    // Paused first, so that a wrongly started playback would show.
    view->pasueMedia();
    view->model()->isHavePlayingAd = true;
    view->centerPlayBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    // Both buttons take on the playing look although the player stays paused and the owner hears
    // nothing.
    EXPECT_TRUE(view->centerPlayBtn().isSelected());
    EXPECT_TRUE(view->playBtn().isSelected());
    EXPECT_FALSE(p.isPlaying());
    EXPECT_TRUE(full.calls.isEmpty());
    // The double tap does nothing either.
    view->pasueMedia();
    view->doubleTapAction();
    EXPECT_FALSE(p.isPlaying());
    view->model()->isHavePlayingAd = false;
    view->doubleTapAction();
    EXPECT_TRUE(p.isPlaying());
    view->doubleTapAction();
    EXPECT_FALSE(p.isPlaying());
    // Both entries come from the last two double taps. The pauses made directly through the view
    // add none.
    EXPECT_EQ(full.calls, (QStringList{"continue", "paused"}));
}

TEST_F(ControlsTest, LockTogglesBarsDoubleTapAndTellsTheOwner) {
    playing();
    MediaPlayerView& v = *view;
    v.fullBtnClick(&v.fullBtn());
    window->setLandscape(true);
    // The window is turned first, because the frame is taken from the screen's bounds.
    v.setFrame(QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
    // The full-screen controls must be visible before locking, or finding them hidden afterwards
    // would prove nothing.
    advance(1000);
    full.calls.clear();
    v.lockScreenBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(v.isLockScreen());
    EXPECT_TRUE(v.playTopView().isHidden());
    EXPECT_TRUE(v.playBottomView().isHidden());
    EXPECT_TRUE(v.centerRightSubview().isHidden());
    EXPECT_TRUE(v.playCenterView().isHidden());
    EXPECT_FALSE(v.doubleTap().isEnabled());
    EXPECT_TRUE(v.oneceTap().isEnabled()) << "a tap still shows the lock button";
    const QImage locked = screenshot("locked_375x812");
    const QRect lock = pixels::frameOf(v.lockScreenBtn(), locked);
    // More than a twentieth of the button's area must be light, which tells a drawn icon from an
    // empty frame.
    EXPECT_GT(pixels::lightIn(locked, lock, 180), lock.width() * lock.height() / 20)
        << "the lock button is drawn";
    // Equal counts for the whole picture and for the button's frame mean that no light pixel lies
    // outside the button.
    EXPECT_EQ(pixels::lightIn(locked, locked.rect(), 180), pixels::lightIn(locked, lock, 180))
        << "something besides the lock button is drawn over the locked video";
    window->setLandscape(false);
    v.lockScreenBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
    EXPECT_FALSE(v.isLockScreen());
    EXPECT_FALSE(v.playTopView().isHidden());
    EXPECT_FALSE(v.playCenterView().isHidden());
    EXPECT_TRUE(v.doubleTap().isEnabled());
    EXPECT_EQ(full.calls, (QStringList{"lock on", "lock off"}));
    // This switch turns off both gestures, while the lock leaves the single tap working.
    v.setEnableTapGesture(false);
    EXPECT_FALSE(v.oneceTap().isEnabled());
    EXPECT_FALSE(v.doubleTap().isEnabled());
}

TEST_F(ControlsTest, TapsToggleTheControlsWhichHideFourSecondsAfterTheLastTap) {
    playing();
    MediaPlayerView& v = *view;
    // Lets an auto-hide started by loading run out, so it can't disturb the timing below.
    advance(5000);
    v.crollerView().setHidden(true);
    v.onceTapAction();
    EXPECT_FALSE(v.crollerView().isHidden());
    advance(3000);
    v.onceTapAction(); // hides
    v.onceTapAction(); // shows again, restarting the wait
    // 3999 ms after the last tap is 6999 ms after the first one, well past the first tap's own
    // four seconds. Still being visible shows that the wait was restarted.
    advance(3999);
    EXPECT_FALSE(v.crollerView().isHidden());
    // 40 steps of 16 ms make 640 ms: 1 ms to complete the wait, 500 ms for the fade, and some to
    // spare.
    for (int i = 0; i < 40; ++i) // the 0.5 s fade runs frame by frame
        advance(16);
    EXPECT_TRUE(v.crollerView().isHidden());
    // The replay view brings the controls back and keeps them (its way out is among them);
    // single taps under it are ignored.
    v.hiddenReplaySubView(false);
    EXPECT_FALSE(v.crollerView().isHidden());
    v.onceTapAction();
    // Longer than the four-second wait, so an auto-hide still running would have shown itself.
    advance(5000);
    EXPECT_FALSE(v.crollerView().isHidden());
}

TEST_F(ControlsTest, EpisodeButtonsDoNothingEmbeddedAndLeavingFullScreenRemovesThePicker) {
    playing();
    MediaPlayerView& v = *view;
    v.selectCollectionBtnClick();
    v.linkSelectionBtnClick();
    // The has-check comes first, so the picker's accessor is called only when there is a picker.
    EXPECT_FALSE(v.hasVerSeletColView() && v.verSeletColView()->superview());
    v.fullBtnClick(&v.fullBtn());
    v.selectCollectionBtnClick();
    ASSERT_TRUE(v.hasVerSeletColView());
    // Read again after full screen is left, so leaving may detach the picker but must not destroy
    // it.
    VerCollectionOptionView* picker = v.verSeletColView();
    EXPECT_EQ(picker->superview(), &v);
    EXPECT_TRUE(picker->isShow());
    // The view is the picker's delegate, so a choice made there comes back to the view's own
    // method, called directly below.
    EXPECT_EQ(picker->delegate(), &v);
    v.leftBack(&v.leftBtnClick());
    EXPECT_EQ(picker->superview(), nullptr);
    // Choosing an episode loads it and tells the owner.
    full.calls.clear();
    // The index counts from 0: 2 is the third episode, whose title and fixture address count from
    // 1.
    v.verSelectMediaListPlayColModel(v.model()->play_urls[2], 2);
    EXPECT_EQ(full.calls, QStringList{"title 第3集 2"});
    EXPECT_EQ(v.mediaIndexTitle(), "第3集");
    // Choosing an episode makes a second player instead of reusing the first.
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(last().url(), variantUrl(3));
}

// The bottom bar in both layouts: the position stands clear of the play button (embedded) or
// of the bar's edge (full screen), and the slider runs between the two times.
TEST_F(ControlsTest, BottomBarTimesStandClearOfTheButtonsAndTheSlider) {
    playing();
    MediaPlayerView& v = *view;
    // Checks the bar in one layout. Embedded, the position starts 9 to the right of the play
    // button; in full screen, where that button is hidden, it starts at a fixed 26.
    const auto check = [&](bool embedded) {
        // Marks the layout stale and runs it at once, so the frames read below are current.
        v.setNeedsLayout();
        v.layoutIfNeeded();
        const QRectF cur = v.curTimeLabel().frame();
        EXPECT_EQ(v.playBtn().isHidden(), !embedded);
        EXPECT_DOUBLE_EQ(cur.left(), embedded ? v.playBtn().frame().right() + 9 : 26);
        EXPECT_LE(cur.right(), v.playSlider().frame().left());
        EXPECT_LE(v.playSlider().frame().right(), v.totalTimeLabel().frame().left());
        // "00:00:00" fits its label.
        EXPECT_GE(cur.width(), v.curTimeLabel().sizeThatFits(QSizeF(1000, 100)).width());
    };
    {
        SCOPED_TRACE("embedded");
        check(true);
    }
    // Laid out while loading hides the play button: the position still keeps the button's place,
    // so the button coming back covers nothing.
    v.playBtn().setHidden(true);
    v.setNeedsLayout();
    v.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(v.curTimeLabel().frame().left(), v.playBtn().frame().right() + 9);
    v.playBtn().setHidden(false);
    v.fullBtnClick(&v.fullBtn());
    // Waits for the delayed full-screen controls, since they change the bar's spacing constants.
    advance(1000);
    {
        SCOPED_TRACE("full screen");
        check(false);
    }
}

TEST_F(ControlsTest, Screenshots) {
    for (const QSize size : {QSize(375, 812), QSize(375, 667)}) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // The screen size is set before the view is made, so each view is built for the size under
        // test.
        window->setScreenSize(size);
        players.clear();
        playing(3600);
        last().setTime(754);
        advance(500);
        // Shown by hand, so the picture does not depend on how far the auto-hide has got.
        view->crollerView().setHidden(false);
        view->playBtn().setHidden(false);
        SCOPED_TRACE(tag.toStdString());
        // Light controls over the dark picture: what a control shows is its light pixels.
        auto drawn = [](const QImage& image, kit::ui::View& v) {
            // Counts the light pixels inside the control's frame, converted to the picture's
            // coordinates.
            return pixels::lightIn(image, pixels::frameOf(v, image), 180);
        };
        const QImage embedded = screenshot("embedded_" + tag);
        for (kit::ui::View* v : std::vector<kit::ui::View*>{
                 &view->playBtn(), &view->fullBtn(), &view->curTimeLabel(),
                 &view->totalTimeLabel(), &view->topViewLeftBtn()})
            EXPECT_GT(drawn(embedded, *v), 10) << v->frame().x() << "," << v->frame().y();
        view->fullBtnClick(&view->fullBtn());
        window->setLandscape(true);
        view->setFrame(QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
        advance(1000);
        view->crollerView().setHidden(false);
        const QImage fullImage = screenshot("full_" + tag);
        // Full screen adds the title and the full-screen buttons.
        EXPECT_GT(drawn(fullImage, view->mediaNameTitleLabel()), 30);
        for (kit::ui::View* v : std::vector<kit::ui::View*>{
                 &view->playShareBtn(), &view->playMoreBtn(), &view->lockScreenBtn(),
                 &view->playSpeedBtn(), &view->selectCollectionBtn(), &view->nextMediaBtn()})
            EXPECT_GT(drawn(fullImage, *v), 10) << v->frame().x() << "," << v->frame().y();
        view->firstTipView().setHidden(false);
        const QImage tip = screenshot("first_tip_" + tag);
        // Compared with the plain full-screen picture, and only inside the tip's frame, so a
        // change elsewhere can't stand in for the tip.
        EXPECT_GT(pixels::differIn(fullImage, tip, pixels::frameOf(view->firstTipView(), tip)),
                  1000);
        // Put away again, so the replay picture differs from the plain one by the replay view
        // alone.
        view->firstTipView().setHidden(true);
        view->hiddenReplaySubView(false);
        const QImage replay = screenshot("replay_full_" + tag);
        EXPECT_GT(drawn(replay, view->centerReplayBtn()), 30);
        EXPECT_GT(pixels::differIn(fullImage, replay,
                                   pixels::frameOf(view->centerReplaySUbview(), replay)),
                  1000);
        view->hiddenReplaySubView(true);
        // Both pictures are kept, so the prompts can be compared with each other after the loop.
        QImage prompts[2];
        for (int type : {0, 1}) {
            view->setCellNetSubViewType(type);
            prompts[type] = screenshot(QStringLiteral("prompt%1_full_").arg(type) + tag);
            EXPECT_GT(drawn(prompts[type], view->cellnetTitleLabel()), 30) << type;
            // The button is not judged by lightness but by the pixels that differ from the colour
            // at the prompt's centre.
            EXPECT_GT(pixels::inkIn(prompts[type], pixels::frameOf(view->cellnetBtn(), prompts[type]),
                                    pixels::centreOf(view->cellNetSubview(), prompts[type])),
                      30)
                << type;
        }
        // The two prompts say different things.
        EXPECT_GT(pixels::differIn(prompts[0], prompts[1],
                                   pixels::frameOf(view->cellnetTitleLabel(), prompts[0])),
                  100);
        view->setCellNetSubViewType(2);
        kit::ui::Screen::setBrightness(0.3);
        const QImage dim = screenshot("brightness_0.3_" + tag);
        // The whole window dimmed: even the white controls are darker than half.
        EXPECT_GT(pixels::lightIn(fullImage, fullImage.rect(), 200), 1000);
        // White at 0.3 is about 255 × 0.3 = 77, well below the limit of 130.
        EXPECT_EQ(pixels::lightIn(dim, dim.rect(), 130), 0);
        // Brightness and window direction outlast the view, so both are restored before the next
        // size starts.
        kit::ui::Screen::setBrightness(1);
        window->setLandscape(false);
    }
}

} // namespace
} // namespace playertest
