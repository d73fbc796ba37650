// Tests of the table view: cells only for visible rows and their reuse, section geometry,
// selection by tap, and a drag that scrolls instead of selecting.
#include "UiTestHelpers.h"
#include "UiTestSupport.h"
#include "kit/core/ProgrammingError.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/Window.h"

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
        void commitEditingStyle(TableView& t, TableViewCellEditingStyle style,
                                IndexPath ip) override {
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

TEST_F(TableFixture, AScreenThatGoesFirstLeavesNoDanglingDataSourceOrDelegate) {
    auto screen = std::make_unique<Rows>();
    screen->counts = {60};
    table->setDataSource(screen.get());
    table->setDelegate(screen.get());
    table->reloadData();
    table->layoutIfNeeded();
    ASSERT_EQ(table->dataSource(), screen.get());
    // A scroll animation runs on the clock and a finger is down on a row when the screen goes.
    table->setContentOffset(QPointF(0, 600), true);
    vclock.clock.advance(50);
    window.sendTouch(TouchPhase::Began, QPointF(100, 300));
    screen.reset();

    EXPECT_EQ(table->dataSource(), nullptr);
    EXPECT_EQ(table->tableDelegate(), nullptr);
    EXPECT_EQ(table->delegate(), nullptr);
    vclock.clock.advance(1000); // the animation's steps would tell the scroll delegate
    window.sendTouch(TouchPhase::Ended, QPointF(100, 300)); // the tap would tell the delegate
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_TRUE(table->visibleCells().empty());
}

TEST_F(TableFixture, AnUnregisteredReuseIdentifierIsAnErrorAndCellsComeSized) {
    std::vector<QString> errors;
    auto previous = kit::setProgrammingErrorHandler([&](const QString& m) { errors.push_back(m); });
    auto stray = table->dequeueReusableCell("nobody", IndexPath{0, 3});
    kit::setProgrammingErrorHandler(previous);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].contains("nobody"));
    ASSERT_TRUE(stray); // the program carries on with a plain cell
    // A dequeued cell already has its row's frame when the data source configures it.
    auto cell = table->dequeueReusableCell("row", IndexPath{0, 3});
    EXPECT_EQ(cell->frame(), table->rectForRowAtIndexPath({0, 3}));
}

TEST_F(TableFixture, AnimatedDeleteAndInsertSlideTheRowsAndKeepTheSelection) {
    rows.counts = {20};
    table->reloadData();
    table->layoutIfNeeded();
    table->selectRowAtIndexPath({0, 5}, false);
    auto selectedCell = table->cellForRowAtIndexPath({0, 5});
    const int created = table->cellsCreated();

    rows.counts = {19};
    table->deleteRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::Fade);
    // The model and the selection change at once; the same cell now stands for row 4.
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 4}}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 4}), selectedCell);
    EXPECT_TRUE(selectedCell->isSelected());
    EXPECT_EQ(selectedCell->frame(), table->rectForRowAtIndexPath({0, 4}));

    // Half-way the rows below the deleted one are between their places.
    vclock.clock.advance(150);
    const QImage half = window.renderImage(1);
    half.save(uitest::screenshotFolder() + "/table-delete-half-way.png");
    vclock.clock.advance(500);
    uitest::drainMain();
    const QImage end = window.renderImage(1);
    end.save(uitest::screenshotFolder() + "/table-delete-done.png");
    // Just inside the top of row 4: the selected row has slid there only at the end.
    const int y = int(table->rectForRowAtIndexPath({0, 4}).top()) + 4;
    EXPECT_NE(uitest::pixel(half, 300, y), uitest::pixel(end, 300, y));
    EXPECT_EQ(uitest::pixel(end, 300, y), uitest::pixel(end, 300, y + 30));
    // The deleted row's cell went back to the pool; no cell was made for the rows that moved.
    int cells = 0;
    for (const auto& v : table->subviews())
        cells += dynamic_cast<TableViewCell*>(v.get()) ? 1 : 0;
    EXPECT_EQ(std::size_t(cells), table->visibleCells().size());
    EXPECT_LE(table->cellsCreated(), created + 1);

    rows.counts = {20};
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 5}}));
    vclock.clock.advance(500);
    uitest::drainMain();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 5}), selectedCell);
    EXPECT_DOUBLE_EQ(table->cellForRowAtIndexPath({0, 0})->alpha(), 1.0);
}

