// Tests of the collection view and its flow layout: a three-column grid with section headers
// and footers where the platform puts them, a horizontal paged strip, reuse and taps.
#include "UiTestHelpers.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

// Feeds a collection view from a small in-memory data source and checks the frames, visible cells,
// offsets and selections that come back. Each test registers the "item" cell, and for the
// sectioned grid a "band" class per kind, before the first layout, because Grid dequeues by those
// names while the view lays out. Grid answers from a vector of counts that a test may replace
// beforehand, and records taps in selected. Expected frames are worked out by hand from the
// numbers given to the layout. Where touches matter, the view hangs in a Window under a virtual
// clock.
struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    std::vector<int> counts{7, 3};
    std::vector<IndexPath> selected;
    int numberOfSectionsInCollectionView(CollectionView&) override { return int(counts.size()); }
    int numberOfItemsInSection(CollectionView&, int s) override { return counts[s]; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& c,
                                                               IndexPath ip) override {
        return c.dequeueReusableCell("item", ip);
    }
    std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView& c, const QString& kind,
                                      IndexPath ip) override {
        return c.dequeueReusableSupplementaryView(kind, "band", ip);
    }
    void didSelectItemAtIndexPath(CollectionView&, IndexPath ip) override {
        selected.push_back(ip);
    }
};

// In a 355-point view three items take 325 points and two minimum gaps 10, so three fit and 20
// points are spare; a fourth would need 433 for the items alone. The expected y positions rest on
// this count of three a line.
CollectionViewFlowLayout episodeGrid() {
    CollectionViewFlowLayout layout;
    layout.itemSize = QSizeF((355 - 30) / 3.0, 54);
    layout.minimumInteritemSpacing = 5;
    layout.minimumLineSpacing = 9;
    // The width of 0 plays no part: a band spans the whole view, 355 points in the frames checked
    // below.
    layout.headerReferenceSize = QSizeF(0, 30);
    layout.footerReferenceSize = QSizeF(0, 10);
    return layout;
}

TEST(CollectionView, GridLinesAndSectionHeadersFallWhereThePlatformPutsThem) {
    Grid grid;
    auto view = std::make_shared<CollectionView>(QRectF(0, 0, 355, 600), episodeGrid());
    view->registerClass<CollectionViewCell>("item");
    view->registerSupplementaryClass<CollectionReusableView>(kElementKindSectionHeader, "band");
    view->registerSupplementaryClass<CollectionReusableView>(kElementKindSectionFooter, "band");
    view->setDataSource(&grid);
    view->setDelegate(&grid);
    // Layout asks the grid for its counts and cells, so the classes and the data source must be in
    // place by now.
    view->layoutIfNeeded();

    const double w = 325 / 3.0;
    // The spare 355 - 325 - 10 = 20 adds 10 to each gap, making 15. The second column then starts
    // at 123.33 and the third at 246.67, flush with the right edge.
    const double gap = 5 + (355 - 3 * w - 10) / 2; // spare room spread over the two gaps
    struct Case {
        const char* name;
        IndexPath ip;
        QRectF frame;
    } cases[] = {
        {"first item under the header", {0, 0}, QRectF(0, 30, w, 54)},
        {"second column spread", {0, 1}, QRectF(w + gap, 30, w, 54)},
        {"third column at the right edge", {0, 2}, QRectF(355 - w, 30, w, 54)},
        {"second line after line spacing", {0, 3}, QRectF(0, 30 + 54 + 9, w, 54)},
        {"lone last item stays left", {0, 6}, QRectF(0, 30 + 2 * 63, w, 54)},
        {"next section after footer and header",
         {1, 0},
         QRectF(0, 30 + 3 * 54 + 2 * 9 + 10 + 30, w, 54)},
    };
    for (const auto& c : cases) {
        const QRectF f = view->frameForItemAtIndexPath(c.ip);
        // A third of 325 has no exact double, so item frames are compared with a tolerance.
        EXPECT_NEAR(f.x(), c.frame.x(), 0.01) << c.name;
        EXPECT_NEAR(f.y(), c.frame.y(), 0.01) << c.name;
        EXPECT_NEAR(f.width(), c.frame.width(), 0.01) << c.name;
    }
    EXPECT_EQ(view->frameForSupplementaryElement(kElementKindSectionHeader, 0),
              QRectF(0, 0, 355, 30));
    // Three lines of 54 and two spacings of 9 make 180, so the first footer starts at 210 and the
    // next header at 220.
    EXPECT_EQ(view->frameForSupplementaryElement(kElementKindSectionFooter, 0),
              QRectF(0, 30 + 3 * 54 + 2 * 9, 355, 10));
    EXPECT_EQ(view->frameForSupplementaryElement(kElementKindSectionHeader, 1),
              QRectF(0, 30 + 3 * 54 + 2 * 9 + 10, 355, 30));
    // Each section adds 40 for its header and footer: 80 + 180 + 54 = 314. That is less than the
    // view's 600, so all ten items have a cell without scrolling.
    EXPECT_DOUBLE_EQ(view->contentSize().height(), 2 * 40 + 3 * 54 + 2 * 9 + 54);
    EXPECT_EQ(view->visibleCells().size(), 10u);
    ASSERT_TRUE(view->supplementaryView(kElementKindSectionHeader, 1));
    EXPECT_EQ(view->supplementaryView(kElementKindSectionHeader, 1)->frame(),
              view->frameForSupplementaryElement(kElementKindSectionHeader, 1));
    view->setDataSource(nullptr);
    view->setDelegate(nullptr);
}

