// The filter screen against the local backend: the first request's fields for each opener,
// condition rows (their order, the preset choice, unknown kinds), conditions combined, paging to
// the no-more-data state, a zero count hiding the grid, stale replies dropped, a failed load-more
// asking for the same page again, missing filter data fetched once, and the banner that opens it.
#include "BrowseFixture.h"

#include "app/ScreenFactory.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "browse/SiftCustmCollectionViewCell.h"
#include "browse/SiftViewController.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/NavigationController.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

// Fixture for the filter screen. A test usually calls loadSiftData() first, because the condition
// rows are built from the filter data kept in VazAvaVud::defaultObj(), then open(), which returns
// once the first page has arrived. The helpers then act on the rows or the grid, and the
// assertions compare the screen's list and footer with the backend's request log. That log keeps
// growing until clearLog(), so request counts and indexes always run from the last clear.
class FilterScreenTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // The demo catalogue with American series added until that choice matches 45 titles.
        QJsonArray titles = demoTitles();
        // Counts the titles that already match both conditions, so the loop below adds just the
        // shortfall. With 5 present it adds 40, with ids 6005 to 6044; with 45 or more it adds
        // none. 45 is one full page of 30 and a rest of 15, which makes page 2 the last.
        int have = 0;
        for (const QJsonValue& t : titles)
            if (t.toObject().value("t_id").toInt() == 2 &&
                t.toObject().value("vod_area").toString() == "美国")
                ++have;
        // Template for the added titles: each copy keeps the first title's other fields, its cover
        // included if it has one, and replaces only the id, the name and the fields the conditions
        // are matched on.
        const QJsonObject model = titles.first().toObject();
        for (int i = have; i < 45; ++i) {
            QJsonObject t = model;
            t.insert("vod_id", QString::number(6000 + i));
            t.insert("vod_name", QStringLiteral("美剧 %1").arg(i + 1));
            t.insert("t_id", 2);
            t.insert("vod_area", "美国");
            t.insert("vod_year", "2023");
            titles.append(t);
        }
        serveTitles(titles);
    }

    // Fetches the filter data through the app's own request and stores its "data" object where the
    // screen looks for it. A failed request also sets `done`, so it shows up later as missing rows
    // and not as a timeout here. The wait keeps `done` alive while the callbacks that refer to it
    // may still run.
    void loadSiftData() {
        bool done = false;
        QZRequestManager::manger().getMediaSiftSuccess(
            [&](const QJsonObject& reply) {
                VazAvaVud::defaultObj().setSiftDataSource(reply.value("data").toObject());
                done = true;
            },
            [&](const kit::HttpError&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    // The filter screen as the registry makes it, with the opener's values, pushed and loaded.
    std::shared_ptr<SiftViewController> open(const QJsonObject& values) {
        makeWindowIfNeeded();
        // A plain root controller lies under the filter screen, so the back button has something
        // to return to and the stack holds one controller after it. Each call builds a new
        // navigation controller, which replaces the one of an earlier open() in the window.
        auto root = std::make_shared<QRXBaseViewController>();
        nav = std::make_shared<NavigationController>(root);
        ViewController::setRootViewController(*window, nav);
        settle();
        auto screen = std::dynamic_pointer_cast<SiftViewController>(
            ScreenFactory::make("SiftViewController"));
        // EXPECT and an explicit return, since gtest's ASSERT macros contain a bare return and
        // don't compile in a function that returns a value. Callers must be ready for a null
        // screen.
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        // The opener's values have to be in place before the push: the first request goes out as
        // the screen loads and must already carry them.
        for (auto it = values.begin(); it != values.end(); ++it)
            screen->setRoutedValue(it.key(), it.value());
        screen->setWhiteNav(true);
        nav->pushViewController(screen, false);
        settle();
        idle();
        return screen;
    }
    // Waits for the running requests, lets their replies reach the screen, then moves the test
    // clock on and settles once more for work that depends on it. The wait happens once, so a
    // request started by the last settle is not covered; idleUpTo() is there for chains of
    // requests.
    void idle() {
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        settle();
        clock.clock.advance(400);
        settle();
    }
    // The parameters of each list request since the last clearLog(), in log order, so back() is
    // the newest. The result is a copy and doesn't grow with later requests; call it again after
    // each action.
    std::vector<QJsonObject> siftRequests() const {
        std::vector<QJsonObject> out;
        for (const auto& entry : server->requestLog())
            if (entry.path == "/App/Index/backScreenData")
                out.push_back(entry.params.toObject());
        return out;
    }
    int count(const std::string& path) const {
        int n = 0;
        for (const auto& entry : server->requestLog())
            n += entry.path == path;
        return n;
    }
    // Scrolls row `row` to its entry titled `title` and hands the entry's cell to `act`.
    template <class Act>
    void onEntry(SiftViewController& screen, int row, const QString& title, Act act) {
        // The row must exist, and its entries are looked up in the row's data and not among its
        // cells, because an entry outside the visible part may have no cell yet.
        CollectionView* view = screen.siftView().rowView(row);
        ASSERT_TRUE(view);
        const auto& entries = screen.siftView().keysDataArray().at(std::size_t(row)).typeArray;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i]->title == title) {
                // A collection view hands out cells only for items in view, so the entry is
                // scrolled in without animation and the layout settled before its cell is asked
                // for.
                view->scrollToItemAtIndexPath(IndexPath{0, int(i)},
                                              CollectionViewScrollPosition::Right, false);
                settle();
                auto cell = view->cellForItemAtIndexPath(IndexPath{0, int(i)});
                ASSERT_TRUE(cell);
                act(*cell);
                // The first entry with this title wins; the FAIL below is reached only when the
                // row has none.
                return;
            }
        FAIL() << "no entry " << title.toStdString();
    }
    // Taps the entry titled `title` of row `row`.
    void choose(SiftViewController& screen, int row, const QString& title) {
        onEntry(screen, row, title, [this](auto& cell) { tapView(cell); });
    }
    void scrollToEnd(SiftViewController& screen) {
        CollectionView& grid = screen.collectionView();
        grid.layoutIfNeeded();
        // The largest resting offset: content height plus bottom inset, less the visible height. A
        // content of 2000 with an inset of 40 in a grid 600 high gives 1440. The layout runs first
        // so that the content size is current. The offset is set directly, without any touch,
        // unlike dragToEnd().
        grid.setContentOffset(QPointF(0, grid.contentSize().height() - grid.bounds().height() +
                                             grid.contentInset().bottom));
        settle();
    }
    // Drags the grid up with the mouse until the end of its content is in view.
    void dragToEnd(SiftViewController& screen) {
        CollectionView& grid = screen.collectionView();
        // The end is worked out anew on each pass, since a page that arrives between two drags
        // makes the content longer. One point of tolerance absorbs rounding. If the end is already
        // in view the method returns without a drag, so a test that needs a real scroll has to
        // move the grid away first. The limit of 30 keeps a grid that never gets there from
        // hanging the test.
        for (int i = 0; i < 30; ++i) {
            grid.layoutIfNeeded();
            const double end =
                grid.contentSize().height() + grid.contentInset().bottom - grid.bounds().height();
            if (grid.contentOffset().y() >= end - 1)
                return;
            const QRectF r = grid.convertRectTo(grid.bounds(), nullptr);
            mouseDrag(QPointF(r.center().x(), r.bottom() - 40),
                      QPointF(r.center().x(), r.top() + 40));
        }
        ADD_FAILURE() << "the grid's end never came into view";
    }
    // Clicks the entry titled `title` of row `row` with the mouse, the row scrolled to it.
    void clickEntry(SiftViewController& screen, int row, const QString& title) {
        onEntry(screen, row, title, [this](auto& cell) { clickView(cell); });
    }
    // Lets the replies come, however many requests they start, up to `most` of them.
    void idleUpTo(std::size_t most) {
        // Three rounds, because handling one reply can start the next request, which only the
        // following round waits for. Going over `most` ends the wait early: a screen that keeps
        // asking then fails the caller's count instead of running until the timeout. The count
        // covers the whole log, so callers clear it beforehand.
        for (int round = 0; round < 3; ++round) {
            waitFor([&] {
                return kit::HttpClient::shared().inFlight() == 0 || siftRequests().size() > most;
            });
            settle();
        }
    }
    // The grid's first line of posters, wholly in the window picture `shot`, shows their covers.
    static void expectPostersShown(SiftViewController& screen, const QImage& shot) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            auto* poster = dynamic_cast<HomeChildCollectionViewCell*>(
                screen.collectionView().cellForItemAtIndexPath(IndexPath{0, i}).get());
            // Null both when item `i` has no cell in view and when its cell is of another type.
            ASSERT_TRUE(poster);
            EXPECT_TRUE(browsetest::showsItsPicture(shot, poster->mediaImageView()))
                << "the poster's cover";
        }
    }
    // Reads the selection flags in the row's data, not the cells' look, so chosen entries scrolled
    // out of view count too. An empty list means that nothing in the row is chosen.
    static QStringList chosen(SiftViewController& screen, int row) {
        QStringList out;
        for (const auto& e : screen.siftView().keysDataArray().at(std::size_t(row)).typeArray)
            if (e->selected)
                out << e->title;
        return out;
    }
};

