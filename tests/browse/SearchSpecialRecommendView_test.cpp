// The related-topics block: the strip's and the list's sizes, the title font rule, a tap opening
// the topic on the screen on top (strip taps reported, list taps not), "更多" built hidden.
#include "BrowseFixture.h"

#include "browse/BottomSpecialRecommendCells.h"
#include "browse/SearchSpecialRecommendView.h"
#include "browse/SpecialDetailViewController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

// Keeps each reported topic in order, so a test can check how many reports came as well as what
// they held.
struct Recorder : SpecialRecommendDelegate {
    std::vector<QJsonObject> seen;
    void specialRecommendSeletedWithData(const QJsonObject& dic) override { seen.push_back(dic); }
};

class RelatedTopicsTest : public BrowseTest {
protected:
    // Builds `n` topics with ids counting up from 300 and the three titles used in turn, so
    // topics(3) gives ids 300, 301 and 302. Tests match a tapped row to its topic by these ids.
    // The covers are addressed on the fixture's server, which lets the screenshots check real
    // pictures.
    std::vector<model::SpecialModelPtr> topics(int n) {
        std::vector<model::SpecialModelPtr> out;
        const char* titles[] = {"年度高分佳作", "治愈系动画", "古装剧精选"};
        for (int i = 0; i < n; ++i) {
            auto m = std::make_shared<model::SpecialModel>();
            m->specialId = QString::number(300 + i);
            m->specialTitle = titles[i % 3];
            m->specialMediaCount = "6";
            m->specialPic = server->baseUrl() + QStringLiteral("/static/topic/%1.png").arg(300 + i);
            out.push_back(m);
        }
        return out;
    }
    // A screen on a navigation stack in the window holding `block` under its bar.
    std::shared_ptr<QRXBaseViewController> host(const std::shared_ptr<View>& block) {
        makeWindowIfNeeded();
        // A tap on a topic opens another screen, so the block needs a navigation stack around it.
        // `nav` is a fixture member and keeps the screen and the block alive after the test body's
        // locals are gone.
        auto root = std::make_shared<QRXBaseViewController>();
        nav = std::make_shared<NavigationController>(root);
        ViewController::setRootViewController(*window, nav);
        settle();
        root->view()->setBackgroundColor(QColor("#f2f2f2"));
        // Only the top is moved: the width and the height stay as the block's setters left them.
        QRectF f = block->frame();
        f.moveTop(100);
        block->setFrame(f);
        root->view()->addSubview(block);
        settle();
        return root;
    }
    // Gives null when the screen on top is of another kind, which the callers assert on. host()
    // must have run first, since it creates `nav`.
    SpecialDetailViewController* topDetail() {
        return dynamic_cast<SpecialDetailViewController*>(nav->viewControllers().back().get());
    }
};

TEST_F(RelatedTopicsTest, TheStripOpensATopicAndReportsIt) {
    // The height of 10 is a throwaway: the block is expected to size itself to 149 from its
    // contents.
    auto block = std::make_shared<SearchSpecialRecommendView>(QRectF(0, 0, 375, 10));
    block->setDataArray(topics(3));
    block->setTitleStr("相关专题");
    Recorder recorder;
    block->setDelegate(&recorder);
    block->setHiddenMoreBtn(true);
    EXPECT_EQ(block->frame().height(), 149);
    EXPECT_EQ(block->collectionView().frame(), QRectF(0, 51, 375, 97));
    EXPECT_EQ(block->titleLabel().font(), Fonts::named("PingFangSC-Medium", 16));
    EXPECT_TRUE(block->moreBtn().isHidden());
    host(block);
    // Taken before the tap, because the tap covers the strip with the topic's screen.
    const QImage strip = browseScreenshot("related_topics_strip");

    auto cell = block->collectionView().cellForItemAtIndexPath(IndexPath{0, 0});
    ASSERT_TRUE(cell);
    // The title is written over the bar, and the first card shows its cover and its name.
    EXPECT_GT(pixels::darkIn(strip, pixels::frameOf(block->titleLabel(), strip)), 30)
        << "the block's title is written";
    auto* card = dynamic_cast<BottomSpecialRecommendCollectionViewCell*>(cell.get());
    ASSERT_TRUE(card);
    EXPECT_TRUE(browsetest::showsItsPicture(strip, card->imageView())) << "the card's cover";
    EXPECT_GT(pixels::darkIn(strip, pixels::frameOf(card->specialTitle(), strip)), 30)
        << "the card's name is written";
    EXPECT_EQ(cell->frame().size(), QSizeF(322, 72));
    tapView(*cell);
    // Moves the virtual clock on by a second and settles, so that the stack is read after the tap
    // has taken effect.
    clock.clock.advance(1000);
    settle();
    SpecialDetailViewController* detail = topDetail();
    ASSERT_TRUE(detail);
    // The first topic as the detail screen receives it: `type` carries the title and `tag` the id.
    // The delegate must be handed the same three entries.
    const QJsonObject dic{{"type", "年度高分佳作"}, {"pid", "2"}, {"tag", "300"}};
    EXPECT_EQ(detail->dataDic(), dic);
    EXPECT_EQ(detail->qztitle(), "年度高分佳作");
    ASSERT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(recorder.seen[0], dic);
    // `recorder` is a local while the block lives on in `nav`, so the delegate pointer is cleared
    // before it dangles.
    block->setDelegate(nullptr);
}

