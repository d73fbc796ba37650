// The pull-to-refresh header and the load-more footer: a pull past the header's height and a
// release refresh (a shorter pull does not), a begin from code, the end; the footer runs when the
// end of the content comes into view while idle, stays quiet after "no more data" until reset,
// and may ignore part of the bottom inset.
#include "UiTestHelpers.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/RefreshHeader.h"
#include "kit/ui/Window.h"

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

struct RefreshFixture : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    std::shared_ptr<ScrollView> scroll;
    int runs = 0;
    void SetUp() override {
        scroll = std::make_shared<ScrollView>(QRectF(0, 0, 375, 600));
        scroll->setContentSize(QSizeF(375, 1000));
        auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
        root->addSubview(scroll);
        window.setRootView(root);
        root->layoutIfNeeded();
    }
    void advance(std::int64_t ms) {
        vclock.clock.advance(ms);
        uitest::drainMain();
    }
};

TEST_F(RefreshFixture, APullPastTheHeaderRefreshesAndEndLetsItGo) {
    auto header = RefreshHeader::attach(*scroll, [this] { ++runs; });
    // A short pull goes back without refreshing.
    uitest::drag(window, vclock.clock, QPointF(180, 100), QPointF(180, 140), 5, 16);
    advance(1000);
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle);
    EXPECT_EQ(runs, 0);

    uitest::drag(window, vclock.clock, QPointF(180, 100), QPointF(180, 400), 10, 16, false);
    EXPECT_EQ(header->state(), RefreshHeader::State::Pulling);
    window.sendTouch(TouchPhase::Ended, QPointF(180, 400));
    advance(1000);
    EXPECT_EQ(header->state(), RefreshHeader::State::Refreshing);
    EXPECT_EQ(runs, 1);
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, RefreshHeader::kHeight);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -RefreshHeader::kHeight); // held in view

    header->endRefreshing();
    advance(1000);
    EXPECT_EQ(header->state(), RefreshHeader::State::Idle);
    EXPECT_DOUBLE_EQ(scroll->contentInset().top, 0);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 0);

    // From code: once, however often asked while it runs.
    header->beginRefreshing();
    header->beginRefreshing();
    advance(1000);
    EXPECT_EQ(runs, 2);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), -RefreshHeader::kHeight);
    header->endRefreshing();
    header->endRefreshing();
    advance(1000);
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y(), 0);
}

// A reply that comes before the header has slid into view: the list rests at its top.
TEST_F(RefreshFixture, AnEndBeforeTheHeaderSlidInLeavesTheListAtItsTop) {
    for (const std::int64_t after : {0, 100, 1000}) {
        SCOPED_TRACE(after);
        auto header = RefreshHeader::attach(*scroll, [] {});
        header->beginRefreshing();
        advance(after);
        header->endRefreshing();
        advance(1000);
        EXPECT_EQ(scroll->contentOffset().y(), 0);
        EXPECT_EQ(scroll->contentInset().top, 0);
        header->removeFromSuperview();
    }
}

TEST_F(RefreshFixture, TheFooterLoadsWhenTheEndComesIntoView) {
    auto footer = LoadMoreFooter::attach(*scroll, [this] { ++runs; });
    EXPECT_DOUBLE_EQ(scroll->contentInset().bottom, LoadMoreFooter::kHeight);
    scroll->setContentOffset(QPointF(0, 300)); // down to 900 of 1000
    EXPECT_EQ(runs, 0);
    scroll->setContentOffset(QPointF(0, 400));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(footer->state(), LoadMoreFooter::State::Refreshing);
    scroll->setContentOffset(QPointF(0, 420));
    EXPECT_EQ(runs, 1); // not again while it loads
    EXPECT_DOUBLE_EQ(footer->frame().top(), 1000);

    footer->endRefreshingWithNoMoreData();
    scroll->setContentOffset(QPointF(0, 300));
    scroll->setContentOffset(QPointF(0, 440));
    EXPECT_EQ(runs, 1);
    footer->resetNoMoreData();
    scroll->setContentOffset(QPointF(0, 430));
    EXPECT_EQ(runs, 2);
    footer->endRefreshing();
    EXPECT_EQ(footer->state(), LoadMoreFooter::State::Idle);
}

TEST_F(RefreshFixture, AnIgnoredBottomInsetCountsAsContentSpace) {
    struct Case {
        const char* name;
        double ignored;
        double firstOffset; // the smallest offset that loads
    };
    const Case cases[] = {{"bar over the list counts", 0, 449}, {"bar ignored", 49, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        runs = 0;
        scroll->setContentInset(EdgeInsets{0, 0, 49, 0});
        auto footer = LoadMoreFooter::attach(*scroll, [this] { ++runs; });
        footer->setIgnoredScrollViewContentInsetBottom(c.ignored);
        scroll->setContentOffset(QPointF(0, c.firstOffset - 1));
        EXPECT_EQ(runs, 0);
        scroll->setContentOffset(QPointF(0, c.firstOffset));
        EXPECT_EQ(runs, 1);
    }
}

} // namespace