TEST_F(FilterScreenTest, TheFirstRequestCarriesTheOpenersChoice) {
    loadSiftData();
    // The same opener key, "areaValue", lands in a different request field by column: for column 3
    // the value 5 is sent as type_val, for column 2 as area_val. Without it both stay empty.
    struct Case {
        const char* name;
        QJsonObject values;
        const char* type_val;
        const char* area_val;
    } cases[] = {
        {"filter button", {{"pid", "2"}}, "", ""},
        {"a section of column 3",
         {{"pid", "3"}, {"areaTitle", "综艺"}, {"areaValue", "5"}},
         "5",
         ""},
        {"a section of column 2",
         {{"pid", "2"}, {"areaTitle", "香港"}, {"areaValue", "5"}},
         "",
         "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the requests of the previous case, so that the single request expected below is
        // this screen's own.
        server->clearLog();
        auto screen = open(c.values);
        ASSERT_TRUE(screen);
        const auto sent = siftRequests();
        ASSERT_EQ(sent.size(), 1u);
        // Compares the whole object, so an extra field fails as surely as a missing one; page and
        // limit must be strings, not numbers.
        EXPECT_EQ(sent[0], (QJsonObject{{"page", "1"},
                                        {"limit", "30"},
                                        {"pid", c.values.value("pid")},
                                        {"type_val", c.type_val},
                                        {"area_val", c.area_val},
                                        {"year_val", ""},
                                        {"play_val", ""}}));
        EXPECT_EQ(screen->qztitle(), "全部");
    }
}

TEST_F(FilterScreenTest, RowsFollowTheKnownKindsAndThePresetRowShowsTheOpenersEntry) {
    loadSiftData();
    auto two = open({{"pid", "4"}});
    SiftCustomView& rows = two->siftView();
    ASSERT_EQ(rows.keysDataArray().size(), 2u);
    EXPECT_EQ(rows.keysDataArray()[0].typeName, "screen_area");
    EXPECT_EQ(rows.rowView(0)->frame().y(), 0);
    // Each row is 42 points high, so two rows make 84, and the top view adds 6 below or around
    // them for 90. Without rows only those 6 remain, as the test with missing filter data checks.
    EXPECT_EQ(rows.rowView(1)->frame().y(), 42);
    EXPECT_EQ(rows.frame().height(), 84);
    EXPECT_EQ(two->topView().frame().height(), 90);

    // Column 2: type, area, year, play whatever the data's key order; the opener's entry marked
    // in the area row, the first entries elsewhere.
    auto four = open({{"pid", "2"}, {"areaTitle", "美国"}, {"areaValue", "美国"}});
    const auto& kinds = four->siftView().keysDataArray();
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[0].typeName, "screen_type");
    EXPECT_EQ(kinds[3].typeName, "screen_play");
    EXPECT_EQ(chosen(*four, 0), QStringList{"全部"});
    EXPECT_EQ(chosen(*four, 1), QStringList{"美国"});
    EXPECT_EQ(chosen(*four, 2), QStringList{"全部"});
    // The entry scrolled into view carries the chosen look.
    auto cell = std::dynamic_pointer_cast<SiftCustmCollectionViewCell>(
        four->siftView().rowView(1)->cellForItemAtIndexPath(IndexPath{0, 6}));
    // A cell exists here only if the row scrolled itself to the preset entry, as nothing in the
    // test has scrolled it.
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->titleLabel().text(), "美国");
    EXPECT_EQ(cell->backgroundColor(), QColor("#ffad43"));
    EXPECT_EQ(cell->frame().width(), SiftCustmCollectionViewCell::widthFor("美国"));
    // The picture is taken after the first full page is in, or there would be no posters to look
    // for.
    ASSERT_TRUE(waitFor([&] { return four->dataArray().size() == 30; }));
    const QImage shot = browseScreenshot("filter_screen");
    // The opener's area is an orange chip, an entry not chosen is not; the grid's first poster
    // shows its cover under the rows.
    const QRect area = pixels::frameOf(*cell, shot);
    // More than half of the chip and not all of it, since the title's glyphs cover some of the
    // orange.
    EXPECT_GT(pixels::colourIn(shot, area, QColor("#ffad43")), pixels::areaOf(area) / 2)
        << "the chosen area is an orange chip";
    auto plainEntry = four->siftView().rowView(0)->cellForItemAtIndexPath(IndexPath{0, 1});
    ASSERT_TRUE(plainEntry);
    EXPECT_EQ(pixels::colourIn(shot, pixels::frameOf(*plainEntry, shot), QColor("#ffad43")), 0)
        << "an entry not chosen is not orange";
    expectPostersShown(*four, shot);

    // An opener's title that the area row doesn't contain: no entry there is marked, not even the
    // first one, while the other rows still start on their first entry.
    auto none = open({{"pid", "2"}, {"areaTitle", "火星"}, {"areaValue", "x"}});
    EXPECT_TRUE(chosen(*none, 1).isEmpty());
    EXPECT_EQ(chosen(*none, 0), QStringList{"全部"});
}

