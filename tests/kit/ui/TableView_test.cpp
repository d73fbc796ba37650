// Tests of the table view: cells only for visible rows and their reuse, section geometry,
// selection by tap, and a drag that scrolls instead of selecting.
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

struct Rows : TableViewDataSource, TableViewDelegate {
    std::vector<int> counts{1000};
    std::vector<QString> titles;
    std::vector<IndexPath> selected, deselected;
    int numberOfSectionsInTableView(TableView&) override { return int(counts.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return counts[s]; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell("row", ip);
        cell->textLabel().setText(QString("Row %1").arg(ip.row));
        return cell;
    }
    QString titleForHeaderInSection(TableView&, int s) override {
        return s < int(titles.size()) ? titles[s] : QString();
    }
    void didSelectRowAtIndexPath(TableView&, IndexPath ip) override { selected.push_back(ip); }
    void didDeselectRowAtIndexPath(TableView&, IndexPath ip) override { deselected.push_back(ip); }
};

struct TableFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    Rows rows;
    std::shared_ptr<TableView> table;
    void SetUp() override {
        table = std::make_shared<TableView>(QRectF(0, 0, 375, 667));
        table->registerClass<TableViewCell>("row");
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window.setRootView(table);
        table->layoutIfNeeded();
    }
    void TearDown() override {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
};

TEST_F(TableFixture, ThousandRowsCreateCellsOnlyForVisibleRowsAndReuseThem) {
    // 667 / 44 -> rows 0..15 on screen.
    EXPECT_EQ(table->visibleCells().size(), 16u);
    EXPECT_EQ(table->cellsCreated(), 16);
    EXPECT_DOUBLE_EQ(table->contentSize().height(), 44000);
    for (int step = 0; step < 200; ++step) {
        table->setContentOffset(QPointF(0, step * 211.0));
        table->layoutIfNeeded();
        ASSERT_LE(table->visibleCells().size(), 17u);
    }
    EXPECT_LE(table->cellsCreated(), 17) << "cells must be reused while scrolling";
    auto rowsOnScreen = table->indexPathsForVisibleRows();
    ASSERT_FALSE(rowsOnScreen.empty());
    EXPECT_EQ(rowsOnScreen.front().row, int(199 * 211.0 / 44));
    // Every visible cell shows its own row and sits at its row's rectangle.
    for (IndexPath ip : rowsOnScreen) {
        auto cell = table->cellForRowAtIndexPath(ip);
        EXPECT_EQ(cell->textLabel().text(), QString("Row %1").arg(ip.row));
        EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath(ip));
    }
}

TEST_F(TableFixture, SectionsHeadersAndScrollToRow) {
    rows.counts = {3, 50, 2};
    rows.titles = {"A", "B", ""};
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->rectForHeaderInSection(0), QRectF(0, 0, 375, 28));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), QRectF(0, 28, 375, 44));
    EXPECT_EQ(table->rectForHeaderInSection(1), QRectF(0, 28 + 3 * 44, 375, 28));
    EXPECT_EQ(table->rectForHeaderInSection(2).height(), 0); // untitled plain section
    ASSERT_TRUE(table->headerViewForSection(0));

    // Scrolling into section 1 pins its header at the top edge.
    table->scrollToRowAtIndexPath({1, 20}, TableViewScrollPosition::Top, false);
    table->layoutIfNeeded();
    auto header = table->headerViewForSection(1);
    ASSERT_TRUE(header);
    EXPECT_DOUBLE_EQ(header->frame().top(), table->contentOffset().y());
    EXPECT_DOUBLE_EQ(table->rectForRowAtIndexPath({1, 20}).top(), table->contentOffset().y() + 28);
    EXPECT_FALSE(table->headerViewForSection(0)); // scrolled away

    table->scrollToRowAtIndexPath({2, 1}, TableViewScrollPosition::Bottom, false);
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), table->maximumContentOffset().y());
}

TEST_F(TableFixture, TapSelectsAndMovesSelection) {
    window.tap(QPointF(100, 44 * 2 + 10));
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected[0], (IndexPath{0, 2}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    window.tap(QPointF(100, 44 * 5 + 10));
    EXPECT_EQ(rows.deselected, (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 5}}));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isSelected());

    table->setAllowsMultipleSelection(true);
    window.tap(QPointF(100, 44 * 7 + 10));
    window.tap(QPointF(100, 44 * 5 + 10)); // toggles off
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 7}}));
}

