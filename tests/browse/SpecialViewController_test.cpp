// The topics tab against the local backend: both pages' requests, rows from topic groups (an empty
// group included), an empty reply keeping the rows, page buttons by tap and by swipe, the variant
// opened from the related-topics block, a row opening its topic, failure and retry.
#include "BrowseFixture.h"

#include "browse/SpecialDetailViewController.h"
#include "browse/SpecialListViewController.h"
#include "browse/SpecialTableViewCell.h"
#include "browse/SpecialViewController.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/RefreshHeader.h"
#include "kit/ui/TopLeftLabel.h"

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

// Fixture for the topics tab shown as the root of a navigation controller. Two kinds of waiting
// are mixed here: replies from the local backend are awaited with waitFor, while animations move
// only when a test advances the fixture's clock. A step that needs both has to do both.
class TopicsTabTest : public BrowseTest {
protected:
    // The search flag is set before the tab goes into the window, so the tab is shown with it
    // already in place. This returns without waiting for the network, so callers wait for loaded()
    // before they read rows.
    std::shared_ptr<SpecialViewController> showTab(bool searchIn = false) {
        makeWindowIfNeeded();
        auto tab = std::make_shared<SpecialViewController>();
        tab->setIsSearchIN(searchIn);
        nav = std::make_shared<NavigationController>(tab);
        ViewController::setRootViewController(*window, nav);
        settle();
        return tab;
    }
    // Both halves matter: rows stay in place during a refresh, so their presence alone doesn't
    // show that a reload has ended. A page that never got rows never counts as loaded, and waiting
    // on it fails.
    static bool loaded(SpecialListViewController& page) {
        return !page.dataArray().empty() && !page.refreshHeader().isRefreshing();
    }
    // The order counts: replies are in first, then settled, and only then does the clock run 600
    // ms to finish what they started. A failed ASSERT leaves only this helper; the calling test
    // carries on.
    void idle() {
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        settle();
        clock.clock.advance(600);
        settle();
    }
    // The "order" of every topics request the backend saw, in order.
    QStringList ordersSent() const {
        // Each entry is "pid:order", so pid 2 with order 1 reads "2:1". The log is cumulative, so
        // a later call returns the earlier requests too.
        QStringList orders;
        for (const auto& entry : server->requestLog())
            if (entry.path == "/App/Index/newIndex")
                orders << entry.params.toObject().value("pid").toString() + ":" +
                              entry.params.toObject().value("order").toString();
        return orders;
    }
    // The clock advances before each move so that the gesture has a speed. From x 300 to 40 each
    // of the eight moves covers -32.5 points in 16 ms: 267.5, 235 and so on down to 40, where the
    // finger lifts.
    void drag(QPointF from, QPointF to) {
        window->sendTouch(TouchPhase::Began, from);
        for (int i = 1; i <= 8; ++i) {
            clock.clock.advance(16);
            window->sendTouch(TouchPhase::Moved, from + (to - from) * (i / 8.0));
        }
        window->sendTouch(TouchPhase::Ended, to);
    }
    // Sizes are compared with fonts made by the same Fonts::named call, not with the bare numbers
    // 20 and 16, so the check holds whatever point size that call yields.
    static void expectMarked(Button& chosen, Button& other) {
        EXPECT_EQ(chosen.titleLabel().font().pointSizeF(),
                  Fonts::named("PingFangSC-Medium", 20).pointSizeF());
        EXPECT_EQ(chosen.titleColor(), QColor("#333333"));
        EXPECT_EQ(other.titleLabel().font().pointSizeF(),
                  Fonts::named("PingFangSC-Medium", 16).pointSizeF());
        EXPECT_EQ(other.titleColor(), QColor("#999999"));
    }
    // Null when the table has no cell for the row or the cell is of another type, so check it
    // before use. The raw pointer doesn't keep the cell alive; fetch it again after scrolling or
    // reloading.
    SpecialTableViewCell* row(SpecialListViewController& page, int index) {
        return dynamic_cast<SpecialTableViewCell*>(
            page.tableView().cellForRowAtIndexPath(IndexPath{0, index}).get());
    }
};