TEST_F(FilterScreenTest, ConditionsCombineAndPagesRunToTheEnd) {
    loadSiftData();
    auto screen = open({{"pid", "2"}});
    choose(*screen, 1, "美国");
    idle();
    choose(*screen, 2, "2023");
    idle();
    // The second choice must not reset the first: the newest request carries both area and year.
    QJsonObject last = siftRequests().back();
    EXPECT_EQ(last.value("area_val").toString(), "美国");
    EXPECT_EQ(last.value("year_val").toString(), "2023");
    // Takes the year condition off again, so that the area alone decides the list and its 45
    // titles fill page 1 with 30.
    choose(*screen, 2, "全部");
    idle();
    ASSERT_EQ(screen->dataArray().size(), 30u);
    EXPECT_EQ(screen->footer().state(), LoadMoreFooter::State::Idle);

    scrollToEnd(*screen);
    idle();
    EXPECT_EQ(siftRequests().back().value("page").toString(), "2");
    // Page 2 adds the remaining 15. With 30 + 15 the list reaches the reported count, which is
    // what turns the footer to its final state.
    EXPECT_EQ(screen->dataArray().size(), 45u);
    EXPECT_EQ(screen->footer().state(), LoadMoreFooter::State::NoMoreData);
}

TEST_F(FilterScreenTest, AZeroCountHidesTheGridUntilTitlesCome) {
    loadSiftData();
    backend::Fault none;
    none.kind = backend::Fault::Kind::Body;
    none.body = server->encryptedReply(R"({"list":[],"listCount":0})");
    // Only the first list request gets the empty reply; the choice made below is answered from the
    // catalogue and has to bring the grid back. The body goes through encryptedReply() because the
    // client expects replies in that form.
    none.times = 1;
    server->setFault("/App/Index/backScreenData", none);
    auto screen = open({{"pid", "2"}});
    EXPECT_TRUE(screen->collectionView().isHidden());
    choose(*screen, 1, "香港");
    idle();
    EXPECT_FALSE(screen->collectionView().isHidden());
    EXPECT_FALSE(screen->dataArray().empty());
}

