// The player view's casting side over the scripted sender: the overlay's texts for each report
// (whoever holds the glue), the volume buttons at their limits, the cast entries (members only
// in full screen, the embedded one to the owner), the device panel and its connection, the
// overlay drag, stop, back, and the messages the overlay sends its owner.
#include "CastFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/TableView.h"
#include "player/LinkOverlayWriter.h"
#include "player/VerLinkOptionView.h"
#include "player/VerSelectCollectionView.h"
#include "player/VerticalProgressView.h"

namespace playertest {
namespace {

// Each callback adds one entry to the base recorder's list, so the order of calls can be compared.
// The base adds entries of its own, such as "left", which is why several tests filter the list or
// look at its end.
class LinkDelegate : public RecordingDelegate {
public:
    void mediaPlayerViewLbLinkBtnClick() override { calls << "cast"; }
    void mediaPlayerViewLinkVolumeChanged(std::uint64_t v) override {
        calls << QStringLiteral("volume %1").arg(v);
    }
    void mediaPlayerViewLinkPlayTimeChanged(double f) override {
        calls << QStringLiteral("seek %1").arg(f);
    }
    void mediaPlayerViewLinkStopPlay() override { calls << "stop"; }
    void mediaPlayerViewChangePlay() override { calls << "change"; }
    void mediaPlayerViewLinkBackBtnClick() override { calls << "linkBack"; }
    void mediaPlayerViewLinkPlayBtnClick(kit::ui::Button*) override { calls << "linkPlay"; }
    // The button's selected state is written as 0 or 1, so "full 0" means full screen was left.
    // The second argument is not recorded.
    void mediaPlayerViewFullBtnClick(kit::ui::Button* b, bool) override {
        calls << QStringLiteral("full %1").arg(b->isSelected());
    }
};

class PlayerCastingTest : public CastTest {
protected:
    // The recorder becomes the delegate before the episode loads, so messages sent during loading
    // reach it too. The view is returned once its player exists.
    MediaPlayerView& castingView() {
        MediaPlayerView& v = makeView();
        v.setDelegate(&link);
        loadEpisode(series(3));
        EXPECT_TRUE(waitForPlayers(1));
        return v;
    }
    void setMember(bool member) { model::UserModel::current()->setIsVip(member); }
    LinkDelegate link;
};

TEST_F(PlayerCastingTest, TheOverlayShowsEachStatusErrorAndProgressWhoeverHoldsTheGlue) {
    MediaPlayerView& v = castingView();
    v.linkManager(); // the view holds the glue: the overlay still follows the receiver
    connectTo();
    struct Case {
        unsigned status;
        const char* text;
        bool selected;
    } cases[] = {{1, "电视缓冲中", false},
                 {2, "投屏播放中", true},
                 {3, "投屏暂停", false},
                 {4, "投屏停止", false},
                 {5, "电视播放结束", false},
                 {7, "投屏时发生错误，请重试", false},
                 {0, "投屏时发生错误，请重试", false}};
    // Only status 2 marks the play button, and status 3 right after it shows that the mark is
    // cleared again. Statuses 7 and 0 share the error text, while a reported error has a text of
    // its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sender->player->reportStatus(c.status);
        EXPECT_EQ(v.linkPlayStatusLabel().text(), c.text);
        EXPECT_EQ(v.linkPlayBtn().isSelected(), c.selected);
    }
    sender->player->reportError("x");
    EXPECT_EQ(v.linkPlayStatusLabel().text(), "投屏发送错误");