TEST(CollectionView, HorizontalPagedStripScrollsToAnItemAndReusesCells) {
    testsupport::ScopedVirtualClock vclock;
    Window window(QSize(375, 667));
    Grid grid;
    grid.counts = {20};
    CollectionViewFlowLayout layout;
    layout.scrollDirection = ScrollDirection::Horizontal;
    layout.itemSize = QSizeF(375, 300);
    // Without spacing one item is exactly one page. A spacing of 10 would put item 12 at 4620
    // while its page starts at 4500.
    layout.minimumLineSpacing = 0;
    layout.minimumInteritemSpacing = 0;
    auto view = std::make_shared<CollectionView>(QRectF(0, 0, 375, 300), layout);
    view->setPagingEnabled(true);
    view->registerClass<CollectionViewCell>("item");
    view->setDataSource(&grid);
    view->setDelegate(&grid);
    auto root = std::make_shared<View>();
    window.setRootView(root);
    root->addSubview(view);
    view->layoutIfNeeded();

    EXPECT_EQ(view->contentSize(), QSizeF(20 * 375, 300));
    EXPECT_EQ(view->frameForItemAtIndexPath({0, 3}), QRectF(3 * 375, 0, 375, 300));
    view->scrollToItemAtIndexPath({0, 12}, CollectionViewScrollPosition::Left, false);
    view->layoutIfNeeded();
    EXPECT_EQ(view->contentOffset(), QPointF(12 * 375, 0));
    // Items 11 and 13 only touch the edges of the visible range, 4500 to 4875, and touching does
    // not count as visible.
    EXPECT_EQ(view->indexPathsForVisibleItems(), (std::vector<IndexPath>{{0, 12}}));

    // A short flick to the left turns one page and settles on it.
    uitest::drag(window, vclock.clock, QPointF(300, 100), QPointF(200, 100), 5, 16);
    // The drag covers 100 of 375 points, less than half a page, so going to the nearest page would
    // fall back to 4500. Reaching 4875 shows that the flick's speed decides. The second of virtual
    // time lets the page settle.
    vclock.clock.advance(1000);
    view->layoutIfNeeded();
    EXPECT_EQ(view->contentOffset(), QPointF(13 * 375, 0));
    // Items 12 and 13 share the screen while the page turns, so two cells are the least possible;
    // the bound leaves room for one more.
    EXPECT_LE(view->cellsCreated(), 3);

    window.tap(QPointF(100, 100));
    // The tap lands at 4875 + 100 = 4975 in the content, which is inside item 13. A single entry
    // also shows that the drag selected nothing.
    EXPECT_EQ(grid.selected, (std::vector<IndexPath>{{0, 13}}));
    EXPECT_TRUE(view->cellForItemAtIndexPath({0, 13})->isSelected());
    // The window was declared before the grid and keeps the view alive after the grid is
    // destroyed, so the view is detached here.
    view->setDataSource(nullptr);
    view->setDelegate(nullptr);
}

