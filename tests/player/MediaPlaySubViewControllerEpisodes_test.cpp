// The play screen's episodes and downloads against the local backend on scripted players: an
// episode chosen in the header's strip and in the all-episodes panel (tabs of the 120-episode
// series), an index past the list, the panel's closing, the download panel for members and the
// member alert for others, the download toggle, and the download list.
#include "EpisodeCells.h"
#include "PlayScreenFixture.h"

#include "support/Pixels.h"
#include "support/screens/PlaceholderScreen.h"
#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/MediaCacheManager.h"
#include "kit/cast/FakeCastSender.h"
#include "player/LBLinkManager.h"
#include "player/SelectionsCollectionViewCell.h"

#include <QDir>
#include <QUrl>

namespace playertest {
namespace {

// Starts from an empty download state and checks both what the screen reports and what it draws.
// The manager, the table and the download folder outlive a single test, so they are cleared here
// as well as the screen that the base fixture looks after. The pixel helpers count in screenshots,
// while the task helper looks straight at the manager's list.
class PlayEpisodesTest : public PlayScreenTest {
protected:
    // The base fixture goes first. The manager then forgets its list before the rows and folders
    // behind it are deleted, so nothing left in memory refers to them.
    void SetUp() override {
        PlayScreenTest::SetUp();
        MediaCacheManager::manager().reset();
        DownloadStore::dao().inDatabase(
            [](kit::db::Database& db) { db.exec("delete from cachemedias"); });
        // A folder no row names would be listed again from its record.
        QDir(DownloadPaths::root()).removeRecursively();
    }
    void TearDown() override {
        // Loops over a copy because cancelling takes a task out of the manager's own list, which
        // would upset an iteration over it. Finished copies are skipped here; the next SetUp
        // deletes their rows and folders.
        for (const auto& t : std::vector(MediaCacheManager::manager().downLoadArray()))
            if (!t->isok())
                MediaCacheManager::manager().downloadCancelWithModel(t);
        MediaCacheManager::manager().reset();
        PlayScreenTest::TearDown();
    }
    // Lays the window out first so that the view's bounds are current, then taps its centre in
    // window coordinates (a null target means the window). The 200 ms let the tap's effects run
    // before the caller checks them.
    void tapView(kit::ui::View& v) {
        window->view()->layoutIfNeeded();
        window->tap(v.convertPointTo(v.bounds().center(), nullptr));
        advance(200);
    }
    // The layout pass comes first because a page's cells exist once it has been laid out. The
    // result can be null, so callers assert it before use.
    SelectionsCollectionViewCell* episodeCell(AllSelectCollectView& panel, int page, int row) {
        window->view()->layoutIfNeeded();
        return episodeCellOf(panel, page, row);
    }
    void setMember(bool vip) { model::UserModel::current()->setIsVip(vip); }
    // How many of the pixels of `view` in `image` are `colour`, and how many it covers.
    static int colourIn(const QImage& image, const kit::ui::View& view, const QColor& colour,
                        int tolerance = 12) {
        return pixels::colourIn(image, pixels::frameOf(view, image), colour, tolerance);
    }
    // Counted in image pixels, not points, as in colourIn, so a share such as "more than half"
    // holds whatever the screenshot's scale.
    static int area(const QImage& image, const kit::ui::View& view) {
        const QRect r = pixels::frameOf(view, image);
        return r.width() * r.height();
    }
    static inline const QColor kSelected{0xff, 0xad, 0x43}; // the playing episode's chip
    // The other chips; their grey is that close to the page's white.
    static inline const QColor kChip{0xf3, 0xf3, 0xf3};
    // 0xf3 is 243 and white is 255, a distance of 12 per channel. The default tolerance of 12
    // reaches as far as white, so the grey chips need this tighter one.
    static constexpr int kChipTolerance = 4;
    // A reference to the manager's live list: a size read after an action already shows that
    // action's effect.
    const std::vector<MediaCacheManager::Task>& tasks() {
        return MediaCacheManager::manager().downLoadArray();
    }
};

// Runs the strip's and the panel's callbacks through the same checks. A new scripted player is the
// sign that an episode was loaded, and an unchanged player count the sign that the choice was
// turned down.
TEST_F(PlayEpisodesTest, AnEpisodeFromTheStripOrThePanelLoadsFromTheStartWithThePreRollAgain) {
    struct Case {
        const char* name;
        bool fromPanel;
        int index;
        bool plays;
    };
    // Indices count from zero, so 2 is the third episode. The last case pairs an index past the
    // list with a real episode model, so the index alone has to stop playback.
    const Case cases[] = {
        {"strip, third episode", false, 2, true},
        {"panel, last episode", true, 11, true},
        {"panel, past the list", true, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPlaySubViewController& s = openLoaded("1011");
        const std::size_t before = players.size();
        const QString was = s.playTitle();
        const auto episodes = s.model()->play_urls;
        // Clamps to the last entry so the test itself stays inside the list: with 12 episodes,
        // index 30 picks entry 11, while 2 and 11 pass through unchanged. The unclamped index
        // still goes to the screen.
        const auto episode =
            episodes[std::size_t(std::min<int>(c.index, int(episodes.size()) - 1))];
        if (c.fromPanel) {
            s.mediaPlayHeaderViewAllMediaBtnClick();
            ASSERT_TRUE(s.allMediaListsSelectView());
            s.allCollectMediasSelectedCollectionModel(episode, c.index); // as the panel reports
        } else {
            s.mediaPlayHeaderViewSelectMediaListModel(episode, c.index);
        }
        advance(0);
        EXPECT_EQ(s.curPlayIndex(), std::size_t(c.index)); // recorded even past the list
        if (c.plays) {
            ASSERT_TRUE(waitForPlayers(before + 1));
            // Compares the path alone, so a host or query that differs between the model's address
            // and the player's does not matter.
            EXPECT_TRUE(last().url().contains(QUrl(episode->url).path()))
                << last().url().toStdString();
            EXPECT_EQ(s.playView()->nowTime(), 0);
            EXPECT_EQ(s.playTitle(), episode->title);
            EXPECT_EQ(s.mediaHeaderView()->curPlayTitle(), episode->title);
            EXPECT_EQ(s.playView()->collectionModel(), episode);
        } else {
            // Gives a wrongly started load half a second to create its player before the count is
            // compared.
            advance(500);
            EXPECT_EQ(players.size(), before);
            EXPECT_EQ(s.playTitle(), was);
        }
        // The panel stays open until its own close button.
        if (c.fromPanel) {
            ASSERT_TRUE(s.allMediaListsSelectView());
            // Shown on purpose before closing, so that the hidden state checked below can be put
            // down to the close button.
            s.mediaCroView()->setHiddenDownSubView(false);
            s.allMediaListsSelectView()->closeBtnClick();
            EXPECT_EQ(s.allMediaListsSelectView(), nullptr);
            EXPECT_TRUE(s.mediaCroView()->hiddenDownSubView());
        }
        // Leaves the screen, lets the transition finish and drops the fixture's reference, so the
        // next case opens a fresh one. The reference s must not be used after this.
        screen->goBack();
        advance(1000);
        screen.reset();
    }
}

// Tabs hold 50 episodes, so 120 make three (50, 50 and 20). Page 1, row 0 is therefore index 1 ×
// 50 + 0 = 50, the episode titled 51.
TEST_F(PlayEpisodesTest, TheSecondTabOfTheLongSeriesPlaysEpisodeFiftyOne) {
    MediaPlaySubViewController& s = openLoaded("1016");
    ASSERT_EQ(s.model()->play_urls.size(), 120u);
    s.mediaHeaderView()->allMediaBtnClick();
    advance(200);
    AllSelectCollectView* panel = s.allMediaListsSelectView();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->superview(), s.contentView());
    EXPECT_EQ(s.contentView()->subviews().back().get(), panel); // over the bar
    // 812 − 210.9375 − 44 − 34 = 523.0625: the 49 points of the bar are not taken off, so this
    // panel covers the bar. The download panel below does take them off.
    EXPECT_EQ(panel->frame(), QRectF(0, 0, 375, 812 - 375.0 * 9 / 16 - 44 - 34));
    EXPECT_EQ(panel->topArray().size(), 3);
    const QImage shot = screenshot("play_screen_episode_panel");
    {
        // The cells are measured against the screenshot taken before the tab changes. The block
        // keeps these raw pointers from being used afterwards, when the panel may show other
        // cells.
        SelectionsCollectionViewCell* first = episodeCell(*panel, 0, 0);
        SelectionsCollectionViewCell* second = episodeCell(*panel, 0, 1);
        ASSERT_TRUE(first && second);
        // More than half rather than the whole chip, because its text and rounded edges have other
        // colours. The tab further down needs a single orange pixel, since its text alone is
        // coloured.
        EXPECT_GT(colourIn(shot, *first, kSelected), area(shot, *first) / 2)
            << "the playing first episode's chip is orange";
        EXPECT_GT(colourIn(shot, *second, kChip, kChipTolerance), area(shot, *second) / 2)
            << "the second episode's chip is grey";
        auto firstTab = panel->topView().collectionView().cellForItemAtIndexPath({0, 0});
        ASSERT_TRUE(firstTab);
        EXPECT_GT(colourIn(shot, *firstTab, kSelected), 0) << "the first tab is written in orange";
    }
    auto tab = panel->topView().collectionView().cellForItemAtIndexPath({0, 1});
    ASSERT_TRUE(tab);
    tapView(*tab);
    advance(500);
    SelectionsCollectionViewCell* cell = episodeCell(*panel, 1, 0);
    ASSERT_TRUE(cell);
    const std::size_t before = players.size();
    tapView(*cell);
    ASSERT_TRUE(waitForPlayers(before + 1));
    EXPECT_EQ(s.curPlayIndex(), 50u);
    EXPECT_EQ(s.mediaHeaderView()->curPlayTitle(), "第51集");
    EXPECT_TRUE(last().url().contains("/ep51/index.m3u8")) << last().url().toStdString();
    EXPECT_EQ(s.playView()->nowTime(), 0);
    EXPECT_EQ(s.allMediaListsSelectView(), panel);
}

// Goes through the same download request twice, first without and then with membership. The first
// leads to the alert and, from its button, to the invitation screen; the second opens the panel in
// download mode and leaves the bar usable.
TEST_F(PlayEpisodesTest, AMemberGetsTheDownloadPanelOthersTheMemberAlert) {
    MediaPlaySubViewController& s = openLoaded("1011");
    setMember(false);
    tapView(s.mediaHeaderView()->downloadBtn());
    EXPECT_EQ(s.allMediaListsSelectView(), nullptr);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->message(), "此功能仅对特权会员用户开放");
    advance(500); // the alert has faded in
    {
        const QImage shot = screenshot("play_screen_member_alert");
        ASSERT_TRUE(alert()->box());
        const QRect box = pixels::frameOf(*alert()->box(), shot);
        EXPECT_GT(pixels::lightIn(shot, box), box.width() * box.height() / 2)
            << "the alert's box is drawn";
        // Inside its rounded corners, where the dimmed page shows.
        const int corner = int(alert()->box()->cornerRadius() * 2);
        EXPECT_GT(pixels::darkIn(shot, box.adjusted(corner, corner, -corner, -corner)), 0)
            << "the alert's text is written";
        const QRect page = pixels::frameOf(*s.contentView(), shot);
        // Looks at the strip from the screen's left edge to the box, over the height of the
        // content view. The page is white there when undimmed, so zero light pixels show that the
        // backdrop covers it.
        EXPECT_EQ(pixels::lightIn(shot, QRect(0, page.top(), box.left(), page.height())), 0)
            << "the backdrop dims the page beside the alert";
    }
    // Started just before the alert is answered; otherwise a player that was already paused would
    // pass the check below.
    last().play();
    answer("赚取特权");
    EXPECT_FALSE(last().isPlaying());
    auto* invitation = dynamic_cast<QRXBaseViewController*>(nav->topViewController());
    ASSERT_TRUE(invitation);
    EXPECT_EQ(invitation->className(), "NewShareIndexViewController");
    nav->popViewControllerAnimated(false);
    advance(1000);