TEST_F(RelatedTopicsTest, TheListGrowsWithItsTopicsAndReportsNothing) {
    // Each topic adds 87 to a base of 51: one gives 138, three give 312. The table takes the
    // height less 52, so it is 260 high for three topics, and for none the -1 is held at 0.
    struct Case {
        int topics;
        double height;
    } cases[] = {{0, 51}, {1, 138}, {3, 87 * 3 + 51}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topics);
        // A new block for each case, never placed in a window: the sizes must come from the
        // setters alone. No title is set either, so the default one is checked.
        SearchSpecialRecommendView block;
        block.setDataArray(topics(c.topics));
        block.setHiddenMoreBtn(false);
        EXPECT_EQ(block.frame().height(), c.height);
        EXPECT_EQ(block.tableView().frame().height(), std::max(0.0, c.height - 52));
        EXPECT_EQ(block.titleLabel().text(), "专题推荐");
        EXPECT_EQ(block.titleLabel().font().pointSizeF(),
                  Fonts::named("PingFangSC-Semibold", 18).pointSizeF());
    }

    auto block = std::make_shared<SearchSpecialRecommendView>();
    block->setDataArray(topics(3));
    Recorder recorder;
    block->setDelegate(&recorder);
    block->setHiddenMoreBtn(false);
    host(block);
    const QImage list = browseScreenshot("related_topics_list");
    // Every row shows its cover and its name under the block's title.
    EXPECT_GT(pixels::darkIn(list, pixels::frameOf(block->titleLabel(), list)), 30)
        << "the block's title is written";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The shared pointer returned here is a temporary, so the raw pointer relies on the table
        // keeping the row.
        auto* shown = dynamic_cast<BottomSpecialRecommendTableViewCell*>(
            block->tableView().cellForRowAtIndexPath(IndexPath{0, i}).get());
        ASSERT_TRUE(shown);
        EXPECT_TRUE(browsetest::showsItsPicture(list, shown->cusImageView())) << "the row's cover";
        EXPECT_GT(pixels::darkIn(list, pixels::frameOf(shown->specialTitle(), list)), 30)
            << "the row's name is written";
    }
    // The third topic, so its tag below is 302.
    auto* row = dynamic_cast<BottomSpecialRecommendTableViewCell*>(
        block->tableView().cellForRowAtIndexPath(IndexPath{0, 2}).get());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->mediaCount().text(), "6部影片");
    tapView(*row);
    clock.clock.advance(1000);
    settle();
    ASSERT_TRUE(topDetail());
    EXPECT_EQ(topDetail()->dataDic().value("tag").toString(), "302");
    // The recorder was attached before the tap, so an empty list means the row reported nothing.
    EXPECT_TRUE(recorder.seen.empty());
    block->setDelegate(nullptr);
}

} // namespace

namespace {

// A table of topic rows as the favourites topics tab builds it: rows 92 high, multiple selection
// while editing.
struct TopicTable : TableViewDataSource, TableViewDelegate {
    std::vector<model::SpecialModelPtr> rows;
    int numberOfRowsInSection(TableView&, int) override { return int(rows.size()); }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& table, IndexPath ip) override {
        // The cast is unchecked and relies on this class being registered under the identifier
        // before the table asks for rows.
        auto row = std::static_pointer_cast<BottomSpecialRecommendTableViewCell>(
            table.dequeueReusableCell(BottomSpecialRecommendTableViewCell::kReuseIdentifier, ip));
        row->setModel(rows.at(std::size_t(ip.row)));
        return row;
    }
};

