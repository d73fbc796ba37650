// The stretching-header layout: the first header grows by the distance the grid is pulled below
// its top and keeps its top edge at the top of the view; nothing moves unless pulled.
#include "user/BrelCustomCollectionViewFlowLayout.h"

#include "kit/ui/CollectionView.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

// Supplies two sections of six cells, with a header view for each section. Views are dequeued
// under "item" and "head", so both identifiers must be registered on the collection view before
// its first layout.
struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    int numberOfSectionsInCollectionView(CollectionView&) override { return 2; }
    int numberOfItemsInSection(CollectionView&, int) override { return 6; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& c,
                                                               IndexPath ip) override {
        return c.dequeueReusableCell("item", ip);
    }
    std::shared_ptr<CollectionReusableView>
    viewForSupplementaryElementOfKind(CollectionView& c, const QString& kind,
                                      IndexPath ip) override {
        return c.dequeueReusableSupplementaryView(kind, "head", ip);
    }
};

TEST(BrelCustomCollectionViewFlowLayout, FirstHeaderStretchesByThePull) {
    BrelCustomCollectionViewFlowLayout layout;
    layout.headerReferenceSize = QSizeF(375, 100);
    // The stretch depends on the content offset, so the layout has to be asked again on each
    // scroll step. Without this flag the frames worked out at rest would stay in use.
    EXPECT_TRUE(layout.invalidatesOnBoundsChange);
    const QRectF header(0, 0, 375, 100);
    // The pull is -(offsetY + topInset): with an inset of 20 and an offset of -70 it is 50, so a
    // header of 100 becomes 150 high with its top at -50. The last case has the same pull, 250 -
    // 300 = -50, but the negated inset of 300 exceeds 150 and sets the height.
    struct Case {
        const char* name;
        double topInset;
        double offsetY;
        QString kind;
        int section;
        QRectF expected;
    } cases[] = {
        {"pulled 50 below a top inset of 0", 0, -50, kElementKindSectionHeader, 0,
         QRectF(0, -50, 375, 150)},
        {"pulled 50 below a top inset of 20", 20, -70, kElementKindSectionHeader, 0,
         QRectF(0, -50, 375, 150)},
        {"at rest", 0, 0, kElementKindSectionHeader, 0, header},
        {"resting on a top inset of 20", 20, -20, kElementKindSectionHeader, 0, header},
        {"scrolled up", 0, 80, kElementKindSectionHeader, 0, header},
        {"not the first header", 0, -50, kElementKindSectionHeader, 1, header},
        {"a footer", 0, -50, kElementKindSectionFooter, 0, header},
        {"an item", 0, -50, QString(), 0, header},
        {"at least the negated top inset", -300, 250, kElementKindSectionHeader, 0,
         QRectF(0, -50, 375, 300)},
    };
    for (const Case& c : cases) {
        // The context is filled by hand, so the frame is computed without a view. Section 0 is
        // named as the first header, which is why the case with section 1 keeps its frame under
        // the same pull of 50.
        CollectionViewFlowLayout::Context context;
        context.contentInset.top = c.topInset;
        context.contentOffset = QPointF(0, c.offsetY);
        context.firstHeaderSection = 0;
        const QRectF got = BrelCustomCollectionViewFlowLayout::stretchedFrame(
            layout, {c.kind, {c.section, 0}, header}, context);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Through a grid: the header view on screen follows the pull on every scroll step.
TEST(BrelCustomCollectionViewFlowLayout, GridHeaderFollowsThePullStepByStep) {
    BrelCustomCollectionViewFlowLayout layout;
    layout.itemSize = QSizeF(100, 100);
    // The width of 0 has no effect here: the header takes the grid's full width, as the resting
    // frame of 375 by 120 shows.
    layout.headerReferenceSize = QSizeF(0, 120);
    Grid grid;
    auto view = std::make_shared<CollectionView>(QRectF(0, 0, 375, 600), layout);
    view->registerClass<CollectionViewCell>("item");
    view->registerSupplementaryClass<CollectionReusableView>(kElementKindSectionHeader, "head");
    view->setDataSource(&grid);
    view->setDelegate(&grid);
    view->layoutIfNeeded();
    const QRectF rest = view->frameForSupplementaryElement(kElementKindSectionHeader, 0);
    EXPECT_EQ(rest, QRectF(0, 0, 375, 120));
    // Going from 10 to 50 and back to 0 shows that each stretch starts from the resting frame and
    // does not add up: at 50 the height is 170, not 180, and at 0 it is 120 again.
    for (const double pull : {10.0, 50.0, 0.0}) {
        view->setContentOffset(QPointF(0, -pull), false);
        view->layoutIfNeeded();
        const QRectF expected(0, -pull, 375, 120 + pull);
        EXPECT_EQ(view->frameForSupplementaryElement(kElementKindSectionHeader, 0), expected)
            << pull;
        ASSERT_TRUE(view->supplementaryView(kElementKindSectionHeader, 0));
        // The layout's answer is checked above; this checks that the live header view was really
        // given that frame.
        EXPECT_EQ(view->supplementaryView(kElementKindSectionHeader, 0)->frame(), expected);
    }
    // The pull is back at 0 here, so the first item must start right below the resting header of
    // 120.
    EXPECT_EQ(view->frameForItemAtIndexPath({0, 0}).top(), 120) << "items stay where they were";
    // The view was handed plain pointers to the local grid, so they are cleared before the locals
    // go out of scope.
    view->setDataSource(nullptr);
    view->setDelegate(nullptr);
}

} // namespace
