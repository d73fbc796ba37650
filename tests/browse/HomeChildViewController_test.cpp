// A category page against the local backend: the header each column gets, sections replies
// without sections, the reload on appearance, the screens "更多" and the search bar open (with
// their values), failure and retry, and the last-play bar's gates, texts, jump and time-out.
#include "BrowseFixture.h"

#include "support/screens/PlaceholderScreen.h"
#include "support/screens/StandInScreens.h"
#include "app/ScreenFactory.h"
#include "app/ShareCustomView.h"
#include "browse/HomeChildHeaderView.h"
#include "browse/HomeChildTopView.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/BannerCarousel.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/RefreshHeader.h"
#include "store/QRXDao.h"

#include <functional>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

// Searches depth first, the root itself included, and returns the first view of type T or null.
// The pointer is borrowed from the view tree and is good only while that view stays alive.
template <class T> T* findView(View& root) {
    if (auto* v = dynamic_cast<T*>(&root))
        return v;
    for (const auto& child : root.subviews())
        if (T* found = findView<T>(*child))
            return found;
    return nullptr;
}

// The title has to match exactly. A button with another title is not the end of its branch: its
// subviews are searched too.
Button* buttonTitled(View& root, const QString& title) {
    if (auto* b = dynamic_cast<Button*>(&root); b && b->titleLabel().text() == title)
        return b;
    for (const auto& child : root.subviews())
        if (Button* found = buttonTitled(*child, title))
            return found;
    return nullptr;
}

// The tests put a page in the window with showSections(), change what the backend answers with
// reply(), drive the page, and call idle() before they look at the result. What happened is then
// read from the page, from the request log through count(), or from the screen on top of the stack
// through top().
class CategoryPageTest : public BrowseTest {
protected:
    // `data` is JSON text, encrypted here as the server's own replies are, so the page takes it
    // through its normal decoding.
    void reply(const QString& path, const QString& data) {
        backend::Fault f;
        f.kind = backend::Fault::Kind::Body;
        f.body = server->encryptedReply(data);
        server->setFault(path, f);
    }
    // The count is that of the shared client, so this waits for the requests of every page and not
    // just the one under test. The assertion leaves only this helper when it fails; the test
    // itself goes on.
    void idle() {
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        settle();
    }
    // Plays a disappearance and then an appearance, both unanimated, without taking the page off
    // the stack. The order matters: the page is already showing, so it has to go before it can
    // come back.
    void reappear(HomeChildViewController& page) {
        page.beginAppearanceTransition(false, false);
        page.endAppearanceTransition();
        page.beginAppearanceTransition(true, false);
        page.endAppearanceTransition();
    }
    int count(const QString& path) { return int(apiPaths().count(path)); }
    // Null when the top screen is not a placeholder, which includes the category page itself when
    // nothing was pushed.
    PlaceholderScreen* top() {
        return dynamic_cast<PlaceholderScreen*>(nav->viewControllers().back().get());
    }
    // Stores a title as played up to `seconds`. Each row is stamped later than the one before, so
    // the latest call decides what counts as last played.
    void addPlay(const QString& id, const QString& name, quint64 seconds) {
        auto& dao = store::QRXDao::dao();
        ASSERT_TRUE(dao.dbInit());
        dao.createPlayMediaTable();
        model::MediaModel m;
        m.vod_id = id;
        m.vod_name = name;
        m.play_index = QStringLiteral("第1集");
        clock.clock.advance(2000); // newer than any row before
        dao.insertPlayModelWithPlayUrl("http://media/" + id + ".m3u8", m, seconds);
    }
};