TEST_F(TopicsTabTest, BothPagesLoadTheirOrderAndTheButtonsFollowTapsAndSwipes) {
    auto tab = showTab();
    ASSERT_EQ(tab->childAr().size(), 2u);
    SpecialListViewController& newest = *tab->childAr()[0];
    SpecialListViewController& hot = *tab->childAr()[1];
    ASSERT_TRUE(waitFor([&] { return loaded(newest); }));
    settle();
    // Only the first page has asked so far; the second sends its request once it is swiped to.
    EXPECT_EQ(ordersSent(), QStringList{"2:2"});
    expectMarked(tab->bestNewBtn(), tab->hotBtn());

    // One row per group, showing the group's first topic; an empty group gives a blank row.
    ASSERT_EQ(newest.dataArray().size(), 6u);
    SpecialTableViewCell* first = row(newest, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel().text(), "片库全收录");
    EXPECT_EQ(first->mediaCountLabel().text(), "共45部视频");
    EXPECT_EQ(first->titleLabel().textColor(), QColor("#333333"));
    EXPECT_EQ(first->contentTitleLabel().textColor(), QColor("#666666"));
    // 375.0 / 750 * 333 + 100 is 266.5. The 375.0 keeps the division in floating point; with
    // integers it would give 0.
    EXPECT_EQ(newest.tableView().rowHeight(), 375.0 / 750 * 333 + 100);
    const QImage newestShot = browseScreenshot("topics_newest");
    // The chosen page's button is written dark, the other in grey; the first row shows its
    // topic's picture and name.
    auto pageShows = [&](const QImage& shot, Button& chosen, Button& other,
                         SpecialTableViewCell& top) {
        EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(chosen, shot)), 30)
            << "the chosen page's button is dark";
        EXPECT_EQ(pixels::darkIn(shot, pixels::frameOf(other, shot)), 0)
            << "the other page's button is grey";
        EXPECT_TRUE(browsetest::showsItsPicture(shot, top.contentImageView()))
            << "the first topic's picture";
        EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(top.titleLabel(), shot)), 30)
            << "the first topic's name is written";
    };
    pageShows(newestShot, tab->bestNewBtn(), tab->hotBtn(), *first);

    // A swipe to the second page loads it with the hot order and marks its button.
    drag(QPointF(300, 400), QPointF(40, 400));
    settle();
    clock.clock.advance(1000);
    settle();
    EXPECT_EQ(tab->pageContentView()->currentIndex(), 1);
    expectMarked(tab->hotBtn(), tab->bestNewBtn());
    ASSERT_TRUE(waitFor([&] { return loaded(hot); }));
    settle();
    // The swipe adds exactly one request, and the first page isn't asked for again.
    EXPECT_EQ(ordersSent(), (QStringList{"2:2", "2:1"}));
    EXPECT_EQ(hot.dataArray().front().title(), "周末综艺");
    const QImage hotShot = browseScreenshot("topics_hot");
    ASSERT_TRUE(row(hot, 0));
    pageShows(hotShot, tab->hotBtn(), tab->bestNewBtn(), *row(hot, 0));

    // The newest button brings the first page back, loaded already.
    tapView(tab->bestNewBtn());
    clock.clock.advance(1000);
    settle();
    EXPECT_EQ(tab->pageContentView()->currentIndex(), 0);
    expectMarked(tab->bestNewBtn(), tab->hotBtn());
    // Still two requests: going back to a loaded page sends none.
    EXPECT_EQ(ordersSent().size(), 2);
}

