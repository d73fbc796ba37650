// The episode panel: its ranges, tabs and pages for the shapes of episode lists, the page
// heights, the current title, episode and tab taps, swipes, the close button and the two
// screenshots.
#include "EpisodePanelFixture.h"
#include "support/Pixels.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/AllSelectCollectView.h"
#include "player/AllTopSelectCollectionViewCell.h"
#include "player/SelectionsCollectionViewCell.h"

using namespace episodetest;

namespace {

// Drives a real AllSelectCollectView inside the fixture's window and compares its state, layout
// and pixels with worked values. open() builds the panel in the order the play screen uses, the
// helpers below it reach into the horizontal pager and the grid on each page, and Recorder keeps
// what the panel reports. Time is virtual: settle() and advance() run layout, delayed page turns
// and scrolls, so a check made before the right step sees the earlier state. Tests that open
// several panels take each one off the root before the next.
constexpr double kW = 375;
// The play screen's area under the player on a notched phone, and the download panel's height.
constexpr double kPlayerH = 375.0 * 9 / 16;
// The panel starts under the 44-point status area and the 16:9 player: 210.9375 + 44 = 254.9375.
constexpr double kPanelTop = kPlayerH + 44;
// What is left of an 812-point screen below the player, less the 34 points at the bottom:
// 523.0625. The download panel is 49 points shorter, 474.0625.
constexpr double kPlayH = 812 - kPlayerH - 44 - 34;
constexpr double kDownH = kPlayH - 49;

// Keeps every report in order, so a test can check both the newest choice and that no extra one
// arrived.
struct Recorder : AllCollectMediasDelegate {
    std::vector<std::pair<model::CollectionModelPtr, qint64>> chosen;
    int dismissed = 0;
    void allCollectMediasSelectedCollectionModel(const model::CollectionModelPtr& m,
                                                 qint64 index) override {
        chosen.emplace_back(m, index);
    }
    void allCollectMediasSelectedDissmiss() override { ++dismissed; }
};

class EpisodePanel : public EpisodePanelTest {
protected:
    // The delegate is cleared first because the recorder is a member of this fixture and the root
    // view may still hold the panel after the reset. The base teardown comes last, once the panel
    // is let go.
    void TearDown() override {
        if (panel)
            panel->setDelegate(nullptr);
        panel.reset();
        EpisodePanelTest::TearDown();
    }

    // Opens the panel as the play screen does in play mode (or download mode).
    AllSelectCollectView& open(model::MediaModelPtr title, bool isDown,
                               const QString& playing = {}) {
        // Replaces the fixture's panel, but an earlier one stays in the root view until the caller
        // removes it. The panel is made at play height in both modes.
        panel = std::make_shared<AllSelectCollectView>(QRectF(0, kPanelTop, kW, kPlayH));
        panel->setDelegate(&recorder);
        panel->setModel(std::move(title));
        panel->setIsDown(isDown);
        // Download mode shrinks the frame only after the model and mode are set, then reloads; the
        // page height check in RangesPagesAndHeights depends on this order. It sets no current
        // title, so nothing is marked as playing.
        if (isDown) {
            panel->setFrame(QRectF(0, kPanelTop, kW, kDownH));
            panel->reloadCollectionView();
        } else {
            panel->setCurPlayTitle(playing);
        }
        root->addSubview(panel);
        settle();
        return *panel;
    }