TEST_F(CategoryPageTest, EachColumnGetsItsHeader) {
    struct Case {
        const char* pid;
        const char* kind; // "banners", "top", "none"
        int banners;
        bool notices;
    };
    // The numbers are those of the demo catalogue, so a change to its banners or notices has to be
    // followed here.
    const Case cases[] = {{"1", "banners", 8, true},
                          {"2", "banners", 1, true},
                          {"4", "banners", 2, false},
                          {"3", "none", 0, false},
                          {"7", "top", 0, false}};
    const double bannerHeight = 375.0 / 375 * 187;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        auto page = showSections(c.pid);
        idle();
        ViewPtr header = page->tableView().tableHeaderView();
        ASSERT_TRUE(header);
        const QString kind = c.kind;
        if (kind == "banners") {
            auto* banner = dynamic_cast<HomeChildHeaderView*>(header.get());
            ASSERT_TRUE(banner);
            EXPECT_EQ(banner->bannerArray().size(), c.banners);
            EXPECT_EQ(banner->banner().numberOfPages(), c.banners);
            // The page dots need at least two banners: column 2 has one and hides them, while
            // columns 1 and 4 show them.
            EXPECT_EQ(banner->banner().dotsView().isHidden(), c.banners < 2);
            EXPECT_FALSE(banner->banner().titleLabelAt(0)->text().isEmpty());
            EXPECT_EQ(banner->adView().isHidden(), !c.notices);
            // The notice strip adds 45 to the banner's 187: 232 for columns 1 and 2, and 187 for
            // column 4, which has no notices.
            EXPECT_DOUBLE_EQ(banner->frame().height(), bannerHeight + (c.notices ? 45 : 0));
            EXPECT_EQ(page->bannerDataArray().size(), c.banners);
        } else if (kind == "top") {
            auto* block = dynamic_cast<HomeChildTopView*>(header.get());
            ASSERT_TRUE(block);
            EXPECT_DOUBLE_EQ(block->frame().height(), HomeChildTopView::blockHeight());
            EXPECT_EQ(block->topBigTitleLabel().text(), QStringLiteral("烟雨江南-编辑推荐"));
            EXPECT_EQ(block->bottomTitleLabel().text(), QStringLiteral("本周必看"));
            EXPECT_EQ(block->dataArray().size(), 6u);
            EXPECT_TRUE(page->bannerDataArray().isEmpty()); // never banners here
            EXPECT_TRUE(page->searchNavView().siftBtn().isHidden());
        } else {
            // A column with neither banners nor a top block still has a header view, a plain one
            // of no height, which is why the check for a header above holds for every case.
            EXPECT_DOUBLE_EQ(header->frame().height(), 0);
            EXPECT_EQ(dynamic_cast<HomeChildHeaderView*>(header.get()), nullptr);
        }
    }
}

TEST_F(CategoryPageTest, ARepliesWithoutSectionsKeepTheOldOnes) {
    auto page = showSections("1");
    idle();
    const std::size_t sections = page->dataArray().size();
    ASSERT_GT(sections, 0u);
    // The three shapes are an empty list, a value of the wrong type and a missing key. Only the
    // sections request is replaced; the banner request is still answered from the catalogue.
    for (const char* data : {R"({"vod":[]})", R"({"vod":"x"})", R"({})"}) {
        SCOPED_TRACE(data);
        reply("/App/Index/newIndex", data);
        page->refreshHeader().beginRefreshing();
        idle();
        EXPECT_EQ(page->dataArray().size(), sections);
        EXPECT_FALSE(page->refreshHeader().isRefreshing()); // the banner reply stopped it
    }
}

TEST_F(CategoryPageTest, AColumnWithoutBannersReloadsOnEveryAppearance) {
    auto plain = showSections("3");
    idle();
    // Taken after idle(), so the requests of the first load are already counted and the difference
    // is due to the reappearance alone.
    const int before = count("/App/Index/newBanner");
    reappear(*plain);
    idle();
    EXPECT_EQ(count("/App/Index/newBanner"), before + 1);
    // One request from the first load and one from the reappearance.
    EXPECT_EQ(count("/App/Index/newIndex"), 2);

    auto full = showSections("1");
    idle();
    // Clearing the log drops the requests of the first load, so a count of 0 means that the
    // reappearance asked for no banners.
    server->clearLog();
    reappear(*full);
    idle();
    EXPECT_EQ(count("/App/Index/newBanner"), 0);
}