TEST_F(FilterScreenTest, AHeldPageReleasedAfterAConditionChangeLeavesTheNewListAlone) {
    loadSiftData();
    auto screen = open({{"pid", "2"}, {"areaTitle", "美国"}, {"areaValue", "美国"}});
    ASSERT_EQ(screen->dataArray().size(), 30u);
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    // Only the page 2 request is held. The request for the new condition must get through while
    // the old one is still waiting.
    hold.times = 1;
    server->setFault("/App/Index/backScreenData", hold);
    scrollToEnd(*screen);
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    // While that page is out the footer asks for no other.
    screen->footerRefreshAction();
    settle();
    // The two are the first page and the held page 2; the direct call to the footer's action has
    // added none.
    EXPECT_EQ(siftRequests().size(), 2u);

    choose(*screen, 1, "韩国");
    ASSERT_TRUE(waitFor([&] { return siftRequests().size() == 3; }));
    ASSERT_TRUE(waitFor([&] {
        return !screen->dataArray().empty() &&
               screen->dataArray().front()->vod_id != QStringLiteral("6000");
    }));
    // Taken before the held reply is released: if the old page were still appended, the list would
    // be longer than this afterwards.
    const auto korean = screen->dataArray().size();
    server->releaseHeld();
    idle();
    EXPECT_EQ(screen->dataArray().size(), korean);
    EXPECT_EQ(siftRequests()[1].value("page").toString(), "2");
}

