// The home tab in the shell against the local backend: the first-launch retry loop, column
// replies good, empty and unreadable, the pages and the title bar following each other, hot
// words for every page, a stored list shown before any reply, the deep link opened once, the
// activity run, and the download resumption handed to a global queue once.
#include "BrowseFixture.h"

#include "app/AppNotifications.h"
#include "browse/HomeViewController.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/SegmentTitleBar.h"
#include "kit/ui/TextField.h"
#include "kit/ui/Toast.h"

#include <QJsonDocument>

#include <atomic>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

class HomeTabTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // No activity pop-up over the tab unless a test asks for one.
        reply("/App/Index/activity0115", "[]");
    }
    void reply(const QString& path, const QString& data) {
        backend::Fault f;
        f.kind = backend::Fault::Kind::Body;
        f.body = server->encryptedReply(data);
        server->setFault(path, f);
    }
    HomeViewController& home() {
        auto* h = dynamic_cast<HomeViewController*>(selectedNav().viewControllers().front().get());
        EXPECT_NE(h, nullptr);
        return *h;
    }
    int count(const QString& path) { return int(apiPaths().count(path)); }
    // A finger dragged from `from` to `to` in steps on the virtual clock, then lifted.
    void drag(QPointF from, QPointF to) {
        window->sendTouch(TouchPhase::Began, from);
        for (int i = 1; i <= 8; ++i) {
            clock.clock.advance(16);
            window->sendTouch(TouchPhase::Moved, from + (to - from) * (i / 8.0));
        }
        window->sendTouch(TouchPhase::Ended, to);
    }
    static QString barWord(HomeChildViewController& page) {
        return page.searchNavView().searchTextField().text();
    }
    QStringList titlesOf(const QJsonArray& list) {
        QStringList out;
        for (const QJsonValue& v : list)
            out << v.toString();
        return out;
    }
};

TEST_F(HomeTabTest, AFirstStartWithoutNetworkAsksEverySecondUntilTheFirstGoodReply) {
    VazAvaVud& app = makeWindowIfNeeded();
    app.setNetType(0);
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    server->setFault("/App/Index/indexPid", drop);
    showShell();
    HomeViewController& tab = home();
    EXPECT_TRUE(tab.isRetryTimerRunning());
    EXPECT_EQ(tab.contentFrame(), QRectF(0, 88, 375, 812 - 83 - 88));
    ASSERT_TRUE(waitFor([&] { return tab.hasNONetWorkSubView() != nullptr; }));
    const int asked = count("/App/Index/indexPid");
    const int words = count("/App/Index/getSearchInfo");
    // A tick hides the view and asks again for the columns and the hot words.
    clock.clock.advance(1000);
    EXPECT_EQ(tab.hasNONetWorkSubView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return count("/App/Index/indexPid") >= asked + 1; }));
    EXPECT_TRUE(waitFor([&] { return count("/App/Index/getSearchInfo") >= words + 1; }));
    ASSERT_TRUE(waitFor([&] { return tab.hasNONetWorkSubView() != nullptr; }));

    server->clearFaults();
    reply("/App/Index/activity0115", "[]");
    clock.clock.advance(1000);
    ASSERT_TRUE(waitFor([&] { return app.isFirstLoginApp(); }));
    EXPECT_FALSE(tab.isRetryTimerRunning());
    EXPECT_FALSE(tab.childVcArray().empty());
    EXPECT_EQ(tab.hasNONetWorkSubView(), nullptr);
    // A request that failed before may still be sent again to another host; then it is quiet.
    settle(3000);
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    const int after = count("/App/Index/indexPid");
    settle(5000);
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    EXPECT_EQ(count("/App/Index/indexPid"), after); // stopped for good
    EXPECT_TRUE(settings().boolean("isFirstLoginApp"));
}