TEST_F(CategoryPageTest, MoreAndTheSearchBarOpenTheirScreens) {
    struct Case {
        const char* name;
        const char* pid;
        std::function<void(HomeChildViewController&)> act;
        QString screen; // empty: nothing pushed
        QJsonObject values;
        QString title;
        bool whiteNav;
    };
    // The button's section travels as the row of the index path, with section 0. If a column had
    // only horizontal sections, nothing would be called and the case would fail for want of a
    // pushed screen.
    auto more = [](HomeChildViewController& p) {
        // The first grid section of the column.
        for (int i = 0; i < int(p.dataArray().size()); ++i)
            if (!p.dataArray()[std::size_t(i)]->isHor) {
                p.homeChildTableCellMoreBtnClick(IndexPath::forRow(i, 0));
                return;
            }
    };
    const std::vector<Case> cases = {
        {"更多 of column 1", "1", more, "MediaListViewController",
         QJsonObject{{"showId", "11"}, {"vcType", 2}}, "热播电影", true},
        {"更多 of column 7", "7", more, "MediaListViewController",
         QJsonObject{{"showId", "71"}, {"showPid", "7"}, {"vcType", 3}}, "", false},
        {"更多 elsewhere", "2", more, "SiftViewController",
         QJsonObject{{"pid", "2"}, {"areaTitle", ""}, {"areaValue", ""}}, "", true},
        {"a row reloaded away",
         "1",
         [](HomeChildViewController& p) {
             // The index equals the number of sections, one past the last, as a tap would carry if
             // the list had shrunk under it.
             p.homeChildTableCellMoreBtnClick(IndexPath::forRow(int(p.dataArray().size()), 0));
         },
         "",
         {},
         "",
         false},
        {"history", "1", [](HomeChildViewController& p) { p.searchNavBarViewVipBtnClick(); },
         "MediaListViewController", QJsonObject{{"vcType", 0}}, "播放历史", false},
        {"filter", "2", [](HomeChildViewController& p) { p.searchNavBarViewSiftBtnClick(); },
         "SiftViewController", QJsonObject{{"pid", "2"}}, "", true},
        {"field",
         "1",
         [](HomeChildViewController& p) { p.searchNavBarShouldBeginEditing(QString()); },
         "SearchViewController",
         {},
         "",
         false},
        {"search button", "1",
         [](HomeChildViewController& p) { p.searchNavBarSearchKeyWordsClicked("长河"); },
         "SearchViewController", QJsonObject{{"searchWords", "长河"}}, "", false},
        {"search button, empty field",
         "1",
         [](HomeChildViewController& p) { p.searchNavBarSearchKeyWordsClicked(QString()); },
         "",
         {},
         "",
         false},
    };
    // The filter and search screens are built; their stand-ins show the values they are given.
    StandInScreens::use(QStringLiteral("SiftViewController"));
    StandInScreens::use(QStringLiteral("SearchViewController"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new page in a new stack, so the depth starts at 1 and a screen pushed
        // by an earlier case cannot be mistaken for this one's.
        auto page = showSections(c.pid);
        c.act(*page);
        settle();
        if (c.screen.isEmpty()) {
            EXPECT_EQ(nav->viewControllers().size(), 1u);
            continue;
        }
        PlaceholderScreen* screen = top();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->className(), c.screen);
        QJsonObject values = screen->routedValues();
        // Titles and tags come from the demo sections; only the keys given are compared.
        for (auto it = c.values.begin(); it != c.values.end(); ++it) {
            // An empty string in the table means that the key must be there with whatever value,
            // as for "areaTitle". Anything else is compared exactly, including the number 0 that
            // the history case expects for "vcType".
            if (!(it.value().isString() && it.value().toString().isEmpty())) {
                EXPECT_EQ(values.value(it.key()), it.value()) << it.key().toStdString();
            } else {
                EXPECT_TRUE(values.contains(it.key())) << it.key().toStdString();
            }
        }
        // An empty title in the table is not checked, whereas the two flags below are checked for
        // each pushed screen.
        if (!c.title.isEmpty()) {
            EXPECT_EQ(screen->qztitle(), c.title);
        }
        EXPECT_EQ(screen->whiteNav(), c.whiteNav);
        EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
    }

    // Share: the sheet slides up over the window.
    auto page = showSections("1");
    page->searchNavBarViewShareBtnClick();
    settle();
    // The sheet is looked for from the window's root view, since it is not a screen on the
    // navigation stack.
    EXPECT_NE(findView<ShareCustomView>(*window->view()), nullptr);
}