TEST_F(RelatedTopicsTest, TopicRowsInEditModeShowTheCheckBoxesAndNoSeparators) {
    TopicTable source;
    source.rows = topics(3);
    // Three rows of 92 take 276 of the 400, so all of them are in view and can be looked up
    // without scrolling.
    auto table = std::make_shared<TableView>(QRectF(0, 0, 375, 400));
    table->setRowHeight(92);
    table->registerClass<BottomSpecialRecommendTableViewCell>(
        BottomSpecialRecommendTableViewCell::kReuseIdentifier);
    table->setAllowsMultipleSelectionDuringEditing(true);
    table->setDataSource(&source);
    table->setDelegate(&source);
    auto screen = host(table);
    // Looks the row up anew at each use, so no pointer is held across the changes of editing mode.
    auto row = [&](int i) {
        return dynamic_cast<BottomSpecialRecommendTableViewCell*>(
            table->cellForRowAtIndexPath({0, i}).get());
    };
    ASSERT_NE(row(0), nullptr);
    EXPECT_EQ(row(0)->frame(), QRectF(0, 0, 375, 91)) << "1 pt off each row";
    EXPECT_EQ(row(1)->frame().top(), 92);
    EXPECT_EQ(row(0)->editingSelectionMark(), nullptr) << "no mark while browsing";
    EXPECT_EQ(row(0)->contentView().frame().left(), 0);

    // Editing must be on before the tap, so that the tap ticks the row.
    table->setEditing(true, true);
    settle();
    tapView(*row(1));
    const QImage on = Resources::image("ic_checkbox");
    const QImage off = Resources::image("ic_checkbox_none");
    for (int i = 0; i < 3; ++i) {
        ImageView* mark = row(i)->editingSelectionMark();
        ASSERT_NE(mark, nullptr) << i;
        EXPECT_FALSE(mark->isHidden());
        EXPECT_EQ(mark->image(), i == 1 ? on : off) << i;
        EXPECT_EQ(row(i)->contentView().frame().left(), TableViewCell::kEditingMarkWidth);
    }
    const QImage shot = browseScreenshot("topic_rows_edit_mode");
    // The ticked mark is orange, the others are not; each cover is drawn beside its mark.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Half the circle's expected share is the threshold, which leaves room for smoothed edges.
        // Comparing with `i == 1` checks both sides: row 1 must pass it and the others must not.
        const QRect mark = pixels::frameOf(*row(i)->editingSelectionMark(), shot);
        // The mark's circle is about a tenth of the editing column it sits in.
        EXPECT_EQ(pixels::colourIn(shot, mark, QColor("#ffad43"), 40) > pixels::areaOf(mark) / 20,
                  i == 1)
            << "only the ticked row's mark is orange";
        EXPECT_TRUE(browsetest::showsItsPicture(shot, row(i)->cusImageView())) << "the row's cover";
    }
    // No separator line is drawn: the 1-pt gap shows the table's white background, and the
    // row's bottom edge keeps the row's own white.
    const QPointF gap = table->convertRectTo(QRectF(200, 91, 1, 1), nullptr).topLeft() * 2;
    // Row 0 ends at 91 and row 1 starts at 92, so y 91 is the gap. The factor 2 turns points into
    // screenshot pixels; one pixel higher is the last line of row 0.
    EXPECT_EQ(shot.pixelColor(gap.toPoint()), QColor(Qt::white)) << "the gap";
    EXPECT_EQ(shot.pixelColor((gap - QPointF(0, 1)).toPoint()), QColor(Qt::white))
        << "where a separator would be";

    // A second tap on the same row must untick it while editing goes on.
    tapView(*row(1));
    EXPECT_EQ(row(1)->editingSelectionMark()->image(), off) << "deselected again";
    table->setEditing(false, true);
    settle();
    EXPECT_EQ(row(1)->editingSelectionMark(), nullptr);
    EXPECT_EQ(row(1)->contentView().frame().left(), 0);
    // The table outlives `source`, since the screen in `nav` holds it, so both raw pointers are
    // cleared here.
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
    (void)screen;
}

} // namespace