TEST_F(FilterScreenTest, AFailedLoadMoreKeepsTheGridAndAsksForTheSamePage) {
    loadSiftData();
    auto screen = open({{"pid", "2"}, {"areaTitle", "美国"}, {"areaValue", "美国"}});
    ASSERT_EQ(screen->dataArray().size(), 30u);
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    // One dropped connection, so the repeat further down gets a real answer.
    drop.times = 1;
    server->setFault("/App/Index/backScreenData", drop);
    scrollToEnd(*screen);
    idle();
    EXPECT_FALSE(screen->collectionView().isHidden());
    EXPECT_EQ(screen->dataArray().size(), 30u);
    EXPECT_EQ(screen->footer().state(), LoadMoreFooter::State::Idle);
    // The page number moves on only with a page that arrived. Had it advanced on the failure, the
    // next request would be for page 3 and titles 31 to 45 would never show.
    EXPECT_EQ(screen->curPage(), 1);
    screen->footerRefreshAction();
    idle();
    const auto sent = siftRequests();
    // The last two requests are the failed one and its repeat, both for page 2.
    EXPECT_EQ(sent[sent.size() - 2].value("page").toString(), "2");
    EXPECT_EQ(sent.back().value("page").toString(), "2");
    EXPECT_EQ(screen->dataArray().size(), 45u);
}

TEST_F(FilterScreenTest, MissingFilterDataIsFetchedOnceForTheNextOpening) {
    // Empties the shared store, so the screen opens as it would before any filter data has been
    // fetched.
    VazAvaVud::defaultObj().setSiftDataSource(QJsonObject());
    auto first = open({{"pid", "2"}});
    EXPECT_TRUE(first->siftView().keysDataArray().empty());
    EXPECT_EQ(first->topView().frame().height(), 6);
    EXPECT_EQ(count("/App/Index/screenData"), 1);
    // The titles don't wait for the filter data: the list loads even though this screen shows no
    // condition rows.
    EXPECT_FALSE(first->dataArray().empty());
    auto second = open({{"pid", "2"}});
    EXPECT_EQ(second->siftView().keysDataArray().size(), 4u);
    // Still one request in a log that was not cleared between the two openings, so the second
    // screen used what the first had stored.
    EXPECT_EQ(count("/App/Index/screenData"), 1);
}