TEST_F(CategoryPageTest, AFailedLoadShowsTheNoNetworkViewAndRetryLoads) {
    makeWindowIfNeeded();
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    // Banners and sections are separate requests, so both are dropped to make the whole load fail.
    // The page is built by hand because showSections() waits for sections that cannot come.
    server->setFault("/App/Index/newBanner", drop);
    server->setFault("/App/Index/newIndex", drop);
    auto page = std::make_shared<HomeChildViewController>();
    page->setCategoryIndex(2);
    nav = std::make_shared<NavigationController>(page);
    ViewController::setRootViewController(*window, nav);
    settle();
    ASSERT_TRUE(waitFor([&] { return page->hasNONetWorkSubView() != nullptr; }));
    idle();
    EXPECT_FALSE(page->refreshHeader().isRefreshing());
    // The height works out at 597, starting 44 below the top of the page.
    EXPECT_EQ(page->contentFrame(), QRectF(0, 44, 375, 812 - 88 - 44 - 83));
    EXPECT_TRUE(page->dataArray().empty());

    // The faults have to go before the tap, or the retry would be dropped as well.
    server->clearFaults();
    Button* retry = buttonTitled(*page->hasNONetWorkSubView(), QStringLiteral("轻击重试"));
    ASSERT_TRUE(retry);
    tapView(*retry);
    ASSERT_TRUE(waitFor([&] { return !page->dataArray().empty(); }));
    idle();
    EXPECT_EQ(page->hasNONetWorkSubView(), nullptr);
    // Column 2 has a single banner, so the retry brought the banners as well as the sections.
    EXPECT_EQ(page->bannerDataArray().size(), 1);
}

TEST_F(CategoryPageTest, TheLastPlayBar) {
    struct Case {
        const char* name;
        bool on;
        const char* pid;
        quint64 seconds;
        QString shown; // empty: no bar
    };
    // The first three cases each close one gate while the others stay open; the last two pass them
    // all and differ in the text. 3725 s is 1 h, 2 min and 5 s, shown as 01:02:05, while 59 s is
    // shown without hours as 00:59. The order counts: the steps after the loop use the window, the
    // switch and the play row that the last case leaves.
    const Case cases[] = {
        {"switch off", false, "1", 3725, ""},
        {"another column", true, "2", 3725, ""},
        {"position 0", true, "1", 0, ""},
        {"an hour and more", true, "1", 3725, "01:02:05"},
        {"under an hour", true, "1", 59, "00:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VazAvaVud& app = makeWindow();
        app.setIndexTipHistory(c.on);
        addPlay("1004", QStringLiteral("白鹭之城"), c.seconds);
        auto page = showSections(c.pid);
        auto tip = page->tipView();
        if (c.shown.isEmpty()) {
            EXPECT_FALSE(tip);
            continue;
        }
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->progressLabel().text(), c.shown);
        EXPECT_EQ(tip->leftTitleLabel().text(), QStringLiteral("上次播放 白鹭之城"));
        // The top edge comes to 684, so the bar ends at 723, 89 above the bottom of an 812-point
        // window.
        EXPECT_EQ(tip->frame(), QRectF(24, 812 - 83 - 6 - 39, 306, 39));
        // The bar sits on the page's own view and not inside the table, so it does not scroll away
        // with the rows.
        EXPECT_EQ(tip->superview(), page->view());
    }

    // The jump opens the title at its saved position and takes the bar away.
    auto page = showSections("1");
    auto tip = page->tipView();
    ASSERT_TRUE(tip);
    tapView(tip->jumpBtn());
    settle();
    auto* play = dynamic_cast<MediaPlayStandIn*>(nav->viewControllers().back().get());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->mediaId(), "1004");
    // 59 is the position stored by the last case of the loop, handed on in seconds and not as the
    // text of the bar.
    EXPECT_EQ(play->lastPlayProgress(), 59u);
    // The test's own pointer would keep the bar alive, so it is let go before the page is asked
    // whether it still has one. For the same reason the checks below keep no pointer to the bar.
    tip.reset();
    EXPECT_FALSE(page->tipView());

    // Left alone, it goes after 10 seconds.
    makeWindow();
    page = showSections("1");
    ASSERT_TRUE(page->tipView());
    // The two waits stand on either side of the limit: the bar is still there at about 9 s and
    // gone at about 10.5 s.
    settle(7000); // 9 s since the page loaded
    EXPECT_TRUE(page->tipView());
    settle(1500);
    EXPECT_FALSE(page->tipView());
}

} // namespace
