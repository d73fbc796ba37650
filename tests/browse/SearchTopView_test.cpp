// The search results' filter bar: its first look, taps on the entry already selected reporting
// nothing, a type choice, the order toggle alternating from "shown", the reset, an empty order
// list, and eleven orders (each button still its own).
#include "BrowseFixture.h"

#include "browse/SearchTopView.h"
#include "kit/ui/Button.h"

#include <QJsonObject>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

struct Reports : SearchTopViewDelegate {
    QStringList seen;
    void searchOrderViewSelectedValue(const QJsonValue& v) override {
        seen << "order:" + v.toVariant().toString();
    }
    void searchOderViewHidden(bool hidden) override { seen << (hidden ? "hidden" : "shown"); }
    void searchTypeViewSelectedValue(const QString& t) override { seen << "type:" + t; }
};

QJsonArray orders(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"order_key", QStringLiteral("排序%1").arg(i)},
                               {"order_val", i == 0 ? QString() : QString::number(i)}});
    return out;
}

class FilterBarTest : public BrowseTest {
protected:
    std::shared_ptr<SearchTopView> bar(const QJsonArray& list) {
        makeWindowIfNeeded();
        auto root = std::make_shared<View>(QRectF(0, 0, 375, 812));
        root->setBackgroundColor(QColor("#f2f2f2"));
        window->setRootView(root);
        auto b = std::make_shared<SearchTopView>(QRectF(0, 100, 375, 90));
        b->setDataArray(list);
        b->setDelegate(&reports);
        root->addSubview(b);
        settle();
        return b;
    }
    QStringList selectedTitles(const std::vector<std::shared_ptr<Button>>& buttons) {
        QStringList out;
        for (const auto& b : buttons)
            if (b->isSelected())
                out << b->title();
        return out;
    }
    Reports reports;
};

TEST_F(FilterBarTest, ChoicesReportOnceAndTheResetReportsNothing) {
    auto b = bar(orders(4));
    // First look: "全部" and the first order selected, the toggle off, the order row hidden.
    EXPECT_EQ(selectedTitles(b->typeButtons()), QStringList{"全部"});
    EXPECT_EQ(selectedTitles(b->orderButtons()), QStringList{"排序0"});
    EXPECT_FALSE(b->toggleButton().isSelected());
    EXPECT_TRUE(b->findOderView().isHidden());
    ASSERT_NE(b->bottomLine(), nullptr);
    EXPECT_EQ(b->typeButtons()[1]->frame().left(), b->typeButtons()[0]->frame().right() + 9);
    EXPECT_EQ(b->toggleButton().convertRectTo(b->toggleButton().bounds(), nullptr).right(),
              375 - 12);

    tapView(*b->typeButtons()[0]); // already selected
    EXPECT_TRUE(reports.seen.isEmpty());
    tapView(*b->typeButtons()[4]);
    EXPECT_EQ(reports.seen, QStringList{"type:4"});
    EXPECT_EQ(selectedTitles(b->typeButtons()), QStringList{"动漫"});

    // The toggle alternates, starting with the row shown.
    tapView(b->toggleButton());
    tapView(b->toggleButton());
    tapView(b->toggleButton());
    EXPECT_EQ(reports.seen, (QStringList{"type:4", "shown", "hidden", "shown"}));
    EXPECT_FALSE(b->findOderView().isHidden());

    tapView(*b->orderButtons()[0]); // already selected
    tapView(*b->orderButtons()[2]);
    EXPECT_EQ(reports.seen.last(), "order:2");
    EXPECT_EQ(reports.seen.size(), 5);

    // The reset: first entries again, nothing reported, the open row stays open.
    b->initReset();
    EXPECT_EQ(selectedTitles(b->typeButtons()), QStringList{"全部"});
    EXPECT_EQ(selectedTitles(b->orderButtons()), QStringList{"排序0"});
    EXPECT_EQ(reports.seen.size(), 5);
    EXPECT_TRUE(b->toggleButton().isSelected());
    EXPECT_FALSE(b->findOderView().isHidden());
    tapView(*b->typeButtons()[0]);
    EXPECT_EQ(reports.seen.size(), 5);
    const QImage shot = browseScreenshot("search-filter-bar");
    // The chosen type and order are orange pills, the others are not; the open order row shows
    // its titles on the bar's white.
    const QColor orange("#ffad43");
    for (const auto* row : {&b->typeButtons(), &b->orderButtons()}) {
        const QRect chosen = pixels::frameOf(*row->front(), shot);
        EXPECT_GT(pixels::colourIn(shot, chosen, orange), pixels::areaOf(chosen) / 2)
            << "the chosen entry is an orange pill";
        EXPECT_EQ(pixels::colourIn(shot, pixels::frameOf(*row->at(1), shot), orange), 0)
            << "an entry not chosen is not orange";
    }
    const QRect order = pixels::frameOf(*b->orderButtons()[1], shot);
    EXPECT_GT(pixels::darkIn(shot, order), 20) << "the order row's titles are written";
}

TEST_F(FilterBarTest, AnEmptyOrderListAndElevenOrders) {
    auto empty = bar(QJsonArray());
    EXPECT_TRUE(empty->orderButtons().empty());
    EXPECT_EQ(empty->bottomLine(), nullptr);
    tapView(empty->toggleButton());
    EXPECT_FALSE(empty->findOderView().isHidden());
    empty->initReset();
    EXPECT_EQ(selectedTitles(empty->typeButtons()), QStringList{"全部"});
    EXPECT_EQ(reports.seen, QStringList{"shown"});
    empty->setDelegate(nullptr);

    // The eleventh order shares the number of the first type tab, but each keeps its own role.
    reports.seen.clear();
    auto eleven = bar(orders(11));
    ASSERT_EQ(eleven->orderButtons().size(), 11u);
    eleven->buttonClicked(*eleven->orderButtons()[10]);
    EXPECT_EQ(reports.seen, QStringList{"order:10"});
    EXPECT_EQ(selectedTitles(eleven->orderButtons()), QStringList{"排序10"});
    EXPECT_EQ(selectedTitles(eleven->typeButtons()), QStringList{"全部"});
    eleven->typeBtnClick(*eleven->typeButtons()[1]);
    EXPECT_EQ(reports.seen.last(), "type:1");
    EXPECT_EQ(selectedTitles(eleven->orderButtons()), QStringList{"排序10"});
}

} // namespace