TEST_F(FilterScreenTest, TheFilterBannerOpensTheScreenOnItsColumn) {
    loadSiftData();
    showShell();
    QJsonObject banner;
    bool done = false;
    QZRequestManager::manger().getIndexBannerDataWithPid(
        "8",
        [&](const QJsonObject& reply) {
            // If several banners have type 2 the last one is used. The check for an empty object
            // after the wait catches both a failed request and a list without such a banner.
            for (const QJsonValue& b : reply.value("data").toObject().value("bannerData").toArray())
                if (b.toObject().value("type").toString() == "2")
                    banner = b.toObject();
            done = true;
        },
        [&](const kit::HttpError&) { done = true; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_FALSE(banner.isEmpty());
    VazAvaVud::defaultObj().selectedIndexWithData(banner);
    settle();
    idle();
    auto* screen = dynamic_cast<SiftViewController*>(VazAvaVud::defaultObj().getCurrentVC());
    ASSERT_TRUE(screen);
    // The banner list was requested for column 8, yet the screen opens on column 2: the column
    // comes from the banner, not from the page it was shown on.
    EXPECT_EQ(screen->pid(), "2");
    EXPECT_EQ(screen->siftView().keysDataArray().size(), 4u);
}

// A catalogue that shrank between two pages: every later page comes back empty while the count
// still says 45. That page ends loading; nothing more is asked for without the user's scroll,
// and further scrolls ask for nothing either; the back button takes its click.
TEST_F(FilterScreenTest, AnEmptyPageUnderALargerCountEndsLoading) {
    loadSiftData();
    auto screen = open({{"pid", "2"}, {"areaTitle", "美国"}, {"areaValue", "美国"}});
    ASSERT_EQ(screen->dataArray().size(), 30u);
    backend::Fault shrunk;
    shrunk.kind = backend::Fault::Kind::Body;
    shrunk.body = server->encryptedReply(R"({"list":[],"listCount":45})");
    server->setFault("/App/Index/backScreenData", shrunk);
    // Removes the first page's request from the log, so the counts from here on concern only what
    // the scrolling asks for.
    server->clearLog();

    dragToEnd(*screen);
    idleUpTo(5);
    ASSERT_EQ(siftRequests().size(), 1u);
    EXPECT_EQ(siftRequests()[0].value("page").toString(), "2");
    EXPECT_EQ(screen->dataArray().size(), 30u);
    // 30 titles are fewer than the reported 45, so the count alone would call for another page;
    // the empty page is what must end the loading.
    EXPECT_EQ(screen->footer().state(), LoadMoreFooter::State::NoMoreData);
    EXPECT_EQ(screen->footer().stateLabel().text(), "已经全部加载完毕");

    const QRectF grid =
        screen->collectionView().convertRectTo(screen->collectionView().bounds(), nullptr);
    // Pulls the grid down, away from its end. Without this dragToEnd() would find the end in view
    // and return at once, and no second scroll would be tested.
    mouseDrag(QPointF(grid.center().x(), grid.top() + 60), grid.center());
    dragToEnd(*screen);
    idleUpTo(5);
    EXPECT_EQ(siftRequests().size(), 1u);

    clickView(screen->leftBtn());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

// Scrolled to the end of 70 titles, a condition with 6: its list shows from the top (posters in
// view, not the white below an old offset), and only its first page is asked for.
TEST_F(FilterScreenTest, ANewConditionShowsItsListFromTheTop) {
    QJsonArray titles;
    QJsonObject model;
    // Takes the American and Korean series of column 2 out of the catalogue, so that the 70 and 6
    // added below are the only matches. The last one removed serves as the template; if there was
    // none, the first remaining title does.
    for (const QJsonValue& t : demoTitles()) {
        const QJsonObject o = t.toObject();
        const QString area = o.value("vod_area").toString();
        if (o.value("t_id").toInt() == 2 && (area == "美国" || area == "韩国"))
            model = o;
        else
            titles.append(o);
    }
    ASSERT_FALSE(titles.isEmpty());
    if (model.isEmpty())
        model = titles.first().toObject();
    for (int i = 0; i < 76; ++i) {
        QJsonObject t = model;
        t.insert("vod_id", QString::number(7000 + i));
        t.insert("vod_name", QStringLiteral("剧 %1").arg(i + 1));
        t.insert("t_id", 2);
        // Ids 7000 to 7069 are American, 7070 to 7075 Korean.
        t.insert("vod_area", i < 70 ? "美国" : "韩国");
        titles.append(t);
    }
    serveTitles(titles);
    loadSiftData();
    auto screen = open({{"pid", "2"}, {"areaTitle", "美国"}, {"areaValue", "美国"}});
    ASSERT_EQ(screen->dataArray().size(), 30u);
    // Page 2 brings the list from 30 to 60 titles, page 3 the last 10.
    for (int page = 2; page <= 3; ++page) {
        dragToEnd(*screen);
        idle();
    }
    ASSERT_EQ(screen->dataArray().size(), 70u);
    EXPECT_EQ(screen->footer().state(), LoadMoreFooter::State::NoMoreData);
    // The last page made the content longer, so the grid is dragged to its new end; the new
    // condition then has to undo the largest possible offset.
    dragToEnd(*screen);
    server->clearLog();

    clickEntry(*screen, 1, "韩国");
    idleUpTo(3);
    const auto sent = siftRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("area_val").toString(), "韩国");
    EXPECT_EQ(sent[0].value("page").toString(), "1");
    ASSERT_EQ(screen->dataArray().size(), 6u);
    CollectionView& grid = screen->collectionView();
    // At the top the offset is the negative top inset, which is 0 only when there is no inset.
    EXPECT_EQ(grid.contentOffset().y(), -grid.contentInset().top);

    // What the window shows: the grid's top rows hold posters, not white, and the new choice is
    // the orange chip.
    const QImage shot = browseScreenshot("filter_new_condition");
    const QRect area = pixels::inPixels(
        grid.convertRectTo(QRectF(0, grid.contentOffset().y(), grid.bounds().width(), 200),
                           nullptr),
        shot);
    // Samples every second pixel in both directions, about a quarter of the area, and wants more
    // than a fifth of the samples to be other than white. For 375 by 200 pixels that is about
    // 18750 samples and a threshold of 3750.
    int coloured = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            coloured += shot.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_GT(coloured, area.width() * area.height() / 4 / 5) << "the top of the grid is white";
    expectPostersShown(*screen, shot);
    const auto& areas = screen->siftView().keysDataArray().at(1).typeArray;
    // The entry is found by its title because its place in the row depends on the filter data. Its
    // chip must still be in view after the reload, or there is no cell to measure.
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (areas[i]->title == "韩国") {
            auto chip = screen->siftView().rowView(1)->cellForItemAtIndexPath(IndexPath{0, int(i)});
            ASSERT_TRUE(chip);
            const QRect at = pixels::frameOf(*chip, shot);
            EXPECT_GT(pixels::colourIn(shot, at, QColor("#ffad43")), pixels::areaOf(at) / 2)
                << "the new area is an orange chip";
        }
}

// With the backend failing every page, a slow drag to the end of 85 titles (the failures arrive
// while the finger is still down, and during the bounce back) asks for page 2 once; the next drag
// asks once more, and once the backend answers again a drag brings the page.
TEST_F(FilterScreenTest, AFailingPageIsAskedForOncePerDrag) {
    QJsonArray titles = demoTitles();
    const QJsonObject model = titles.first().toObject();
    // 85 titles make pages of 30, 30 and 25, so page 2 is a full one and the list holds 60 once it
    // has arrived.
    for (int i = 0; i < 85; ++i) {
        QJsonObject t = model;
        t.insert("vod_id", QString::number(8000 + i));
        t.insert("vod_name", QStringLiteral("纪录 %1").arg(i + 1));
        t.insert("t_id", 2);
        t.insert("vod_area", "冰岛");
        titles.append(t);
    }
    serveTitles(titles);
    loadSiftData();
    auto screen = open({{"pid", "2"}, {"areaTitle", "冰岛"}, {"areaValue", "冰岛"}});
    ASSERT_EQ(screen->dataArray().size(), 30u);
    backend::Fault failing;
    failing.kind = backend::Fault::Kind::HttpStatus;
    failing.code = 500;
    server->setFault("/App/Index/backScreenData", failing);
    server->clearLog();

    CollectionView& grid = screen->collectionView();
    grid.layoutIfNeeded();
    const double end =
        grid.contentSize().height() + grid.contentInset().bottom - grid.bounds().height();
    // Starts 200 points short of the end. The check after it makes sure that this jump has not
    // asked for a page already, so the request counted later belongs to the drag.
    grid.setContentOffset(QPointF(0, end - 200)); // the end not yet in view
    settle();
    ASSERT_TRUE(siftRequests().empty());
    const QRectF r = grid.convertRectTo(grid.bounds(), nullptr);
    // Handed to mouseDrag() so that failures can come in during the drag and not only after the
    // release, which is when a footer back in its idle state could ask again.
    const auto replies = [] { waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }); };
    // A drag of 400 points in 20 moves: the end comes into view halfway.
    const auto drag = [&] {
        mouseDrag(QPointF(r.center().x(), r.bottom() - 20),
                  QPointF(r.center().x(), r.bottom() - 420), 20, replies);
        // The limit is far above the one request expected, so a screen that repeats itself is seen
        // with its real count, yet can't keep the test running.
        idleUpTo(20);
    };
    drag();
    ASSERT_EQ(siftRequests().size(), 1u);
    EXPECT_EQ(siftRequests()[0].value("page").toString(), "2");
    // A failure returns the footer to idle and not to its final state; otherwise the next drag
    // could not ask again.
    EXPECT_EQ(screen->footer().state(), LoadMoreFooter::State::Idle);
    EXPECT_EQ(screen->dataArray().size(), 30u);

    drag();
    ASSERT_EQ(siftRequests().size(), 2u);
    EXPECT_EQ(siftRequests()[1].value("page").toString(), "2");

    server->clearFaults();
    drag();
    ASSERT_EQ(siftRequests().size(), 3u);
    // Two failures later the screen still asks for page 2, so no page was skipped, and its 30
    // titles follow the first 30.
    EXPECT_EQ(siftRequests()[2].value("page").toString(), "2");
    EXPECT_EQ(screen->dataArray().size(), 60u);
}

} // namespace