    kit::ui::CollectionView& pages() { return *panel->collectionView(); }
    // Item `index` must be on screen, since the pager has cells for visible pages only. Settling
    // first lets a pending reload or scroll finish before the lookup.
    AllSelectContentCollectionViewCell& page(int index) {
        settle();
        auto cell = pages().cellForItemAtIndexPath({0, index});
        EXPECT_TRUE(cell) << "page " << index << " not on screen";
        return static_cast<AllSelectContentCollectionViewCell&>(*cell);
    }
    // Lays the grid out before asking, because cells exist only after layout. The result is null
    // for a row that is not on screen, and the grid keeps ownership, so do not hold the pointer
    // across a reload.
    SelectionsCollectionViewCell* episodeCell(int pageIndex, int row) {
        auto& grid = page(pageIndex).collectionView();
        grid.layoutIfNeeded();
        return static_cast<SelectionsCollectionViewCell*>(
            grid.cellForItemAtIndexPath({0, row}).get());
    }
    // The titles of the episodes a page holds.
    QStringList pageTitles(int index) {
        QStringList titles;
        for (const auto& episode : panel->pageEpisodes(index))
            titles << episode->title;
        return titles;
    }
    // Rounds to the nearest page: with pages 355 points wide, an offset of 170 gives 0.98 and page
    // 0, while 180 gives 1.007 and page 1.
    int currentPage() { return int(pages().contentOffset().x() / pages().bounds().width() + 0.5); }
    // Reads the flags from the whole list and not from the visible page, so a mark left behind on
    // another page shows up too.
    QStringList flagged() {
        QStringList titles;
        for (const auto& episode : panel->dataArray())
            if (episode->select)
                titles << episode->title;
        return titles;
    }