    setMember(true);
    // Requests the invitation screen and the pause started are still on their way under load;
    // only what the tap sends counts.
    EXPECT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    const std::size_t requests = backend->requestLog().size();
    s.mediaCroView()->cacheBtnClick(); // the bar's button
    advance(0);
    AllSelectCollectView* panel = s.allMediaListsSelectView();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isDown());
    // 812 − 210.9375 − 44 − 49 − 34 = 474.0625, which is exactly where the bar begins, so the
    // panel ends at the bar's top edge.
    EXPECT_EQ(panel->frame(), QRectF(0, 0, 375, 812 - 375.0 * 9 / 16 - 44 - 49 - 34));
    EXPECT_FALSE(s.mediaCroView()->hiddenDownSubView());
    EXPECT_EQ(s.contentView()->subviews().back().get(), s.mediaCroView()); // the bar over it
    EXPECT_EQ(backend->requestLog().size(), requests); // the usage report sends nothing
    const QImage shot = screenshot("play_screen_download_panel");
    // Less the title's edge pixels: its top row is shared with the player's black.
    EXPECT_GT(
        pixels::darkIn(shot, pixels::frameOf(panel->pageNameLabel(), shot).adjusted(1, 1, -1, -1)),
        0)
        << "the panel's title is written";
    SelectionsCollectionViewCell* first = episodeCell(*panel, 0, 0);
    ASSERT_TRUE(first);
    EXPECT_GT(colourIn(shot, *first, kChip, kChipTolerance), area(shot, *first) / 2)
        << "in download mode the playing episode's chip is plain";
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(s.mediaCroView()->mediaCacheListBtn(), shot)), 0)
        << "the bar under the panel offers the download list";
}

