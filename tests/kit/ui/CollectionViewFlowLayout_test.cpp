// The flow layout's line rules: left-aligned chips of varied widths wrap with the fixed spacing,
// every line starting at the left edge (a lone item too); a justified grid's last line keeps the
// columns of the lines above; the content height is known once the collection view has laid out.
#include "kit/ui/CollectionView.h"
#include "kit/ui/CollectionViewFlowLayout.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

TEST(CollectionViewFlowLayout, LeftAlignedLinesWrapAtTheLeftEdgeWithTheFixedSpacing) {
    CollectionViewFlowLayout layout;
    layout.lineAlignment = FlowLineAlignment::Left;
    layout.minimumLineSpacing = 12;
    layout.minimumInteritemSpacing = 12;
    // 100 wide: 40 + 12 + 30 fit (82), a 20 after them does not (114); 90 alone; then 10 and 10.
    const std::vector<double> widths{40, 30, 50, 90, 10, 10};
    CollectionViewFlowLayout::Source source;
    source.items = [&](int) { return int(widths.size()); };
    source.itemSize = [&](IndexPath ip) { return QSizeF(widths[std::size_t(ip.row)], 30); };
    std::vector<CollectionViewFlowLayout::SectionFrames> frames;
    const QSizeF content = layout.prepare(source, QSizeF(100, 500), frames);
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<QRectF> expected{{0, 0, 40, 30},  {52, 0, 30, 30},  {0, 42, 50, 30},
                                       {0, 84, 90, 30}, {0, 126, 10, 30}, {22, 126, 10, 30}};
    EXPECT_EQ(frames[0].items, expected);
    EXPECT_EQ(content, QSizeF(100, 156));

    // The justified rule spreads a full line and centres a lone item: the two rules differ.
    layout.lineAlignment = FlowLineAlignment::Justified;
    layout.prepare(source, QSizeF(100, 500), frames);
    EXPECT_EQ(frames[0].items[1].right(), 100);
    EXPECT_EQ(frames[0].items[2].left(), 25);
}

// The justified rule on a three-column grid (items 100 wide, 10 apart at least, 340 across:
// 20 spare, so full lines are 120 apart). The last line keeps the columns whatever it holds.
TEST(CollectionViewFlowLayout, TheLastLineOfEqualItemsKeepsTheGridsColumns) {
    CollectionViewFlowLayout layout;
    layout.minimumLineSpacing = 10;
    layout.minimumInteritemSpacing = 10;
    struct Case {
        const char* name;
        std::vector<double> widths;
        std::vector<double> lastLineXs; // left edges of the last line's items
    } cases[] = {
        {"a full last line", std::vector<double>(12, 100), {0, 120, 240}},
        {"two on the last line", std::vector<double>(11, 100), {0, 120}},
        {"one on the last line", std::vector<double>(10, 100), {0}},
        {"one item alone is centred", {100}, {120}},
        {"two alone keep the columns", {100, 100}, {0, 120}},
        {"unequal sizes keep the minimum spacing", {100, 100, 100, 90, 90}, {0, 100}},
    };
    for (const auto& c : cases) {
        CollectionViewFlowLayout::Source source;
        source.items = [&](int) { return int(c.widths.size()); };
        source.itemSize = [&](IndexPath ip) { return QSizeF(c.widths[std::size_t(ip.row)], 40); };
        std::vector<CollectionViewFlowLayout::SectionFrames> frames;
        layout.prepare(source, QSizeF(340, 500), frames);
        ASSERT_EQ(frames.size(), 1u) << c.name;
        const auto& items = frames[0].items;
        const double lastTop = items.back().top();
        std::vector<double> xs;
        for (const auto& r : items)
            if (r.top() == lastTop)
                xs.push_back(r.left());
        EXPECT_EQ(xs, c.lastLineXs) << c.name;
    }
}

struct Chips : CollectionViewDataSource {
    int numberOfItemsInSection(CollectionView&, int) override { return 5; }
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView& v,
                                                               IndexPath ip) override {
        return v.dequeueReusableCell("chip", ip);
    }
};

TEST(CollectionViewFlowLayout, TheCollectionViewKnowsItsContentHeightAfterLayout) {
    CollectionViewFlowLayout layout;
    layout.lineAlignment = FlowLineAlignment::Left;
    layout.itemSize = QSizeF(70, 30);
    layout.minimumLineSpacing = 12;
    layout.minimumInteritemSpacing = 12;
    auto view = std::make_shared<CollectionView>(QRectF(0, 0, 200, 40), layout);
    view->registerClass<CollectionViewCell>("chip");
    Chips chips;
    view->setDataSource(&chips);
    view->reloadData();
    view->layoutIfNeeded();
    // Two chips a line (70 + 12 + 70 = 152; a third would need 234): three lines.
    EXPECT_EQ(view->contentSize().height(), 30 * 3 + 12 * 2);
    EXPECT_EQ(view->frameForItemAtIndexPath({0, 4}).topLeft(), QPointF(0, 84));
    view->setDataSource(nullptr);
}

} // namespace