TEST_F(TopicsTabTest, AnEmptyReplyKeepsTheRowsAndAFailureOffersRetry) {
    auto tab = showTab();
    SpecialListViewController& page = *tab->childAr()[0];
    ASSERT_TRUE(waitFor([&] { return loaded(page); }));
    idle();

    backend::Fault empty;
    empty.kind = backend::Fault::Kind::Body;
    // An encrypted body makes this a proper reply that merely holds no groups, which is a
    // different case from the dropped connection below.
    empty.body = server->encryptedReply(R"({"vod":[]})");
    server->setFault("/App/Index/newIndex", empty);
    page.refreshHeader().beginRefreshing();
    idle();
    EXPECT_FALSE(page.refreshHeader().isRefreshing());
    // The six rows of the first load remain, in the page's data and in the table's row count
    // alike.
    EXPECT_EQ(page.dataArray().size(), 6u);
    EXPECT_EQ(page.tableView().numberOfRowsInSection(0), 6);

    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    server->setFault("/App/Index/newIndex", drop);
    page.refreshHeader().beginRefreshing();
    idle();
    EXPECT_FALSE(page.refreshHeader().isRefreshing());
    ASSERT_TRUE(page.hasNONetWorkSubView());
    EXPECT_FALSE(page.hasNONetWorkSubView()->isHidden());

    // The fault is lifted before the retry, otherwise the retry would meet it too.
    server->clearFaults();
    page.refreshBtnClick();
    idle();
    // Either state is accepted, since the view may be absent or merely hidden once the load
    // succeeds.
    EXPECT_TRUE(!page.hasNONetWorkSubView() || page.hasNONetWorkSubView()->isHidden());
    EXPECT_EQ(page.dataArray().size(), 6u);
}

TEST_F(TopicsTabTest, ARowOpensItsTopicEvenWithoutTopics) {
    auto tab = showTab();
    SpecialListViewController& page = *tab->childAr()[0];
    ASSERT_TRUE(waitFor([&] { return loaded(page); }));
    settle();
    // Row 3 starts 3 * 266.5 = 799.5 points down the content. Scrolling by two rows (533) brings
    // it to 266.5, where it has a cell and can be tapped.
    page.tableView().setContentOffset(QPointF(0, 2 * page.tableView().rowHeight()));
    settle();
    SpecialTableViewCell* blank = row(page, 3);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->titleLabel().text(), "");
    EXPECT_EQ(blank->mediaCountLabel().text(), "");
    tapView(*blank);
    clock.clock.advance(1000);
    settle();
    auto* detail = dynamic_cast<SpecialDetailViewController*>(nav->viewControllers().back().get());
    ASSERT_TRUE(detail);
    // The row had no topic to take these values from, so they must come from the group itself.
    EXPECT_EQ(detail->dataDic(), (QJsonObject{{"type", "即将上线"}, {"pid", "2"}, {"tag", "305"}}));
    EXPECT_EQ(detail->qztitle(), "即将上线");
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
}

TEST_F(TopicsTabTest, FromTheRelatedTopicsBlockItHasTheNavigationBarAndSwipesOnly) {
    auto tab = showTab(true);
    clock.clock.advance(1000);
    settle();
    EXPECT_TRUE(tab->topView().isHidden());
    EXPECT_EQ(tab->qztitle(), "专题推荐");
    EXPECT_FALSE(tab->navBar().isHidden());
    const double tabBar = 83;
    EXPECT_EQ(tab->pageContentView()->frame(), QRectF(0, 88, 375, 812 - tabBar));
    ASSERT_TRUE(waitFor([&] { return loaded(*tab->childAr()[0]); }));
    // With the top view hidden there are no page buttons to tap, so the swipe is the way to the
    // second page.
    drag(QPointF(300, 400), QPointF(40, 400));
    clock.clock.advance(1000);
    settle();
    EXPECT_EQ(tab->pageContentView()->currentIndex(), 1);
    ASSERT_TRUE(waitFor([&] { return loaded(*tab->childAr()[1]); }));
}

} // namespace
