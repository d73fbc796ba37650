// The play screen's casting over the scripted sender and the local backend: the member gate,
// the receiver list over the screen, the glue's reports written into the player's overlay, the
// list's help, the player's casting messages, and full screen closing the list. Screenshots of
// the list, the overlay (embedded and full screen) and the full-screen device panel.
#include "CastFixture.h"

#include "BackendServer.h"
#include "app/ScreenFactory.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "net/NetConfig.h"
#include "player/AlertListView.h"
#include "player/LinkHelperViewController.h"
#include "player/MediaPlaySubViewController.h"
#include "player/VerLinkOptionView.h"
#include "store/QRXDao.h"
#include "support/Pixels.h"
#include "util/UIColor.h"

#include <QJsonArray>

namespace playertest {
namespace {

// Each test runs against its own local backend, and `open()` puts the play screen on a two-level
// stack: the fixture's `root`, then the screen. From there a cast button starts the search,
// `sender->browser`, `sender->connection` and `sender->player` play the receiver's side by
// reporting events, and the assertions read the views back. The stack depths checked in the tests
// count from those two controllers.
class ScreenCastingTest : public CastTest {
protected:
    void SetUp() override {
        CastTest::SetUp();
        backend = std::make_unique<backend::BackendServer>();
        // A fatal failure here ends `SetUp` and skips the test body, but `TearDown` still runs.
        // The start has to come before the two `baseUrl()` reads below, which hand the running
        // server's address to the app.
        ASSERT_GT(backend->start(0), 0);
        backend->replaceData("/App/Index/getPlayAdInfo",
                             QJsonObject{}); // no pre-roll over the player
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        kit::Settings::standard().setValue("hostUrls", QJsonArray{backend->baseUrl()});
        store::QRXDao& dao = store::QRXDao::dao();
        dao.dbInit();
        dao.createPlayMediaTable();
    }
    // The screen leaves first, while the backend it talks to is still up. It may be null when
    // `open()` was never reached, hence the check. The override is cleared at the end so that the
    // next test does not inherit the address of a stopped server.
    void TearDown() override {
        if (screen)
            screen->goBack();
        screen.reset();
        CastTest::TearDown();
        backend->stop();
        NetConfig::setFallbackHostOverride(QString());
    }

    // The screen on a navigation stack, playing the title's first episode.
    MediaPlaySubViewController& open() {
        // The fixture keeps its own owning pointer, so the reference returned below stays valid
        // even after the navigation stack has dropped the screen, until `TearDown` resets it.
        screen = std::make_shared<MediaPlaySubViewController>();
        nav = std::make_shared<kit::ui::NavigationController>(root);
        kit::ui::ViewController::setRootViewController(*window, nav);
        screen->setMediaId("1011");
        nav->pushViewController(screen, false);
        advance(0);
        // `EXPECT` rather than `ASSERT`, because a fatal assertion can't be used in a function
        // that returns a value. A failure here therefore lets the test go on without a player.
        EXPECT_TRUE(waitForPlayers(1));
        return *screen;
    }
    MediaPlayerView& player() { return *screen->playView(); }
    // The portrait cast button, then two receivers found.
    AlertListView& castAndFind() {
        // The press must come before the report: `sender->browser` is null until a search has
        // begun, as the non-member test shows. The layout pass afterwards gives the rows their
        // places before anything taps or photographs them.
        player().lbLinkBtnClick();
        sender->browser->reportFound({receiver("客厅电视"), receiver("Velmora demo TV")});
        window->view()->layoutIfNeeded();
        return screen->linkView();
    }
    void tapRow(kit::ui::TableView& table, int row) {
        window->view()->layoutIfNeeded();
        // The row's rectangle is in the table's coordinates while `tap` works in the window's, so
        // the centre is converted; a null target means the window.
        const QRectF r = table.rectForRowAtIndexPath({0, row});
        window->tap(table.convertPointTo(r.center(), nullptr));
    }
    // A row of `table` in the pixels of `image`.
    static QRect rowIn(kit::ui::TableView& table, int row, const QImage& image) {
        return pixels::inPixels(table.convertRectTo(table.rectForRowAtIndexPath({0, row}), nullptr),
                                image);
    }
    // The casting overlay covers the player in its grey with the receiver's name written on it.
    void expectOverlay(const QImage& shot) {
        const QRect overlay = pixels::frameOf(player().lblinkSubView(), shot);
        EXPECT_GT(pixels::colourIn(shot, overlay, UIColor::hexString("333333")),
                  overlay.width() * overlay.height() / 2)
            << "the casting overlay covers the player";
        // The name is centred in its label, which in full screen runs under the volume buttons.
        const QRect label = pixels::frameOf(player().linServerTitleLabel(), shot);
        // A quarter of the width is cut from each side: for a label 200 pixels wide, 50 go on the
        // left and 50 on the right, and the middle 100 are searched for light text. Light pixels
        // of the neighbouring buttons thus can't pass for the name.
        const QRect middle = label.adjusted(label.width() / 4, 0, -label.width() / 4, 0);
        EXPECT_GT(pixels::lightIn(shot, middle), 0)
            << "the receiver's name is written on the overlay";
    }