    // The slider holds the played fraction: 30 of 120 seconds gives 0.25.
    sender->player->reportProgress(30, 120);
    EXPECT_EQ(v.curPlayTimeLabel().text(), "00:30");
    EXPECT_EQ(v.totalPlayTimeLabel().text(), "02:00");
    EXPECT_DOUBLE_EQ(v.linkSlider().value(), 0.25);
    sender->player->reportProgress(7, 0); // no duration yet: the slider stays finite, at 0
    EXPECT_EQ(v.curPlayTimeLabel().text(), "00:07");
    EXPECT_EQ(v.totalPlayTimeLabel().text(), "00:00");
    EXPECT_DOUBLE_EQ(v.linkSlider().value(), 0);
}

// From 1 a step down would give -4 and is held at 0; from 98 a step up would give 103 and is held
// at 100. The value is unsigned, so the lower limit must be applied before subtracting or it would
// wrap to a huge number. The second press at either end still sends the limit. setLbVolume itself
// sends nothing, as the list has just four entries.
TEST_F(PlayerCastingTest, VolumeButtonsStepByFiveAndSendTheLimitAgainAtTheEnds) {
    MediaPlayerView& v = castingView();
    EXPECT_EQ(v.lbVolume(), 1u);
    v.lowerVolumeBtnClick();
    v.lowerVolumeBtnClick();
    v.setLbVolume(98);
    v.heightVolumeBtnClick();
    v.heightVolumeBtnClick();
    EXPECT_EQ(link.calls, QStringList({"volume 0", "volume 0", "volume 100", "volume 100"}));
}

TEST_F(PlayerCastingTest, TheEmbeddedCastButtonGoesToTheOwnerAndFullScreenIsForMembersOnly) {
    MediaPlayerView& v = castingView();
    // Without this layout pass the button has no settled frame to take the centre from.
    window->view()->layoutIfNeeded();
    const QPointF at = v.linkBtn().convertPointTo(v.linkBtn().bounds().center(), nullptr);
    window->tap(at);
    EXPECT_EQ(link.calls.filter("cast"), QStringList{"cast"});
    v.verOptionLinkBtnClick(); // not in full screen: nothing
    // No browser object means that no search for receivers was started.
    EXPECT_EQ(sender->browser, nullptr);

    v.setFullScreen(true);
    setMember(false);
    v.verOptionLinkBtnClick();
    EXPECT_EQ(toastText(), "此功能仅对特权会员用户开放");
    EXPECT_EQ(sender->browser, nullptr);
    // The question is put through hasVerLinkView(), so the check itself does not call the accessor
    // for the panel.
    EXPECT_FALSE(v.hasVerLinkView());

    setMember(true);
    // Another episode plays by now: the connection must cast that one.
    v.setCollectionModel(v.model()->play_urls[1]);
    v.mediaPlayerLoadUrl(v.model()->play_urls[1]->url, 0, 0);
    // Through the option panel's cast button, which the panel leaves to the view to close.
    v.playMoreBtnClick();
    VerSelectCollectionView& options = *v.verPlayOptionView();
    ASSERT_EQ(options.superview(), &v);
    options.linkBtnClick(options.linkBtn());
    EXPECT_EQ(options.superview(), nullptr);
    ASSERT_TRUE(sender->browser);
    EXPECT_EQ(sender->browser->startCount, 1);
    EXPECT_TRUE(v.verLinkView().isShow());
    EXPECT_EQ(v.verLinkView().superview(), &v);
    // The view has several base classes, so it is converted to the one the glue stores before the
    // two pointers are compared.
    EXPECT_EQ(glue().delegate(), static_cast<LBLinkManagerDelegate*>(&v));
    // Index 1 in play_urls is episode 2, so the address follows the episode now playing and not
    // the one loaded first.
    EXPECT_EQ(glue().playerUrl(), episodeUrl(2));
}

// In the embedded player the request goes to the owner and no panel is made. In full screen the
// view shows the panel and starts the search itself, and the owner hears nothing more, so the
// count stays at 1. Unlike the cast button, this path leaves isShow() false.
TEST_F(PlayerCastingTest, ChangeDeviceInFullScreenShowsThePanelWithoutMarkingIt) {
    MediaPlayerView& v = castingView();
    v.changeServerBtnClick();
    EXPECT_EQ(link.calls.filter("change"), QStringList{"change"});
    EXPECT_FALSE(v.hasVerLinkView());
    v.setFullScreen(true);
    v.changeServerBtnClick();
    EXPECT_EQ(v.verLinkView().superview(), &v);
    EXPECT_FALSE(v.verLinkView().isShow());
    EXPECT_EQ(sender->browser->startCount, 1);
    EXPECT_EQ(link.calls.filter("change").size(), 1);
}

TEST_F(PlayerCastingTest, APanelRowConnectsAndThePanelGoesThenTheConnectionShowsTheOverlay) {
    MediaPlayerView& v = castingView();
    v.setFrame(QRectF(0, 0, 375, 812)); // the panel takes the screen, as in full screen
    v.setFullScreen(true);
    v.verOptionLinkBtnClick();
    sender->browser->reportFound({receiver("客厅电视"), receiver("卧室电视")});
    VerLinkOptionView& panel = v.verLinkView();
    ASSERT_EQ(panel.tableView().numberOfRowsInSection(0), 2);
    // The rows exist only after the receivers are reported, so the layout comes after that and
    // before the row's rectangle is read. Row 1 is the second receiver.
    window->view()->layoutIfNeeded();
    const QRectF row = panel.tableView().rectForRowAtIndexPath({0, 1});
    window->tap(panel.tableView().convertPointTo(row.center(), nullptr));
    EXPECT_TRUE(kit::ui::ProgressHud::isVisible());
    EXPECT_EQ(sender->connection->receiver()->displayName(), "卧室电视");
    EXPECT_EQ(sender->connection->connectCount, 1);
    // The panel goes exactly 100 ms after the tap; the connection has not been reported yet at
    // that point.
    advance(99);
    EXPECT_EQ(panel.superview(), &v);
    advance(1);
    EXPECT_EQ(panel.superview(), nullptr); // gone whether or not the connection is made

    // The panel is put back by hand because the tap has already removed it; this makes the
    // connection's own removal, 1000 ms after the report, visible. The play button is selected for
    // the same reason, so that its clearing can be seen.
    v.addSubview(panel.sharedFromThis());
    v.playBtn().setSelected(true);
    sender->connection->reportConnected();
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
    EXPECT_FALSE(v.playBtn().isSelected());
    EXPECT_TRUE(VazAvaVud::defaultObj().mediaIslinking());
    EXPECT_FALSE(v.lblinkSubView().isHidden());
    EXPECT_EQ(v.linServerTitleLabel().text(), "卧室电视");
    advance(999);
    EXPECT_EQ(panel.superview(), &v);
    advance(1);
    EXPECT_EQ(panel.superview(), nullptr);
}

// One step changes the volume by 0.01 whatever the length of the drag: down by 30 from 0.5 gives
// 0.49. The touch must be right of the middle, and 187.5, half of 375, does not count. The
// vertical part has to outweigh the sideways part, yet 20 sideways is refused even against 60
// down. Without a duration nothing changes.
TEST_F(PlayerCastingTest, TheOverlayDragStepsTheVolumeOnlyAsItsRulesSay) {
    MediaPlayerView& v = castingView();
    struct Case {
        const char* name;
        QPointF translation;
        double x;
        double duration;
        double expected;
    } cases[] = {
        {"down on the right half", {5, 30}, 300, 100, 0.49},
        {"up on the right half", {-5, -30}, 300, 100, 0.51},
        {"on the left half", {0, 30}, 150, 100, 0.5},
        {"exactly at the middle", {0, 30}, 187.5, 100, 0.5},
        {"mostly sideways", {15, 10}, 300, 100, 0.5},
        {"too far sideways", {20, 60}, 300, 100, 0.5},
        {"no duration yet", {0, 30}, 300, 0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        last().setDuration(c.duration);
        v.setCurVolume(0.5);
        v.linkPanStep(c.translation, QPointF(c.x, 50));
        EXPECT_NEAR(v.curVolume(), c.expected, 1e-9);
    }
    last().setDuration(100);
    // A full step would give -0.005, so the volume stops at 0.
    v.setCurVolume(0.005);
    v.linkPanStep({0, 30}, {300, 50});
    EXPECT_DOUBLE_EQ(v.curVolume(), 0);
    // The drag changes the view's own volume and sends the owner no message, unlike the volume
    // buttons.
    EXPECT_TRUE(link.calls.filter("volume").isEmpty());
}

TEST_F(PlayerCastingTest, StopBackSliderAndPlayButtonReportToTheOwner) {
    MediaPlayerView& v = castingView();
    // The success callback is called directly, so the overlay is up without any receiver.
    v.lblinkServerConnectionSuccess();
    v.linkSlider().setValue(0.4);
    // The slider's position is reported as a fraction of the whole, here 0.4, not in seconds.
    v.linSliderValueChanged();
    v.linkPlayBtnClick(&v.linkPlayBtn());
    v.stopLinkPlayBtnClick();
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
    EXPECT_TRUE(v.lblinkSubView().isHidden());
    // Just the last three entries are compared, so whatever was recorded before them does not
    // matter.
    EXPECT_EQ(link.calls.mid(link.calls.size() - 3), QStringList({"seek 0.4", "linkPlay", "stop"}));

    // Back in full screen only leaves full screen; in portrait it leaves, then tells the owner.
    v.fullScreenMediaPlayerIsClickFull(true, &v.fullBtn());
    // Entering full screen may have been recorded too, so the list is emptied to leave the back
    // button's own messages.
    link.calls.clear();
    v.linkBackBtnClick();
    EXPECT_EQ(link.calls, QStringList{"full 0"});
    EXPECT_FALSE(v.fullScreen());
    link.calls.clear();
    v.linkBackBtnClick();
    EXPECT_EQ(link.calls, QStringList({"left", "linkBack"}));
    EXPECT_TRUE(v.isBack());
}

TEST_F(PlayerCastingTest, TheCastingVolumeBarIsMadeOnFirstUseAndNeverShown) {
    MediaPlayerView& v = castingView();
    // This must be asked before the accessor below, which makes the bar. The second call has to
    // return the same object, so there is one bar per view.
    EXPECT_FALSE(v.hasLinkVolumeProgressView());
    VerticalProgressView& bar = v.linkVolumeProgressView();
    EXPECT_EQ(&v.linkVolumeProgressView(), &bar);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(bar.superview(), nullptr);
}

} // namespace
} // namespace playertest