TEST_F(HomeTabTest, EmptyAndUnreadableColumnLists) {
    VazAvaVud& app = makeWindowIfNeeded();
    reply("/App/Index/indexPid", "[]");
    showShell();
    HomeViewController& tab = home();
    ASSERT_TRUE(waitFor([&] { return app.isFirstLoginApp(); }));
    EXPECT_FALSE(tab.isRetryTimerRunning());
    EXPECT_TRUE(tab.childVcArray().empty());
    EXPECT_EQ(tab.segmentView(), nullptr);
    // The next appearance asks again (the start asked twice: the first tick and the appearance).
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    settle();
    const int asked = count("/App/Index/indexPid");
    tab.beginAppearanceTransition(false, false);
    tab.endAppearanceTransition();
    tab.beginAppearanceTransition(true, false);
    tab.endAppearanceTransition();
    EXPECT_TRUE(waitFor([&] { return count("/App/Index/indexPid") >= asked + 1; }));
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    settle();

    struct Case {
        const char* name;
        const char* data;
    };
    const Case cases[] = {
        {"data not a list", R"({"name":"电影","pid":"1"})"},
        {"an entry without a name", R"([{"name":"电影","pid":"1"},{"pid":"2"}])"},
        {"a name that is not text", R"([{"name":3,"pid":"1"}])"},
        {"an entry that is not a dictionary", R"([{"name":"电影","pid":"1"},7])"},
    };
    const QJsonArray kept{QJsonObject{{"name", "旧"}, {"pid", "9"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.setHomeDataArrays(kept);
        app.setHomeNavTitles(QJsonArray{"旧"});
        Toast::hideAll(window->view()->sharedFromThis());
        reply("/App/Index/indexPid", c.data);
        tab.getHomeNavData();
        ASSERT_TRUE(waitFor([&] { return toastText() == QStringLiteral("首页标题返回数据出错"); }));
        EXPECT_EQ(app.homeDataArrays(), kept);
        EXPECT_EQ(app.homeNavTitles(), QJsonArray{"旧"});
        EXPECT_TRUE(tab.childVcArray().empty());
    }
}

TEST_F(HomeTabTest, PagesTitlesAndHotWordsFollowEachOther) {
    VazAvaVud& app = makeWindowIfNeeded();
    app.setIsFirstLoginApp(true);
    showShell();
    HomeViewController& tab = home();
    ASSERT_TRUE(waitFor([&] { return tab.segmentView() != nullptr; }));
    const QStringList columns{"推荐", "电影", "电视剧", "综艺", "动漫"};
    EXPECT_EQ(tab.segmentView()->titles(), columns); // the topics column is no page
    EXPECT_EQ(titlesOf(app.homeNavTitles()), columns);
    ASSERT_EQ(tab.childVcArray().size(), 5u);
    EXPECT_FALSE(tab.isRetryTimerRunning());
    HomeChildViewController& special = *tab.childVcArray()[0];
    // Column 7 shows the words of column 1.
    ASSERT_TRUE(waitFor([&] { return barWord(special) == QStringLiteral("长河落日"); }));
    EXPECT_FALSE(tab.childVcArray()[2]->isViewLoaded());

    // A tapped title shows its page; a page first shown after the words has its own.
    tapView(*tab.segmentView()->titleLabelAt(2));
    EXPECT_EQ(tab.pageContentView()->currentIndex(), 2);
    HomeChildViewController& series = *tab.childVcArray()[2];
    EXPECT_TRUE(series.isViewLoaded());
    EXPECT_EQ(barWord(series), QStringLiteral("锦绣山河"));
    EXPECT_EQ(series.appearance(), ViewController::Appearance::Appeared);
    EXPECT_NE(special.appearance(), ViewController::Appearance::Appeared);

    // A swipe over the rows turns the page, and the title bar follows.
    ASSERT_TRUE(waitFor([&] { return !series.dataArray().empty(); }));
    settle();
    drag(QPointF(330, 650), QPointF(60, 650));
    settle();
    EXPECT_EQ(tab.pageContentView()->currentIndex(), 3);
    EXPECT_EQ(tab.segmentView()->selectedIndex(), 3);
    EXPECT_EQ(barWord(*tab.childVcArray()[3]), QStringLiteral("欢乐周末"));

    // A second, different list is stored for the next launch but leaves the tab as it is.
    reply("/App/Index/indexPid", R"([{"name":"电影","pid":"1"},{"name":"新栏目","pid":"9"}])");
    tab.getHomeNavData();
    ASSERT_TRUE(waitFor([&] { return app.homeNavTitles().size() == 2; }));
    EXPECT_EQ(tab.childVcArray().size(), 5u);
    EXPECT_EQ(tab.segmentView()->titles(), columns);
    EXPECT_EQ(tab.pageContentView()->pages().size(), 5u);
}

TEST_F(HomeTabTest, AStoredListShowsItsPagesBeforeAnyReply) {
    VazAvaVud& app = makeWindowIfNeeded();
    app.setIsFirstLoginApp(true);
    app.setHomeDataArrays(QJsonArray{QJsonObject{{"name", "电影"}, {"pid", "1"}},
                                     QJsonObject{{"name", "综艺"}, {"pid", "3"}}});
    app.setHomeNavTitles(QJsonArray{"电影", "综艺"});
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server->setFault("/App/Index/indexPid", hold);
    server->setFault("/App/Index/getSearchInfo", hold);
    showShell();
    HomeViewController& tab = home();
    ASSERT_EQ(tab.childVcArray().size(), 2u);
    ASSERT_NE(tab.segmentView(), nullptr);
    EXPECT_EQ(tab.segmentView()->titles(), QStringList({"电影", "综艺"}));
    EXPECT_TRUE(tab.childVcArray()[0]->isViewLoaded());
    EXPECT_EQ(count("/App/Index/indexPid"), 0); // a stored list asks nothing on appearance
}

TEST_F(HomeTabTest, ADeepLinkOpensOnePlayScreenOnce) {
    VazAvaVud& app = makeWindowIfNeeded();
    app.setIsFirstLoginApp(true);
    showShell();
    HomeViewController& tab = home();
    ASSERT_TRUE(waitFor([&] { return tab.childVcArray().size() == 5u; }));
    // Pages loaded: they observe the same notice through the base screen.
    tapView(*tab.segmentView()->titleLabelAt(1));
    ASSERT_TRUE(tab.childVcArray()[1]->isViewLoaded());
    app.setUrlVodid("1003");
    kit::NotificationCenter::defaultCenter().post(AppNotification::UrlSchemesVodid);
    settle();
    EXPECT_EQ(stackNames(), QStringList({"HomeViewController", "play:1003"}));
    EXPECT_TRUE(app.urlVodid().isEmpty());
    selectedNav().popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(stackNames(), QStringList({"HomeViewController"}));
}

TEST_F(HomeTabTest, TheActivityRunsFromTheStoredListOrElseFromTheReply) {
    const QJsonObject stored{{"id", "77"},         {"activity_type", "1"},
                             {"activity_pic", ""}, {"type", "1"},
                             {"vod_id", "1001"},   {"end_time", "1893456000"},
                             {"show_num", "5"},    {"today_time", "1893456000"}};
    for (const bool withStored : {false, true}) {
        SCOPED_TRACE(withStored ? "stored list" : "no stored list");
        VazAvaVud& app = makeWindow();
        server->clearFaults();
        server->clearLog();
        app.setActivityCacheArray(withStored ? QJsonArray{stored} : QJsonArray());
        if (!withStored)
            settings().remove("activityCacheData");
        app.setIsFirstLoginApp(true);
        showShell();
        ASSERT_TRUE(waitFor([&] { return count("/App/Index/activity0115") >= 1; }));
        settle();
        // The reply replaces the stored list either way.
        ASSERT_TRUE(waitFor([&] {
            const QJsonArray cache = app.activityCacheArray();
            return !cache.isEmpty() && cache[0].toObject().value("id") == QJsonValue("21");
        }));
        ASSERT_FALSE(app.activityDataArray().isEmpty());
        EXPECT_EQ(app.activityDataArray()[0].toObject().value("id"),
                  QJsonValue(withStored ? "77" : "21"));
    }
}

TEST_F(HomeTabTest, DownloadsResumeOnce) {
    std::atomic<int> runs{0};
    HomeViewController::setStartCacheRunner([&] { ++runs; });
    VazAvaVud& app = makeWindowIfNeeded();
    app.setIsFirstLoginApp(true);
    showShell();
    ASSERT_TRUE(waitFor([&] { return runs.load() >= 1; }));
    tabs().setSelectedIndex(1);
    settle();
    tabs().setSelectedIndex(0);
    settle(3000);
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(HomeTabTest, AStoredListWithAnEndedRecordGivesWayToTheFilteredReply) {
    const auto activity = [](const char* id, const char* end) {
        return QJsonObject{{"id", id},        {"activity_type", "1"},      {"activity_pic", ""},
                           {"type", "1"},     {"vod_id", "1001"},          {"end_time", end},
                           {"show_num", "5"}, {"today_time", "1893456000"}};
    };
    VazAvaVud& app = makeWindow();
    // The stored list: one activity still running, one ended.
    app.setActivityCacheArray(
        QJsonArray{activity("77", "1893456000"), activity("78", "1000000000")});
    // The reply: one ended, one running.
    reply("/App/Index/activity0115",
          QString::fromUtf8(
              QJsonDocument(QJsonArray{activity("30", "1000000000"), activity("31", "1893456000")})
                  .toJson(QJsonDocument::Compact)));
    app.setIsFirstLoginApp(true);
    showShell();
    ASSERT_TRUE(waitFor([&] { return count("/App/Index/activity0115") >= 1; }));
    settle();
    ASSERT_TRUE(waitFor([&] {
        const QJsonArray cache = settings().array("activityCacheData");
        return !cache.isEmpty() && cache[0].toObject().value("id") == QJsonValue("30");
    }));
    settle();
    // Nothing of the stored list shows; the reply's running activity does, alone.
    ASSERT_EQ(app.activityDataArray().size(), 1);
    EXPECT_EQ(app.activityDataArray()[0].toObject().value("id").toString(), "31");
    EXPECT_EQ(app.curActivityIndex(), 1);
}

} // namespace