TEST(CollectionView, AScreenThatGoesFirstLeavesNoDanglingDataSourceOrDelegate) {
    testsupport::ScopedVirtualClock vclock;
    Window window(QSize(375, 667));
    // Held by pointer so that the test can destroy it while the view is still in use.
    auto grid = std::make_unique<Grid>();
    grid->counts = {60};
    auto view = std::make_shared<CollectionView>(QRectF(0, 0, 355, 600), episodeGrid());
    view->registerClass<CollectionViewCell>("item");
    view->registerSupplementaryClass<CollectionReusableView>(kElementKindSectionHeader, "band");
    view->registerSupplementaryClass<CollectionReusableView>(kElementKindSectionFooter, "band");
    view->setDataSource(grid.get());
    view->setDelegate(grid.get());
    window.setRootView(view);
    view->layoutIfNeeded();
    // The screen goes while a scroll animation runs and a finger is down on an item.
    view->setContentOffset(QPointF(0, 300), true);
    vclock.clock.advance(50);
    window.sendTouch(TouchPhase::Began, QPointF(50, 60));
    // Destroyed without detaching it from the view first: the view must find both pointers cleared
    // by itself.
    grid.reset();

    EXPECT_EQ(view->dataSource(), nullptr);
    EXPECT_EQ(view->collectionDelegate(), nullptr);
    // Runs out the rest of the scroll animation, then lifts the finger, which would otherwise
    // report a selection. Neither may call into the destroyed grid.
    vclock.clock.advance(1000);
    window.sendTouch(TouchPhase::Ended, QPointF(50, 60));
    view->reloadData();
    view->layoutIfNeeded();
    EXPECT_TRUE(view->visibleCells().empty());
}

} // namespace

// The layout's frame hook sees each element with the grid's offset; with the bounds flag it runs
// again on every scroll step, without it the frames stay as the last layout left them.
TEST(CollectionView, FrameHookFollowsTheOffsetOnlyWhenTheLayoutAsksForBoundsChanges) {
    for (const bool followsBounds : {true, false}) {
        SCOPED_TRACE(followsBounds ? "lays out on bounds changes" : "keeps its frames");
        Grid grid;
        CollectionViewFlowLayout layout = episodeGrid();
        QStringList seen;
        // Records each call as kind/section/row, with "item" for the empty kind, so that both the
        // order and the number of calls can be checked.
        layout.adjustFrame = [&seen](const CollectionViewFlowLayout&,
                                     const CollectionViewFlowLayout::Element& e,
                                     const CollectionViewFlowLayout::Context& c) {
            seen << QStringLiteral("%1/%2/%3")
                        .arg(e.kind.isEmpty() ? "item" : e.kind.right(6))
                        .arg(e.indexPath.section)
                        .arg(e.indexPath.row);
            // Items, footers and later headers keep the flow's frame; only the first header is
            // shifted by the offset.
            if (e.kind != kElementKindSectionHeader || e.indexPath.section != c.firstHeaderSection)
                return e.frame;
            return e.frame.translated(0, c.contentOffset.y()); // pinned to the top edge
        };
        layout.invalidatesOnBoundsChange = followsBounds;
        auto view = std::make_shared<CollectionView>(QRectF(0, 0, 355, 200), layout);
        view->registerClass<CollectionViewCell>("item");
        view->registerSupplementaryClass<CollectionReusableView>(kElementKindSectionHeader, "band");
        view->registerSupplementaryClass<CollectionReusableView>(kElementKindSectionFooter, "band");
        view->setDataSource(&grid);
        view->setDelegate(&grid);
        view->layoutIfNeeded();
        // Drops the calls of the first layout, so that the list holds just the pass forced by
        // invalidateLayout.
        seen.clear();
        view->invalidateLayout();
        view->layoutIfNeeded();
        EXPECT_EQ(seen.mid(0, 3), (QStringList{"Header/0/0", "item/0/0", "item/0/1"}));
        EXPECT_EQ(seen.size(), 2 * 2 + 10) << "a header and a footer per section, every item";

        view->setContentOffset(QPointF(0, 40), false);
        view->layoutIfNeeded();
        const QRectF header = view->frameForSupplementaryElement(kElementKindSectionHeader, 0);
        // At offset 40 a header laid out again moves to y 40, the top of the visible area.
        // Otherwise it keeps the 0 it got at offset 0 and ends at 30, above that area.
        EXPECT_EQ(header, QRectF(0, followsBounds ? 40 : 0, 355, 30));
        // Pinned, the header stays on screen; left behind, it scrolled away.
        ASSERT_EQ(bool(view->supplementaryView(kElementKindSectionHeader, 0)), followsBounds);
        if (followsBounds) {
            EXPECT_EQ(view->supplementaryView(kElementKindSectionHeader, 0)->frame(), header);
        }
        EXPECT_EQ(view->frameForSupplementaryElement(kElementKindSectionHeader, 1).top(),
                  30 + 3 * 54 + 2 * 9 + 10)
            << "only the first header moves";
        // Still 314: moving a header through the hook neither lengthens nor shortens the
        // scrollable area.
        EXPECT_DOUBLE_EQ(view->contentSize().height(), 2 * 40 + 3 * 54 + 2 * 9 + 54)
            << "the content size is the flow's";
        view->setDataSource(nullptr);
        view->setDelegate(nullptr);
    }
}