TEST_F(TableFixture, VerticalDragScrollsAndCancelsTheTap) {
    uitest::drag(window, vclock.clock, QPointF(100, 400), QPointF(100, 200));
    EXPECT_TRUE(rows.selected.empty());
    // 200 minus the first 20-point step, in which the pan passed its hysteresis.
    EXPECT_NEAR(table->contentOffset().y(), 180, 1);
    // The fling decelerates on the kit clock and comes to rest further on.
    EXPECT_TRUE(table->isDecelerating());
    vclock.clock.advance(3000);
    EXPECT_FALSE(table->isDecelerating());
    EXPECT_GT(table->contentOffset().y(), 300);
    for (auto& cell : table->visibleCells())
        EXPECT_FALSE(cell->isHighlighted());
}

// As on the phone, a tap on a list that is still moving only stops it.
TEST_F(TableFixture, ATapOnADeceleratingListStopsItAndSelectsNothing) {
    uitest::drag(window, vclock.clock, QPointF(100, 400), QPointF(100, 200));
    vclock.clock.advance(100);
    ASSERT_TRUE(table->isDecelerating());
    const QPointF stoppedAt = table->contentOffset();
    window.tap(QPointF(100, 300));
    EXPECT_TRUE(rows.selected.empty());
    EXPECT_FALSE(table->isDecelerating());
    vclock.clock.advance(3000);
    EXPECT_EQ(table->contentOffset(), stoppedAt);
    for (auto& cell : table->visibleCells())
        EXPECT_FALSE(cell->isHighlighted());
    // The list at rest: the next tap selects.
    window.tap(QPointF(100, 300));
    EXPECT_EQ(rows.selected.size(), 1u);
}

TEST_F(TableFixture, HorizontalDragDoesNotScrollAVerticalTable) {
    uitest::drag(window, vclock.clock, QPointF(300, 300), QPointF(100, 310));
    EXPECT_EQ(table->contentOffset(), QPointF(0, 0));
    EXPECT_FALSE(table->isDragging());
}

TEST_F(TableFixture, ReloadRowsAsksAgainAndShorterDataDropsCells) {
    rows.counts = {5};
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->visibleCells().size(), 5u);
    EXPECT_EQ(table->contentSize().height(), 5 * 44);
    table->selectRowAtIndexPath({0, 1}, false);
    table->reloadRowsAtIndexPaths({{0, 1}});
    table->layoutIfNeeded();
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
    table->reloadData(); // clears the selection, as on the phone
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

} // namespace

namespace {

TEST_F(TableFixture, SwipeLeftOffersDeleteAndCommitsIt) {
    struct Deleting : Rows {
        std::vector<IndexPath> committed;
        bool commitsEditingStyle(TableView&) override { return true; }
        void commitEditingStyle(TableView& t, TableViewCellEditingStyle style, IndexPath ip) override {
            ASSERT_EQ(style, TableViewCellEditingStyle::Delete);
            committed.push_back(ip);
            --counts[ip.section];
            t.deleteRowsAtIndexPaths({ip});
        }
    } deleting;
    deleting.counts = {5};
    table->setDataSource(&deleting);
    table->setDelegate(&deleting);
    table->layoutIfNeeded();

    uitest::drag(window, vclock.clock, QPointF(300, 44 + 20), QPointF(150, 44 + 22));
    ASSERT_EQ(table->swipedRow(), (IndexPath{0, 1}));
    EXPECT_TRUE(deleting.selected.empty()) << "the swipe is not a tap";
    View* button = table->deleteConfirmationButton();
    ASSERT_TRUE(button);
    EXPECT_DOUBLE_EQ(table->cellForRowAtIndexPath({0, 1})->transform().dx(), -74);

    window.tap(button->convertPointTo(button->bounds().center(), nullptr));
    EXPECT_EQ(deleting.committed, (std::vector<IndexPath>{{0, 1}}));
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_FALSE(table->deleteConfirmationButton());

    // A tap elsewhere puts a swiped row back without selecting anything.
    uitest::drag(window, vclock.clock, QPointF(300, 20), QPointF(150, 22));
    ASSERT_TRUE(table->deleteConfirmationButton());
    window.tap(QPointF(100, 44 * 3 + 10));
    EXPECT_FALSE(table->swipedRow().isValid());
    EXPECT_TRUE(deleting.selected.empty());
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->transform().isIdentity());

    // Without a committing data source a swipe does nothing.
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    uitest::drag(window, vclock.clock, QPointF(300, 20), QPointF(150, 22));
    EXPECT_FALSE(table->swipedRow().isValid());
}

} // namespace