// Covers the three answers to tapping an episode in download mode: without a task it is added,
// with an unfinished one it is cancelled, and a finished one is left alone. No tap may start a
// player.
TEST_F(PlayEpisodesTest, TheDownloadToggleAddsCancelsAndLeavesFinishedCopiesAlone) {
    MediaPlaySubViewController& s = openLoaded("1011");
    setMember(true);
    const auto& episodes = s.model()->play_urls;
    // A finished copy of episode 3, as a previous run left it.
    store::CacheMediaRow done;
    done.vod_title = "锦绣山河 第3集";
    done.downUrl = episodes[2]->downUrl;
    done.isok = true;
    done.taskStatus = 5;
    done.vod_mediaTitle = "锦绣山河";
    done.vod_id = "1011";
    DownloadStore::dao().insertCacheModelWithModel(done);
    QDir().mkpath(DownloadPaths::folderPath(done.vod_title));
    // Loads the inserted row into the manager, whose list SetUp emptied. The single task counted
    // next is therefore the finished copy.
    MediaCacheManager::manager().getCacheData();
    ASSERT_EQ(tasks().size(), 1u);

    s.mediaHeaderView()->downloadBtnClick();
    AllSelectCollectView& panel = *s.allMediaListsSelectView();
    const std::size_t before = players.size();

    panel.allselectContentCellDidSelectedWithModel(episodes[0], 0);
    ASSERT_EQ(tasks().size(), 2u);
    // New tasks go to the end of the list, so back() is the one just added and front() remains the
    // finished copy, which the later check relies on.
    EXPECT_EQ(tasks().back()->downUrl(), episodes[0]->downUrl);
    EXPECT_EQ(tasks().back()->vod_id(), "1011");
    EXPECT_EQ(s.curPlayIndex(), 0u); // download mode chooses nothing to play

    panel.allselectContentCellDidSelectedWithModel(episodes[0], 0);
    EXPECT_EQ(toastText(), "已取消缓存");
    EXPECT_EQ(tasks().size(), 1u);

    panel.allselectContentCellDidSelectedWithModel(episodes[2], 2); // finished: untouched
    EXPECT_EQ(tasks().size(), 1u);
    EXPECT_TRUE(tasks().front()->isok());

    s.addDownWithZIZIStr("ftp://127.0.0.1/x.m3u8", "第1集"); // not http: ignored
    s.addDownWithZIZIStr("javascript:alert(1)", "第1集");
    EXPECT_EQ(tasks().size(), 1u);
    // Allows time for a player to appear, then confirms that none of the taps above started
    // playback.
    advance(500);
    EXPECT_EQ(players.size(), before);
}

