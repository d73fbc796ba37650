// The home navigation bar: the hot-word rotation on the virtual clock (the first word 10 s, each
// later one 11 s, wrapping; a lone word set again; no words keeping the placeholder; a new
// column restarting at the first word), the buttons by column, and the field that reports a
// touch without ever taking the keyboard. Screenshots of both button sets.
#include "BrowseFixture.h"

#include "browse/SearchNavBarView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "util/UIColor.h"

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

class RecordingBarDelegate : public SearchNavBarViewDelegate {
public:
    void searchNavBarViewShareBtnClick() override { events << "share"; }
    void searchNavBarViewVipBtnClick() override { events << "history"; }
    void searchNavBarViewSiftBtnClick() override { events << "filter"; }
    void searchNavBarSearchKeyWordsClicked(const QString& text) override {
        events << "search:" + text;
    }
    void searchNavBarShouldBeginEditing(const QString& text) override { events << "field:" + text; }
    QStringList events;
};

class SearchNavBarTest : public BrowseTest {
protected:
    std::shared_ptr<SearchNavBarView> makeBar() {
        makeWindowIfNeeded();
        auto root = std::make_shared<View>(QRectF(0, 0, 375, 812));
        root->setBackgroundColor(UIColor::hexString("f4f4f4"));
        auto bar = std::make_shared<SearchNavBarView>(QRectF(0, 44, 375, 47));
        bar->setDelegate(&delegate);
        root->addSubview(bar);
        window->setRootView(root);
        window->view()->layoutIfNeeded();
        return bar;
    }
    // The field's text after each second from now to `seconds`.
    QStringList textsUntil(SearchNavBarView& bar, int seconds) {
        QStringList texts;
        for (int t = 0; t <= seconds; ++t) {
            clock.clock.advance(t == 0 ? 0 : 1000);
            texts << bar.searchTextField().text();
        }
        return texts;
    }
    RecordingBarDelegate delegate;
};

QStringList expected(std::initializer_list<std::pair<QString, int>> runs) {
    QStringList out;
    for (const auto& [word, count] : runs)
        for (int i = 0; i < count; ++i)
            out << word;
    return out;
}

TEST_F(SearchNavBarTest, ThreeWordsRotateTenThenElevenSeconds) {
    auto bar = makeBar();
    bar->setDataArray({"A", "B", "C"});
    bar->setCateNum(1);
    EXPECT_EQ(bar->searchTextField().text(), "A");
    // A until 10 s, B from 10, C from 21, A again from 32, B from 43.
    EXPECT_EQ(textsUntil(*bar, 44),
              expected({{"A", 10}, {"B", 11}, {"C", 11}, {"A", 11}, {"B", 2}}));

    // A new column starts again at its first word, for 10 seconds.
    bar->setDataArray({"X", "Y"});
    bar->setCateNum(2);
    EXPECT_EQ(bar->curIndex(), 0u);
    EXPECT_EQ(textsUntil(*bar, 11), expected({{"X", 10}, {"Y", 2}}));

    bar->stopTimer();
    EXPECT_FALSE(bar->isRotating());
    EXPECT_EQ(textsUntil(*bar, 30), expected({{"Y", 31}}));
}

TEST_F(SearchNavBarTest, OneWordIsSetAgainAndNoWordsKeepThePlaceholder) {
    auto bar = makeBar();
    bar->setDataArray({"唯一"});
    bar->setCateNum(3);
    clock.clock.advance(0);
    // Something else in the field is replaced by the word at 10 s, then every 11 s.
    bar->searchTextField().setText("x");
    EXPECT_EQ(textsUntil(*bar, 10), expected({{"x", 10}, {"唯一", 1}}));
    bar->searchTextField().setText("x");
    EXPECT_EQ(textsUntil(*bar, 11), expected({{"x", 11}, {"唯一", 1}}));

    bar->setDataArray({});
    bar->setCateNum(4);
    EXPECT_TRUE(bar->isRotating());
    EXPECT_EQ(textsUntil(*bar, 40), expected({{"", 41}}));
    EXPECT_EQ(bar->searchTextField().placeholder(), QStringLiteral("请输入您想搜索的内容"));
    // The search button with the placeholder showing reports an empty text.
    tapView(bar->searchBtn());
    EXPECT_EQ(delegate.events, QStringList{"search:"});
}