TEST_F(TableFixture, SectionHeadersAreReusedWhileScrolling) {
    rows.counts = std::vector<int>(60, 3);
    rows.titles = std::vector<QString>(60, "Section");
    table->reloadData();
    table->layoutIfNeeded();
    for (int step = 0; step < 120; ++step) {
        table->setContentOffset(QPointF(0, step * 67.0));
        table->layoutIfNeeded();
    }
    // About five sections fit on screen; scrolling past sixty makes no more header views.
    EXPECT_LE(table->headerFootersCreated(), 8);
    auto header = table->headerViewForSection(table->indexPathsForVisibleRows().front().section);
    ASSERT_TRUE(header);
    EXPECT_EQ(static_cast<TableViewHeaderFooterView&>(*header).textLabel().text(), "Section");
}

namespace {
// Rows whose even cells carry the row options (mark pictures, a gap, no separator) and whose
// odd cells are plain, as lists with check boxes of their own keep them.
struct OptionRows : Rows {
    QImage on{8, 8, QImage::Format_ARGB32};
    QImage off{8, 8, QImage::Format_ARGB32};
    OptionRows() {
        on.fill(Qt::red);
        off.fill(Qt::blue);
        counts = {4};
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath ip) override {
        auto cell = t.dequeueReusableCell(ip.row % 2 ? "plain" : "marked", ip);
        return cell;
    }
};
} // namespace

TEST(TableViewRowOptions, MarksGapAndSeparatorFollowTheRowsOptionsAndTheEditingMode) {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    OptionRows rows;
    auto table = std::make_shared<TableView>(QRectF(0, 0, 375, 667));
    table->registerCell("marked", [&rows] {
        auto cell = std::make_shared<TableViewCell>("marked");
        cell->setEditingSelectionMarks(rows.on, rows.off);
        cell->setRowGap(1);
        cell->setDrawsSeparator(false);
        return cell;
    });
    table->registerClass<TableViewCell>("plain");
    table->setRowHeight(60);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    window.setRootView(table);
    table->layoutIfNeeded();
    auto cell = [&](int row) { return table->cellForRowAtIndexPath({0, row}); };
    EXPECT_EQ(cell(0)->frame(), QRectF(0, 0, 375, 59));
    EXPECT_EQ(cell(1)->frame(), QRectF(0, 60, 375, 60));

    struct Case {
        const char* name;
        bool multiple;
        bool marks; // whether the marked rows show their marks
    } cases[] = {
        {"editing with multiple selection", true, true},
        {"editing with single selection", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->setAllowsMultipleSelectionDuringEditing(c.multiple);
        table->setAllowsSelectionDuringEditing(true);
        table->setEditing(true);
        table->layoutIfNeeded();
        window.tap(QPointF(200, 30));
        table->layoutIfNeeded();
        ASSERT_EQ(bool(cell(0)->editingSelectionMark()), c.marks);
        if (c.marks) {
            EXPECT_EQ(cell(0)->editingSelectionMark()->image(), rows.on) << "row 0 selected";
            EXPECT_EQ(cell(2)->editingSelectionMark()->image(), rows.off);
            EXPECT_EQ(cell(0)->contentView().frame(),
                      QRectF(TableViewCell::kEditingMarkWidth, 0,
                             375 - TableViewCell::kEditingMarkWidth, 59));
        } else {
            EXPECT_EQ(cell(0)->contentView().frame().left(), 0);
        }
        EXPECT_EQ(cell(1)->editingSelectionMark(), nullptr) << "a row without pictures";
        EXPECT_EQ(cell(1)->contentView().frame().left(), 0);
        table->setEditing(false);
        table->layoutIfNeeded();
        EXPECT_EQ(cell(0)->editingSelectionMark(), nullptr) << "browsing again";
        EXPECT_EQ(cell(0)->contentView().frame().left(), 0);
    }

    // The plain rows draw the table's separator line at their bottom; the marked rows none.
    const QImage shot = window.renderImage(2);
    EXPECT_NE(shot.pixelColor(400, 239), QColor(Qt::white)) << "plain row's separator";
    EXPECT_EQ(shot.pixelColor(400, 117), QColor(Qt::white)) << "marked row's bottom";
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}