    std::unique_ptr<backend::BackendServer> backend;
    std::shared_ptr<kit::ui::NavigationController> nav;
    std::shared_ptr<MediaPlaySubViewController> screen;
};

TEST_F(ScreenCastingTest, ANonMemberGetsTheMemberAlertAndNothingIsSearched) {
    open();
    model::UserModel::current()->setIsVip(false);
    player().lbLinkBtnClick();
    advance(500);
    // A null browser proves that no search was even created, not just that it found nothing.
    EXPECT_EQ(sender->browser, nullptr);
    EXPECT_FALSE(screen->hasLinkView());
    auto* alert = dynamic_cast<kit::ui::AlertController*>(nav->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "此功能仅对特权会员用户开放");
    QStringList buttons;
    for (const auto& a : alert->actions())
        buttons << a->title();
    EXPECT_EQ(buttons, QStringList({"取消", "赚取特权"}));
    // Set by hand so that the check after the tap means something: the button has to be deselected
    // by the alert's second action.
    player().playBtn().setSelected(true);
    kit::ui::Button* earn = alert->buttonForAction(1);
    ASSERT_TRUE(earn);
    window->view()->layoutIfNeeded();
    EXPECT_EQ(earn->title(), "赚取特权");
    window->tap(earn->convertPointTo(earn->bounds().center(), nullptr));
    advance(500);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_FALSE(player().playBtn().isSelected());
    // The root, the play screen and the page that the second action pushed.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(ScreenCastingTest, TheListConnectsTheTappedReceiverAndGoesASecondAfterTheConnection) {
    open();
    // Taken before the list opens, to compare with the address given to the glue and later with
    // the item sent to the receiver.
    const QString playing = player().media_url();
    AlertListView& list = castAndFind();
    EXPECT_EQ(list.superview(), screen->view());
    EXPECT_EQ(list.frame(), QRectF(0, 0, 375, 812));
    // The cast turns the screen's pointer into its delegate base, so both sides of the comparison
    // have the same type.
    EXPECT_EQ(glue().delegate(), static_cast<LBLinkManagerDelegate*>(screen.get()));
    EXPECT_EQ(glue().playerUrl(), playing);
    ASSERT_EQ(list.tableView().numberOfRowsInSection(0), 2);
    const QImage listShot = screenshot("cast_device_list");
    const QRect card = pixels::frameOf(list.cardView(), listShot);
    EXPECT_GT(pixels::lightIn(listShot, card), card.width() * card.height() / 2)
        << "the list's white card is drawn";
    for (int row : {0, 1}) {
        EXPECT_GT(pixels::darkIn(listShot, rowIn(list.tableView(), row, listShot)), 0)
            << "the receiver's name is written in row " << row;
    }
    const QRect page = pixels::frameOf(*screen->contentView(), listShot);
    // The strip runs from the screen's left edge to the card's. A single light pixel in it would
    // mean that the page shows through undimmed.
    EXPECT_EQ(pixels::lightIn(listShot, QRect(0, page.top(), card.left(), page.height())), 0)
        << "the backdrop dims the page beside the card";
    tapRow(list.tableView(), 1);
    EXPECT_TRUE(kit::ui::ProgressHud::isVisible());
    // Selected beforehand so that the connection is seen to deselect it.
    player().playBtn().setSelected(true);
    sender->connection->reportConnected();
    EXPECT_FALSE(player().playBtn().isSelected());
    EXPECT_FALSE(player().lblinkSubView().isHidden());
    EXPECT_EQ(player().linServerTitleLabel().text(), "Velmora demo TV");
    EXPECT_TRUE(VazAvaVud::defaultObj().mediaIslinking());
    // The list stays for 999 ms after the connection and is gone at 1000. `list` is still read
    // after its removal, so the screen has to keep the view alive.
    advance(999);
    EXPECT_NE(list.superview(), nullptr);
    advance(1);
    EXPECT_EQ(list.superview(), nullptr);
    ASSERT_TRUE(waitFor([&] { return sender->player->items.size() == 1; }));
    // A prefix check, so the address sent may carry more after the one being played.
    EXPECT_TRUE(items()[0].url.startsWith(playing)) << items()[0].url.toStdString();

    sender->player->reportStatus(2);
    // 30 of 120 seconds gives the label 00:30 and the slider 30 / 120 = 0.25.
    sender->player->reportProgress(30, 120);
    EXPECT_EQ(player().linkPlayStatusLabel().text(), "投屏播放中");
    EXPECT_TRUE(player().linkPlayBtn().isSelected());
    EXPECT_EQ(player().curPlayTimeLabel().text(), "00:30");
    EXPECT_DOUBLE_EQ(player().linkSlider().value(), 0.25);
    const QImage overlayShot = screenshot("cast_overlay_embedded");
    expectOverlay(overlayShot);
    EXPECT_GT(pixels::colourIn(overlayShot, pixels::frameOf(player().linkSlider(), overlayShot),
                               UIColor::hexString("ffad43")),
              0)
        << "the receiver's progress is drawn in orange";
    // The overlay shows its own fixed wording; the reported text "x" does not appear in it.
    sender->player->reportError("x");
    EXPECT_EQ(player().linkPlayStatusLabel().text(), "投屏发送错误");
}

TEST_F(ScreenCastingTest, TheOverlaysMessagesDriveTheReceiver) {
    open();
    castAndFind();
    tapRow(screen->linkView().tableView(), 0);
    sender->connection->reportConnected();
    // The length matters for the seek below: half of 1801 is 900.5, and the command carries 900,
    // the fraction dropped. The status that follows marks the receiver as playing, so the first
    // press of the play button pauses.
    sender->player->reportProgress(12, 1801);
    sender->player->reportStatus(2);
    player().setLbVolume(35);
    player().heightVolumeBtnClick();
    player().linkSlider().setValue(0.5);
    player().linSliderValueChanged();
    player().linkPlayBtnClick(&player().linkPlayBtn()); // playing: now paused
    EXPECT_FALSE(player().linkPlayBtn().isSelected());
    player().linkPlayBtnClick(&player().linkPlayBtn());
    EXPECT_TRUE(player().linkPlayBtn().isSelected());
    // The whole list is compared, so order counts and no extra command may slip in. The volume
    // goes from 35 to 40 with one press, a step of 5.
    EXPECT_EQ(sender->player->commands, QStringList({"volume 40", "seek 900", "pause", "resume"}));

    // Change device (portrait): the list again, and a new search.
    const int searches = sender->browser->startCount;
    player().changeServerBtnClick();
    EXPECT_EQ(screen->linkView().superview(), screen->view());
    EXPECT_EQ(sender->browser->startCount, searches + 1);
    // Cancelling the list drops the connection too, which is the first of the two disconnects
    // counted below.
    screen->linkView().cancelBtnCluck();

    player().stopLinkPlayBtnClick();
    EXPECT_EQ(sender->player->commands.last(), "stop");
    EXPECT_EQ(sender->connection->disconnectCount, 2); // cancel, then stop
    EXPECT_FALSE(sender->browser->searching);
    EXPECT_TRUE(player().lblinkSubView().isHidden());
}

TEST_F(ScreenCastingTest, BackFromThePortraitOverlayLeavesAndDisconnectsWithoutStop) {
    open();
    castAndFind();
    tapRow(screen->linkView().tableView(), 0);
    sender->connection->reportConnected();
    // A baseline taken once connected, so the check measures what the back button adds.
    const int disconnects = sender->connection->disconnectCount;
    player().linkBackBtnClick();
    EXPECT_EQ(sender->connection->disconnectCount, disconnects + 1);
    EXPECT_FALSE(sender->browser->searching);
    // Leaving this way disconnects without a "stop", whereas the stop button sends one.
    EXPECT_TRUE(sender->player->commands.isEmpty());
    advance(1000);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ScreenCastingTest, HelpClosesTheListPausesAndOpensTheTipsPage) {
    open();
    AlertListView& list = castAndFind();
    player().playBtn().setSelected(true);
    list.linkHelpBtnClick();
    // Checked before any time passes: the list closes at once, while the tips page gets 500 ms to
    // arrive.
    EXPECT_EQ(list.superview(), nullptr);
    EXPECT_FALSE(sender->browser->searching);
    EXPECT_FALSE(player().playBtn().isSelected());
    advance(500);
    auto* tips = dynamic_cast<LinkHelperViewController*>(nav->topViewController());
    ASSERT_TRUE(tips);
    EXPECT_TRUE(tips->whiteNav());
    EXPECT_TRUE(tips->hidesBottomBarWhenPushed());
}

TEST_F(ScreenCastingTest, FullScreenClosesTheListAndHasItsOwnPanelAndOverlay) {
    open();
    AlertListView& list = castAndFind();
    window->setLandscape(true);
    player().fullBtnClick(&player().fullBtn());
    advance(1000);
    EXPECT_EQ(list.superview(), nullptr);
    ASSERT_TRUE(player().fullScreen());

    // In full screen the receivers appear in the player's own `verLinkView`, not in the screen's
    // list, so they are reported again to fill it.
    player().verOptionLinkBtnClick();
    sender->browser->reportFound({receiver("客厅电视"), receiver("Velmora demo TV")});
    EXPECT_EQ(player().verLinkView().tableView().numberOfRowsInSection(0), 2);
    const QImage panelShot = screenshot("cast_device_panel_full");
    EXPECT_GT(panelShot.width(), panelShot.height()) << "the screen is in landscape";
    EXPECT_GT(
        pixels::lightIn(panelShot, pixels::frameOf(player().verLinkView().titleLabel(), panelShot)),
        0)
        << "the panel's title is written";
    // The names are light here, so light pixels are counted, while the portrait list's white card
    // needs a count of dark ones.
    for (int row : {0, 1}) {
        EXPECT_GT(
            pixels::lightIn(panelShot, rowIn(player().verLinkView().tableView(), row, panelShot)),
            0)
            << "the receiver's name is written in row " << row;
    }
    tapRow(player().verLinkView().tableView(), 1);
    sender->connection->reportConnected();
    sender->player->reportStatus(2);
    sender->player->reportProgress(754, 2712);
    // The panel, like the portrait list, is gone a second after the connection, which leaves the
    // overlay clear for the screenshot.
    advance(1000);
    EXPECT_EQ(player().verLinkView().superview(), nullptr);
    EXPECT_EQ(player().linkPlayStatusLabel().text(), "投屏播放中");
    const QImage overlayShot = screenshot("cast_overlay_full");
    EXPECT_GT(overlayShot.width(), overlayShot.height()) << "the screen is in landscape";
    expectOverlay(overlayShot);
    window->setLandscape(false);
}

} // namespace
} // namespace playertest
