// The segmented title bar and the paged row of child screens: a tap selects a title (font,
// colour, indicator) and keeps it in view; pages load when first shown, turn by swipe and by
// index, report where a swipe comes to rest, and pass appearance to the page that shows.
#include "UiTestHelpers.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/SegmentTitleBar.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

class Page : public ViewController {
public:
    int loads = 0;
    QStringList calls;
    void viewDidLoad() override { ++loads; }
    void viewWillAppear(bool) override { calls << "will"; }
    void viewDidAppear(bool) override { calls << "did"; }
    void viewWillDisappear(bool) override { calls << "willHide"; }
};

class Host : public ViewController {
public:
    std::shared_ptr<PageContentView> pages;

protected:
    std::vector<ViewController*> childrenForAppearance() const override {
        if (pages && pages->currentPage())
            return {pages->currentPage()};
        return {};
    }
};

struct PagerFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    void advance(std::int64_t ms) {
        vclock.clock.advance(ms);
        uitest::drainMain();
    }
};

SegmentTitleBar::Style style() {
    SegmentTitleBar::Style s;
    s.spacing = 24;
    s.font.setPixelSize(16);
    s.selectedFont.setPixelSize(20);
    s.color = QColor(0x99, 0x99, 0x99);
    s.selectedColor = QColor(0x33, 0x33, 0x33);
    s.indicatorColor = Qt::red;
    return s;
}

TEST_F(PagerFixture, ATappedTitleIsSelectedAndKeptInView) {
    QStringList titles;
    for (int i = 0; i < 12; ++i)
        titles << QStringLiteral("栏目%1").arg(i);
    auto bar = std::make_shared<SegmentTitleBar>(QRectF(0, 0, 300, 30), titles, style());
    std::vector<int> reported;
    bar->onSelect = [&](int i) { reported.push_back(i); };
    window.setRootView(bar);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->titleLabelAt(0)->font().pixelSize(), 20);
    EXPECT_EQ(bar->titleLabelAt(1)->textColor(), QColor(0x99, 0x99, 0x99));

    const QRectF second = bar->titleLabelAt(1)->frame();
    window.tap(second.center());
    EXPECT_EQ(reported, (std::vector<int>{1}));
    EXPECT_EQ(bar->selectedIndex(), 1);
    EXPECT_EQ(bar->titleLabelAt(1)->font().pixelSize(), 20);
    EXPECT_EQ(bar->titleLabelAt(1)->textColor(), QColor(0x33, 0x33, 0x33));
    EXPECT_EQ(bar->titleLabelAt(0)->font().pixelSize(), 16);
    EXPECT_DOUBLE_EQ(bar->indicatorView().frame().left(), second.left());

    // A title far off to the right scrolls into view; out of range changes nothing.
    bar->setSelectedIndex(11, false);
    const QRectF last = bar->titleLabelAt(11)->frame();
    const QRectF visible = bar->scrollView().bounds();
    EXPECT_TRUE(visible.contains(last)) << visible.x() << " " << last.x();
    bar->setSelectedIndex(12, false);
    EXPECT_EQ(bar->selectedIndex(), 11);
}

TEST_F(PagerFixture, AnEdgeInsetKeepsTheRowOffBothEndsOfTheBar) {
    QStringList titles;
    for (int i = 0; i < 12; ++i)
        titles << QStringLiteral("栏目%1").arg(i);
    SegmentTitleBar::Style s = style();
    s.edgeInset = 20;
    auto bar = std::make_shared<SegmentTitleBar>(QRectF(0, 0, 300, 30), titles, s);
    window.setRootView(bar);
    bar->layoutIfNeeded();
    EXPECT_EQ(bar->titleLabelAt(0)->frame().left(), 20);
    EXPECT_EQ(bar->titleLabelAt(1)->frame().left() - bar->titleLabelAt(0)->frame().right(), 24);
    EXPECT_EQ(bar->indicatorView().frame().left(), 20);
    // Scrolled to its end, the row leaves the inset after the last title too.
    bar->setSelectedIndex(11, false);
    const double end = bar->scrollView().bounds().right();
    EXPECT_EQ(end, bar->scrollView().contentSize().width());
    EXPECT_EQ(end - bar->titleLabelAt(11)->frame().right(), 20);
    // A tap in the inset before the first title selects it.
    bar->setSelectedIndex(1, false);
    ASSERT_EQ(bar->scrollView().bounds().left(), 0);
    std::vector<int> reported;
    bar->onSelect = [&](int i) { reported.push_back(i); };
    window.tap(QPointF(5, 15));
    EXPECT_EQ(reported, (std::vector<int>{0}));
    EXPECT_EQ(bar->selectedIndex(), 0);
}

TEST_F(PagerFixture, PagesLoadWhenShownAndTheShowingPageAppears) {
    auto host = std::make_shared<Host>();
    std::vector<std::shared_ptr<Page>> pages;
    std::vector<std::shared_ptr<ViewController>> asControllers;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(std::make_shared<Page>());
        asControllers.push_back(pages.back());
    }
    host->pages =
        std::make_shared<PageContentView>(QRectF(0, 0, 375, 600), asControllers, host.get());
    host->view()->addSubview(host->pages);
    std::vector<int> settled;
    host->pages->onSettle = [&](int i) { settled.push_back(i); };
    ViewController::setRootViewController(window, host);
    advance(100);

    EXPECT_EQ(pages[0]->loads, 1);
    EXPECT_EQ(pages[1]->loads, 0); // not shown yet
    EXPECT_EQ(pages[0]->calls, QStringList({"will", "did"}));
    EXPECT_EQ(pages[0]->parentViewController(), host.get());

    // A swipe to the left turns to the next page, which loads, appears and is reported.
    uitest::drag(window, vclock.clock, QPointF(300, 300), QPointF(100, 300), 6, 16);
    advance(1000);
    EXPECT_EQ(host->pages->currentIndex(), 1);
    EXPECT_EQ(settled, (std::vector<int>{1}));
    EXPECT_EQ(pages[1]->loads, 1);
    EXPECT_EQ(pages[1]->calls, QStringList({"will", "did"}));
    EXPECT_EQ(pages[0]->calls.back(), "willHide");

    // Selecting by index shows the page without a report.
    host->pages->selectIndex(2);
    EXPECT_EQ(host->pages->scrollView().contentOffset().x(), 750);
    EXPECT_EQ(pages[2]->calls, QStringList({"will", "did"}));
    EXPECT_EQ(settled.size(), 1u);
    host->pages->selectIndex(7);
    EXPECT_EQ(host->pages->currentIndex(), 2);
    ViewController::setRootViewController(window, nullptr);
}

} // namespace