TEST_F(PlayEpisodesTest, TheDownloadListPausesAndOpensTheDownloadsHome) {
    MediaPlaySubViewController& s = openLoaded("1011");
    // Playing first makes the final check meaningful: the pause has to come from opening the list.
    last().play();
    s.mediaCroView()->mediaCacheListBtnClick();
    advance(1000);
    auto* home = dynamic_cast<QRXBaseViewController*>(nav->topViewController());
    ASSERT_TRUE(home);
    EXPECT_EQ(home->className(), "MyCacheMediaHomeViewController");
    EXPECT_TRUE(home->hidesBottomBarWhenPushed());
    EXPECT_FALSE(last().isPlaying());
}

} // namespace
} // namespace playertest

namespace playertest {
namespace {

// Drives casting through a fake sender whose connection and player the test can inspect. A choice
// made while linked must reach the television as a second item.
TEST_F(PlayEpisodesTest, AChosenEpisodeGoesToTheTelevisionWhileCasting) {
    auto sender = std::make_shared<kit::FakeCastSender>();
    // Put in place before the link manager is asked to connect, so that the connection goes to the
    // fake. The test keeps its own shared pointer to read what was sent.
    LBLinkManager::installSender(sender);
    MediaPlaySubViewController& s = openLoaded("1011");
    LBLinkManager& glue = LBLinkManager::manager();
    // The address is set before connecting because the first item is sent once the connection is
    // reported. The wait also allows for the fake's player still being null.
    glue.setPlayerUrl(s.playView()->media_url());
    glue.connectionLBLinkWithService(std::make_shared<kit::FakeCastReceiver>("客厅电视"));
    sender->connection->reportConnected();
    ASSERT_TRUE(waitFor([&] { return sender->player && sender->player->items.size() == 1; }));
    ASSERT_TRUE(VazAvaVud::defaultObj().mediaIslinking());

    const auto episode = s.model()->play_urls[4];
    s.mediaPlayHeaderViewSelectMediaListModel(episode, 4);
    ASSERT_TRUE(waitFor([&] { return sender->player->items.size() == 2; }));
    EXPECT_TRUE(sender->player->items.back().url.contains(QUrl(episode->url).path()))
        << sender->player->items.back().url.toStdString();

    // Stops the cast while the fake is still installed and lets pending requests finish, then
    // removes it. The sender is installed through a static call and would otherwise carry over
    // into later tests.
    glue.stop();
    waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
    LBLinkManager::installSender(nullptr);
}

} // namespace
} // namespace playertest