TEST_F(SearchNavBarTest, ButtonsByColumnAndTheFieldThatNeverEdits) {
    auto bar = makeBar();
    EXPECT_EQ(bar->contentView().backgroundColor(), UIColor::hexString("fefffe"));
    EXPECT_EQ(bar->searchSubView().backgroundColor(), UIColor::hexString("f1f5f6"));
    EXPECT_EQ(bar->searchSubView().cornerRadius(), 15);
    struct Case {
        bool hidden, filter, history, share;
    };
    for (const Case c : {Case{true, false, true, true}, Case{false, true, false, false}}) {
        bar->hiddenSiftBtn(c.hidden);
        EXPECT_EQ(!bar->siftBtn().isHidden(), c.filter);
        EXPECT_EQ(!bar->vipBtn().isHidden(), c.history);
        EXPECT_EQ(!bar->shareBtn().isHidden(), c.share);
    }
    bar->hiddenSiftBtn(true);
    window->view()->layoutIfNeeded();
    tapView(bar->vipBtn());
    tapView(bar->shareBtn());
    bar->hiddenSiftBtn(false);
    window->view()->layoutIfNeeded();
    tapView(bar->siftBtn());
    bar->setDataArray({"热词"});
    bar->setCateNum(0);
    tapView(bar->searchBtn());
    tapView(bar->searchTextField());
    EXPECT_EQ(delegate.events,
              (QStringList{"history", "share", "filter", "search:热词", "field:"}));
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_FALSE(bar->searchTextField().isFirstResponder());
    EXPECT_EQ(bar->searchTextField().text(), QStringLiteral("热词"));
}

TEST_F(SearchNavBarTest, Screenshot) {
    auto filter = makeBar();
    filter->setDataArray({"长河落日", "星海迷航"});
    filter->setCateNum(2);
    auto history = std::make_shared<SearchNavBarView>(QRectF(0, 120, 375, 47));
    history->hiddenSiftBtn(true);
    history->setCateNum(7); // no hot words: the placeholder
    window->view()->subviews().front()->addSubview(history);
    const QImage image = browseScreenshot("nav_bar_filter_and_history_share");
    // Each bar: the grey box with its text (the hot word, or the placeholder without one) and the
    // search icon, on the bar's white.
    for (SearchNavBarView* bar : {filter.get(), history.get()}) {
        EXPECT_EQ(pixels::at(image, bar->searchSubView().convertPointTo({20, 3}, nullptr)),
                  UIColor::hexString("f1f5f6"));
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(bar->searchTextField(), image), 200), 50);
        EXPECT_GT(pixels::inkIn(image, pixels::frameOf(bar->searchBtn(), image),
                                UIColor::hexString("f1f5f6")),
                  20);
    }
    // The hot word and the placeholder differ (compared over the narrower field).
    const QRect wordField = pixels::frameOf(filter->searchTextField(), image);
    const QRect hintField = pixels::frameOf(history->searchTextField(), image);
    const QSize common = wordField.size().boundedTo(hintField.size());
    EXPECT_GT(pixels::differIn(image.copy(QRect(wordField.topLeft(), common)),
                               image.copy(QRect(hintField.topLeft(), common)), QRect({}, common)),
              100);
    // The filter bar's one button against the other's two.
    const QColor white = UIColor::hexString("fefffe");
    EXPECT_GT(pixels::inkIn(image, pixels::frameOf(filter->siftBtn(), image), white), 20);
    for (Button* b : {&history->vipBtn(), &history->shareBtn()})
        EXPECT_GT(pixels::inkIn(image, pixels::frameOf(*b, image), white), 20);
    const QRect right = pixels::inPixels(QRectF(275, 0, 100, 47), image);
    EXPECT_GT(pixels::differIn(image.copy(right.translated(0, 2 * 44)),
                               image.copy(right.translated(0, 2 * 120)), right.translated(-right.topLeft())),
              50);
}

} // namespace