    Recorder recorder;
    std::shared_ptr<AllSelectCollectView> panel;
};

// Both ends are included: range(1, 30) gives 30 names, and a start above the end gives an empty
// list.
QStringList range(int from, int to) {
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QString::number(i);
    return names;
}

TEST_F(EpisodePanel, RangesPagesAndHeights) {
    // Sixty distinct titles without a digit, so neither end of a range has a number to show.
    QStringList digitless;
    for (int i = 0; i < 60; ++i)
        digitless << QStringLiteral("预告") + QChar(u'甲' + i);
    // 71 titles with the extra in 31st place. The first 50 entries are 1 to 30, the extra and 31
    // to 49, which leaves 49 numbered episodes on page one; the other 21 entries are 50 to 70.
    const QStringList withExtra =
        range(1, 30) + QStringList{QStringLiteral("花絮")} + range(31, 70);
    // One list shape with its expected results. `tabs` is checked against both the panel's ranges
    // and the strip's own data, and an empty list means the strip is hidden.
    struct Case {
        const char* name;
        model::MediaModelPtr title;
        bool isDown;
        QStringList tabs;
        std::vector<int> pageSizes;
        double pageHeight;
        double stripHeight;
    };
    // The strip takes 45 points from the page: 54 points are gone without it and 99 with it. Fifty
    // episodes still fit on one page and the 51st starts a second. The digitless list stays on a
    // single page of 60 yet keeps its strip, since it does have one tab.
    const Case cases[] = {
        {"50 episodes: one page, no strip", numberedTitle(50), false, {}, {50}, kPlayH - 54, 0},
        {"51 episodes", numberedTitle(51), false, {"1 - 50", "51 - 51"}, {50, 1}, kPlayH - 99, 45},
        {"120 numbered episodes",
         numberedTitle(120, QStringLiteral("第")),
         false,
         {"1 - 50", "51 - 100", "101 - 120"},
         {50, 50, 20},
         kPlayH - 99,
         45},
        {"digitless titles collapse into one tab",
         titleWith(digitless),
         false,
         {" - "},
         {60},
         kPlayH - 99,
         45},
        {"an extra without digits is on no page",
         titleWith(withExtra),
         false,
         {"1 - 49", "50 - 70"},
         {49, 21},
         kPlayH - 99,
         45},
        {"200 in download mode: one page, no strip",
         numberedTitle(200),
         true,
         {},
         {200},
         kPlayH - 104,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& p = open(c.title, c.isDown);
        EXPECT_EQ(p.pageNameLabel().text(),
                  c.isDown ? QStringLiteral("缓存选择") : QStringLiteral("全部选集"));
        EXPECT_EQ(p.topArray(), c.tabs);
        EXPECT_EQ(p.topIndexArray().size(), std::size_t(c.tabs.size()));
        EXPECT_EQ(p.topView().dataArray(), c.tabs);
        // Stops the test on a wrong page count, so that the loop below never asks for a page that
        // is not there.
        ASSERT_EQ(p.numberOfPages(), int(c.pageSizes.size()));
        for (int i = 0; i < int(c.pageSizes.size()); ++i)
            EXPECT_EQ(int(p.pageEpisodes(i).size()), c.pageSizes[i]) << "page " << i;
        EXPECT_EQ(pages().numberOfItemsInSection(0), int(c.pageSizes.size()));
        EXPECT_EQ(pages().frame(), QRectF(0, 0, kW - 20, c.pageHeight));
        EXPECT_EQ(pages().collectionViewLayout().itemSize, QSizeF(kW - 20, c.pageHeight));
        EXPECT_EQ(p.topScrollSubviewHeightConst(), c.stripHeight);
        EXPECT_EQ(p.topScrollSubviewTopSpaceConst(), 6);
        EXPECT_EQ(p.topScrollSuviewBottomSpaceConst(), 6);
        EXPECT_EQ(p.topScrollSubview().isHidden(), c.tabs.isEmpty());
        // The grid of a page: three columns of ((page width − 30) / 3) × 54.
        auto& grid = page(0).collectionView();
        // Each column is (355 - 30) / 3 = 108.33 points wide. Item 3 is the first of the second
        // row, so its top is one cell and a 9-point gap down, at 63.
        EXPECT_EQ(grid.collectionViewLayout().itemSize, QSizeF((kW - 20 - 30) / 3, 54));
        EXPECT_EQ(grid.frameForItemAtIndexPath({0, 3}).top(), 54 + 9);
        // Without this the next case's panel would be laid over this one in the same root view.
        panel->removeFromSuperview();
    }
    // The download panel keeps the page height it was made with after its frame shrinks.
    EXPECT_EQ(panel->storedFrame(), QRectF(0, kPanelTop, kW, kDownH));
    // The fixture still holds the last case's panel, the one in download mode: 523.0625 - 104 =
    // 419.0625, worked from the play height.
    EXPECT_EQ(pages().frame().height(), kPlayH - 104);
    EXPECT_LE(panel->contentView().frame().bottom(), kDownH + 0.5);
}

TEST_F(EpisodePanel, TheCurrentTitlePicksItsTabAndPage) {
    struct Case {
        QString playing;
        qint64 tab;
    };
    // Episode 75 falls in 51 - 100 and 101 in 101 - 120. A number beyond the last range and a
    // title without digits both fall back to the first tab.
    for (const Case& c : {Case{QStringLiteral("第75集"), 1}, Case{QStringLiteral("第101集"), 2},
                          Case{QStringLiteral("第500集"), 0}, Case{QStringLiteral("花絮"), 0}}) {
        SCOPED_TRACE(c.playing.toStdString());
        open(numberedTitle(120, QStringLiteral("第")), false, c.playing);
        // The tab is current as soon as the panel is open, while the pager is still on page 0.
        EXPECT_EQ(panel->topView().curIndex(), c.tab);
        EXPECT_EQ(currentPage(), 0) << "the page turns 0.1 s later";
        // The first step reaches the delayed page turn, the second gives its scroll time to come
        // to rest.
        advance(100);
        advance(400);
        EXPECT_EQ(currentPage(), c.tab);
        // The strip must have scrolled far enough for the chosen tab to have a cell, or there is
        // no colour to read.
        auto tab = panel->topView().collectionView().cellForItemAtIndexPath({0, int(c.tab)});
        ASSERT_TRUE(tab);
        EXPECT_EQ(static_cast<AllTopSelectCollectionViewCell&>(*tab).titleLabel().textColor(),
                  QColor("#ffad43"));
        panel->removeFromSuperview();
    }
}

TEST_F(EpisodePanel, OnePageMarksThePlayingEpisodeAndKeepsItsColumns) {
    // Twelve episodes make four full rows of three; items 9 to 11 are the last row. Episode 4 is
    // item 3, in the second row.
    open(numberedTitle(12, QStringLiteral("第")), false, QStringLiteral("第4集"));
    EXPECT_EQ(flagged(), QStringList{QStringLiteral("第4集")});
    advance(100);
    // The last row stands in the columns of the rows above it.
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(episodeCell(0, 9 + column)->frame().x(), episodeCell(0, column)->frame().x())
            << "column " << column;
    // Cell types as these tests see them: 0 is plain, 1 queued, 2 downloaded and 3 the playing
    // mark.
    EXPECT_EQ(episodeCell(0, 3)->cellType(), 3);
    EXPECT_EQ(episodeCell(0, 2)->cellType(), 0);
    EXPECT_EQ(episodeCell(0, 3)->mediaIndex(), QStringLiteral("第4集"));
    // In play mode the cell carries the episode's `url`; the download address is a separate field.
    EXPECT_EQ(episodeCell(0, 3)->playUrl(), panel->dataArray()[3]->url);
}

TEST_F(EpisodePanel, TapsReportTheFullListIndexAndMarksFollow) {
    auto title = numberedTitle(120, QStringLiteral("第"));
    open(title, false, QStringLiteral("第3集"));
    advance(500);

    // An episode on the first page.
    window->tap(centreOf(page(0).collectionView(), 4));
    ASSERT_EQ(recorder.chosen.size(), 1u);
    // The very record of the title is reported, not an equal copy, so the flag set on it is
    // visible through the title as well.
    EXPECT_EQ(recorder.chosen[0].first, title->play_urls[4]);
    EXPECT_EQ(recorder.chosen[0].second, 4);
    EXPECT_EQ(flagged(), QStringList{QStringLiteral("第5集")}) << "the title's own records";
    EXPECT_TRUE(panel->superview()) << "the panel stays open";
    EXPECT_EQ(panel->curPlayTitle(), QStringLiteral("第5集"));
    advance(500);
    EXPECT_EQ(episodeCell(0, 4)->cellType(), 3);
    EXPECT_EQ(episodeCell(0, 2)->cellType(), 0);

    // A tab tap turns to its page; an episode there reports its place in the whole list.
    auto& strip = panel->topView().collectionView();
    window->tap(centreOf(strip, 2));
    EXPECT_EQ(panel->topView().curIndex(), 2);
    advance(500);
    EXPECT_EQ(currentPage(), 2);
    window->tap(centreOf(page(2).collectionView(), 1));
    ASSERT_EQ(recorder.chosen.size(), 2u);
    // Page 2 starts at list index 100, so its row 1 is index 101, which holds episode 102. An
    // index counted within the page would be 1.
    EXPECT_EQ(recorder.chosen[1].second, 101);
    EXPECT_EQ(recorder.chosen[1].first->title, QStringLiteral("第102集"));
    // The mark left page 0 although that page was off screen when the new episode was tapped.
    EXPECT_EQ(flagged(), QStringList{QStringLiteral("第102集")});
    advance(500);
    EXPECT_EQ(episodeCell(2, 1)->cellType(), 3);

    // A swipe that rests on the middle page makes its tab current.
    const QPointF mid = pages().convertPointTo(pages().bounds().center(), nullptr);
    // Dragging to the right brings in the page before, here 2 to 1. The 120 points are only a
    // third of a page, so the pager has to finish the turn itself.
    drag(mid, mid + QPointF(120, 0));
    advance(1000);
    EXPECT_EQ(currentPage(), 1);
    EXPECT_EQ(panel->topView().curIndex(), 1);
    auto tab = strip.cellForItemAtIndexPath({0, 1});
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->isSelected());
    // The strip allows one selected tab: the one tapped earlier must lose its mark when the swipe
    // picks another.
    EXPECT_FALSE(strip.cellForItemAtIndexPath({0, 2})->isSelected());

    // The close button removes the panel, then reports.
    window->tap(panel->closeBtn().convertPointTo(panel->closeBtn().bounds().center(), nullptr));
    EXPECT_FALSE(panel->superview());
    EXPECT_EQ(recorder.dismissed, 1);
}

TEST_F(EpisodePanel, ASwipeRestingOnTheLastOfTwentyPagesSelectsTheLastTab) {
    open(numberedTitle(1000), false, QStringLiteral("1"));
    advance(500);
    ASSERT_EQ(panel->topArray().size(), 20);
    EXPECT_EQ(panel->topArray().last(), QStringLiteral("951 - 1000"));
    // Jumps straight to the last page but one, index 18, and settles so that the page is laid out
    // before the drag starts. No tab is tapped, so tab 19 can become current only through the
    // swipe.
    pages().setContentOffset(QPointF(18 * pages().bounds().width(), 0));
    settle();
    const QPointF mid = pages().convertPointTo(pages().bounds().center(), nullptr);
    drag(mid, mid - QPointF(120, 0));
    advance(1000);
    EXPECT_EQ(currentPage(), 19);
    EXPECT_EQ(panel->topView().curIndex(), 19);
    auto tab = panel->topView().collectionView().cellForItemAtIndexPath({0, 19});
    ASSERT_TRUE(tab) << "the strip scrolled to the last tab";
    EXPECT_TRUE(tab->isSelected());
    // Page 19 follows 19 pages of 50, so its first episode is 951.
    EXPECT_EQ(pageTitles(19).first(), QStringLiteral("951"));
}

TEST_F(EpisodePanel, DownloadModeShowsTaskStatesAndATapShowsTheQueuedIcon) {
    auto title = numberedTitle(30, QStringLiteral("第"));
    // Rows are matched by download address; false stands for a task still queued, true for a
    // finished one. The list is reloaded before the panel opens, as its cells show their state
    // from the start.
    addDownloadRow(title->play_urls[1]->downUrl, false, "2");
    addDownloadRow(title->play_urls[2]->downUrl, true, "3");
    reloadDownloads();
    open(title, true);
    EXPECT_EQ(episodeCell(0, 0)->cellType(), 0);
    EXPECT_EQ(episodeCell(0, 1)->cellType(), 1);
    EXPECT_EQ(episodeCell(0, 2)->cellType(), 2);

    // The cell is held from before the tap, because the reload that follows may put another cell
    // in its place. It is read before settling, while the immediate change is still visible.
    std::shared_ptr<kit::ui::CollectionViewCell> tapped =
        page(0).collectionView().cellForItemAtIndexPath({0, 5});
    window->tap(centreOf(page(0).collectionView(), 5));
    EXPECT_EQ(static_cast<SelectionsCollectionViewCell&>(*tapped).cellType(), 1)
        << "the queued icon at once";
    ASSERT_EQ(recorder.chosen.size(), 1u);
    EXPECT_EQ(recorder.chosen[0].second, 5);
    // Until the play screen queues it, the reload shows what the task list holds.
    settle();
    EXPECT_EQ(episodeCell(0, 5)->cellType(), 0);
    // Now the task exists before the tap, so the queued icon outlasts the reload.
    addDownloadRow(title->play_urls[5]->downUrl, false, "6");
    reloadDownloads();
    window->tap(centreOf(page(0).collectionView(), 5));
    settle();
    EXPECT_EQ(episodeCell(0, 5)->cellType(), 1);
}

TEST_F(EpisodePanel, Screenshots) {
    auto player = std::make_shared<kit::ui::View>(QRectF(0, 44, kW, kPlayerH));
    player->setBackgroundColor(Qt::black);
    root->addSubview(player);

    open(numberedTitle(120, QStringLiteral("第")), false, QStringLiteral("第57集"));
    // Long enough for the delayed turn to the second page, where episode 57 is row 6.
    advance(600);
    const QImage play = kit::ui::ViewRenderer::render(*window->view(), 2, Qt::white);
    EXPECT_TRUE(play.save(screenshotPath("episode-panel-play.png")));
    {
        // The page holding the playing episode is on screen with it in the selection colour,
        // and only it.
        const int shown = currentPage();
        const int row = int(pageTitles(shown).indexOf(QStringLiteral("第57集")));
        ASSERT_GE(row, 0);
        const QColor selection(0xff, 0xad, 0x43);
        // Compares the playing row with one other: row 0, or row 1 if the playing episode is
        // itself first.
        for (int r : {row, row == 0 ? 1 : 0}) {
            SelectionsCollectionViewCell* cell = episodeCell(shown, r);
            ASSERT_TRUE(cell);
            const QRect frame = pixels::frameOf(*cell, play);
            // The selection colour must fill more than half of the playing cell and must not do so
            // in the other one.
            EXPECT_EQ(pixels::colourIn(play, frame, selection) > frame.width() * frame.height() / 2,
                      r == row)
                << "row " << r;
            // Its number: white on the selection colour, dark on the others.
            const QRect text = pixels::frameOf(cell->selectionLabel(), play);
            EXPECT_GT(r == row ? pixels::lightIn(play, text) : pixels::darkIn(play, text), 20);
        }
        // The player stays black above the panel, and the panel's title is written.
        EXPECT_EQ(pixels::at(play, {10, 60}), QColor(Qt::black));
        EXPECT_GT(pixels::darkIn(play, pixels::frameOf(panel->pageNameLabel(), play)), 30);
    }
    panel->removeFromSuperview();

    auto title = numberedTitle(40, QStringLiteral("第"));
    // Finished tasks at 0, 1 and 4, queued ones at 2, 7 and 8. The ten rows checked below thus
    // include both kinds and four without a task: 3, 5, 6 and 9.
    for (int i : {0, 1, 4})
        addDownloadRow(title->play_urls[i]->downUrl, true, QString::number(i));
    for (int i : {2, 7, 8})
        addDownloadRow(title->play_urls[i]->downUrl, false, QString::number(i));
    reloadDownloads();
    open(title, true);
    advance(200);
    const QImage down = kit::ui::ViewRenderer::render(*window->view(), 2, Qt::white);
    EXPECT_TRUE(down.save(screenshotPath("episode-panel-download.png")));
    // Downloaded and queued episodes carry their icon in the corner, the others none; every cell
    // keeps the plain fill (none is marked as playing).
    const QColor plain(0xf3, 0xf3, 0xf3);
    QImage downloaded, queued;
    for (int row = 0; row < 10; ++row) {
        SelectionsCollectionViewCell* cell = episodeCell(0, row);
        ASSERT_TRUE(cell);
        const QRect corner = pixels::frameOf(cell->typeImageView(), down);
        const bool marked = row == 0 || row == 1 || row == 2 || row == 4 || row == 7 || row == 8;
        // Counts pixels in the icon's corner that differ from the plain fill; more than 20 means
        // an icon was drawn.
        EXPECT_EQ(pixels::inkIn(down, corner, plain) > 20, marked) << "row " << row;
        const QRect frame = pixels::frameOf(*cell, down);
        // Sampled just inside the left edge at mid height, where the fill shows beside the centred
        // number.
        EXPECT_EQ(down.pixelColor(frame.left() + 6, frame.center().y()), plain) << "row " << row;
        // Row 0 is a finished task and row 2 a queued one; their corners are kept to be compared
        // after the loop.
        if (row == 0)
            downloaded = down.copy(corner);
        if (row == 2)
            queued = down.copy(corner);
    }
    EXPECT_NE(downloaded, queued) << "downloaded and queued look alike";
}

} // namespace
