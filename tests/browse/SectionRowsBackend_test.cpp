// The section rows fed from the local backend's home sections, in a table, through the view tree
// and touches: posters and cards open the play screen (or tell only a delegate that answers),
// "更多" of a horizontal row opens the section list for its section, the strip routes its
// record, and the strip's picture follows the address rule, also when a row is reused while its
// picture is still on its way. Screenshots of the rows in both looks.
#include "BrowseFixture.h"

#include "browse/HomeChildCollectionViewCell.h"
#include "browse/HomeChildCollectionViewHorizontalCell.h"
#include "browse/HomeChildTopView.h"
#include "browse/MediaListHorViewController.h"
#include "browse/SectionGeometry.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TopLeftLabel.h"
#include "support/screens/MediaPlayStandIn.h"

#include <QJsonArray>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

class RecordingRowDelegate : public HomeChildTableCellDelegate {
public:
    void homeChildTableCellMoreBtnClick(IndexPath ip) override { more.push_back(ip); }
    bool answersMoreBtnClick() const override { return answersMore; }
    void homeChildTableCellMediaListCellClick(IndexPath ip) override { items.push_back(ip); }
    bool answersMediaListCellClick() const override { return answersItems; }
    bool answersMore = true;
    bool answersItems = true;
    std::vector<IndexPath> more, items;
};

class SectionRowsBackendTest : public BrowseTest {
protected:
    template <class Row> Row& rowAt(HomeChildViewController& screen, int index) {
        screen.tableView().scrollToRowAtIndexPath(IndexPath::forRow(index, 0),
                                                  TableViewScrollPosition::Top, false);
        settle();
        auto cell = screen.tableView().cellForRowAtIndexPath(IndexPath::forRow(index, 0));
        EXPECT_TRUE(cell);
        return dynamic_cast<Row&>(*cell);
    }
    // The first section of the kind (and size) in the column shown.
    static int firstRow(HomeChildViewController& screen, bool horizontal, int items) {
        for (int i = 0; i < int(screen.dataArray().size()); ++i) {
            const auto& m = *screen.dataArray()[std::size_t(i)];
            if (m.isHor == horizontal && int(m.dataArray.size()) == items)
                return i;
        }
        ADD_FAILURE() << "no such section";
        return 0;
    }
    std::shared_ptr<HomeChildViewController> show(const QString& pid) { return showSections(pid); }
    QString topName() { return nameOf(nav->viewControllers().back().get()); }
};

TEST_F(SectionRowsBackendTest, PostersAndCardsOpenThePlayScreen) {
    auto screen = show("1");
    // The page's bar shows the column's hot words.
    EXPECT_TRUE(waitFor([&] {
        return screen->searchNavView().searchTextField().text() == QStringLiteral("长河落日");
    }));
    auto& grid = rowAt<HomeChildTableViewCell>(*screen, firstRow(*screen, false, 7));
    EXPECT_EQ(grid.categoryTitleLabel().text(), QStringLiteral("热播电影"));
    tapView(*grid.collectionView().cellForItemAtIndexPath(IndexPath::forItem(1, 0)));
    EXPECT_EQ(topName(), "play:1002");
    nav->popViewControllerAnimated(false);
    settle();

    auto& cards = rowAt<ChildHorTableViewCell>(*screen, firstRow(*screen, true, 5));
    tapView(*cards.collectionView().cellForItemAtIndexPath(IndexPath::forItem(0, 0)));
    EXPECT_EQ(topName(), "play:1011");
    auto* play = dynamic_cast<MediaPlayStandIn*>(nav->viewControllers().back().get());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->pid(), "2"); // the title's column travels with it
}

// The play screen's way: a row with a delegate that answers, in a screen of its own.
TEST_F(SectionRowsBackendTest, ADelegateThatAnswersIsToldInstead) {
    auto screen = show("1");
    std::shared_ptr<model::HomeChildCellModel> threeTitles;
    for (const auto& m : fetchSections("1"))
        if (!m->isHor && m->dataArray.size() == 3)
            threeTitles = m;
    ASSERT_TRUE(threeTitles);
    RecordingRowDelegate delegate;
    auto grid = std::make_shared<HomeChildTableViewCell>();
    grid->setDelegate(&delegate);
    grid->setCurVc(screen);
    grid->setIndexPath(IndexPath::forRow(4, 0));
    grid->setHomeChildModel(threeTitles);
    grid->setFrame(QRectF(0, 100, 375, threeTitles->cellHeight));
    screen->view()->addSubview(grid);
    settle();
    tapView(*grid->collectionView().cellForItemAtIndexPath(IndexPath::forItem(2, 0)));
    ASSERT_EQ(delegate.items.size(), 1u);
    EXPECT_EQ(delegate.items[0].row, 2);
    EXPECT_EQ(nav->viewControllers().size(), 1u); // no play screen
    tapView(grid->moreBtn());
    ASSERT_EQ(delegate.more.size(), 1u);
    EXPECT_EQ(delegate.more[0].row, 4);

    // A delegate that answers neither: the row opens the play screen, "更多" does nothing.
    delegate.answersItems = delegate.answersMore = false;
    tapView(grid->moreBtn());
    EXPECT_EQ(delegate.more.size(), 1u);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    tapView(*grid->collectionView().cellForItemAtIndexPath(IndexPath::forItem(2, 0)));
    EXPECT_EQ(topName(), "play:1010");
    grid->setDelegate(nullptr);
}

TEST_F(SectionRowsBackendTest, MoreOpensTheSectionListOfItsSection) {
    auto screen = show("1");
    auto& cards = rowAt<ChildHorTableViewCell>(*screen, firstRow(*screen, true, 2));
    server->clearLog();
    tapView(cards.moreBtn());
    auto* list = dynamic_cast<MediaListHorViewController*>(nav->viewControllers().back().get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parent_id(), "102");
    EXPECT_EQ(list->qztitle(), QStringLiteral("新片速递"));
    EXPECT_TRUE(list->whiteNav());
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());
    ASSERT_TRUE(waitFor([&] { return list->dataArray().size() == 5; }));
    auto log = server->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().path, "/App/index/getColumnData");
    EXPECT_EQ(log.front().params.toObject().value("parent_id").toString(), "102");
}

TEST_F(SectionRowsBackendTest, TheStripRoutesItsRecord) {
    auto screen = show("1");
    auto& cards = rowAt<ChildHorTableViewCell>(*screen, firstRow(*screen, true, 5));
    ASSERT_FALSE(cards.adSubView().isHidden());
    tapView(cards.adSubView());
    EXPECT_EQ(browserUrls, QStringList{server->baseUrl() + "/share?from=summer"});
}

// Only an address ending in "gif" plays; "x.GIF" and "x.gif?a=1" show their first frame, though
// the backend sends an animated GIF for both.
TEST_F(SectionRowsBackendTest, StripPicturesFollowTheAddressRule) {
    makeWindowIfNeeded();
    const struct {
        const char* path;
        bool plays;
    } cases[] = {{"/static/strip/a.gif", true},
                 {"/static/strip/b.GIF", false},
                 {"/static/strip/c.gif?a=1", false},
                 {"/static/strip/d.png", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QJsonObject dic{{"title", "广告"},
                        {"parent_id", 9},
                        {"is_ad", 1},
                        {"ad_info", QJsonObject{{"ad_pic", server->baseUrl() + c.path}}},
                        {"list", QJsonArray{QJsonObject{{"c_name", "片"}}}}};
        auto row = std::make_shared<ChildHorTableViewCell>();
        window->setRootView(row);
        row->setHomeChildModel(model::HomeChildCellModel::initChildCellModelwithDic(dic));
        ASSERT_TRUE(waitFor([&] { return !row->adImageView().animatedImage().isNull(); }));
        const bool gifData = QString(c.path).contains("gif", Qt::CaseInsensitive);
        EXPECT_EQ(row->adImageView().animatedImage().isAnimated(), gifData);
        EXPECT_EQ(row->adImageView().isAnimating(), c.plays);
        window->setRootView(nullptr);
    }
}

// A row reused for another section while its animated strip is still on its way never shows
// the earlier section's picture.
TEST_F(SectionRowsBackendTest, ALateStripOfAnEarlierSectionIsDropped) {
    makeWindowIfNeeded();
    auto withStrip = [&](const QString& path) {
        return model::HomeChildCellModel::initChildCellModelwithDic(
            QJsonObject{{"title", "广告"},
                        {"parent_id", 9},
                        {"is_ad", 1},
                        {"ad_info", QJsonObject{{"ad_pic", server->baseUrl() + path}}},
                        {"list", QJsonArray{QJsonObject{{"c_name", "片"}}}}});
    };
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server->setFault("/static/strip/late.gif", hold);
    auto row = std::make_shared<ChildHorTableViewCell>();
    window->setRootView(row);
    row->setHomeChildModel(withStrip("/static/strip/late.gif"));
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));

    // Reused for a section without a strip, then for one with a still strip.
    row->setHomeChildModel(model::HomeChildCellModel::initChildCellModelwithDic(
        QJsonObject{{"title", "无广告"}, {"parent_id", 9}, {"list", QJsonArray{}}}));
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(row->adImageView().animatedImage().isNull());

    server->setFault("/static/strip/late.gif", hold);
    row->setHomeChildModel(withStrip("/static/strip/late.gif"));
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    row->setHomeChildModel(withStrip("/static/strip/still.png"));
    ASSERT_TRUE(waitFor([&] { return !row->adImageView().animatedImage().isNull(); }));
    server->clearFaults();
    server->releaseHeld();
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(row->adImageView().animatedImage().isAnimated()); // still the PNG
    EXPECT_EQ(row->adImageView().imageURL().path(), "/static/strip/still.png");
}

// The main thread busy between a row's sections and the next paint (slow pictures, replies
// waiting): the table gives the row a section, the main queue turns, and the table gives it
// another section of fewer cards before the window paints. The paint draws the cards of the
// section the row holds then, and asks for none it does not have.
TEST_F(SectionRowsBackendTest, APaintBeforeTheNextTurnDrawsTheRowsCurrentCards) {
    auto screen = show("1");
    auto& row = rowAt<ChildHorTableViewCell>(*screen, firstRow(*screen, true, 5));
    model::HomeChildCellModelPtr five, two;
    for (const auto& m : fetchSections("1")) {
        if (m->isHor && m->dataArray.size() == 5)
            five = m;
        if (m->isHor && m->dataArray.size() == 2)
            two = m;
    }
    ASSERT_TRUE(five && two);
    ASSERT_EQ(five->hasAd, two->hasAd) << "both keep the grid at the same size";
    // The blocks the main queue holds run; the window does not paint.
    const auto turnWithoutPaint = [] {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    };
    QImage image;
    EXPECT_NO_THROW({
        row.setHomeChildModel(five);
        turnWithoutPaint();
        row.setHomeChildModel(two);
        window->view()->layoutIfNeeded(); // what the window's paint does first
        image = window->renderImage(2);
    });
    CollectionView& grid = row.collectionView();
    auto cardsShown = [&] {
        std::vector<model::MediaModelPtr> shown;
        for (const auto& cell : grid.visibleCells())
            if (auto* card = dynamic_cast<HomeChildCollectionViewHorizontalCell*>(cell.get()))
                shown.push_back(card->model());
        return shown;
    };
    EXPECT_EQ(cardsShown(), two->dataArray);
    for (int i = 0; i < 2; ++i) {
        auto* card = dynamic_cast<HomeChildCollectionViewHorizontalCell*>(
            grid.cellForItemAtIndexPath(IndexPath::forItem(i, 0)).get());
        ASSERT_TRUE(card);
        EXPECT_EQ(card->mediaTitleLabel().text(), two->dataArray[std::size_t(i)]->vod_name);
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(card->mediaTitleLabel(), image)), 10)
            << "the card's title is drawn";
    }
    advance();
    EXPECT_EQ(cardsShown(), two->dataArray) << "and still after the main queue turned";
}

TEST_F(SectionRowsBackendTest, Screenshots) {
    // Every poster or card of a row's first two lines that is wholly on screen shows its
    // cover (a point a fifth into the picture, away from the number in its middle, has the
    // cover's colour there), and the row's title is written.
    auto rowShows = [](const QImage& image, CollectionView& items, Label& title, int perLine) {
        int shown = 0;
        for (const auto& item : items.visibleCells()) {
            if (items.indexPathForCell(item.get()).row >= 2 * perLine)
                continue; // past the two lines a row shows

            ImageView* picture = nullptr;
            if (auto* poster = dynamic_cast<HomeChildCollectionViewCell*>(item.get()))
                picture = &poster->mediaImageView();
            else if (auto* card = dynamic_cast<HomeChildCollectionViewHorizontalCell*>(item.get()))
                picture = &card->mediaImageView();
            ASSERT_TRUE(picture);
            // Only pictures wholly inside the row's list (which clips the ones past its lines)
            // and the window.
            const QRectF onScreen = picture->convertRectTo(picture->bounds(), nullptr);
            const QRectF list = items.convertRectTo(items.bounds(), nullptr);
            if (!QRectF(0, 0, image.width() / 2, image.height() / 2)
                     .intersected(list)
                     .contains(onScreen))
                continue;
            const QImage& cover = picture->image();
            ASSERT_FALSE(cover.isNull());
            const QRect at = pixels::frameOf(*picture, image);
            EXPECT_TRUE(pixels::near(
                image.pixelColor(at.left() + at.width() / 5, at.top() + at.height() / 5),
                cover.pixelColor(cover.width() / 5, cover.height() / 5), 16))
                << picture->imageURL().toString().toStdString();
            ++shown;
        }
        EXPECT_GE(shown, 2);
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(title, image)), 30);
    };
    auto plain = show("1");
    QImage image;
    {
        auto& grid = rowAt<HomeChildTableViewCell>(*plain, firstRow(*plain, false, 7));
        image = browseScreenshot("rows_plain_grid");
        rowShows(image, grid.collectionView(), grid.categoryTitleLabel(), 3);
    }
    auto& animated = rowAt<ChildHorTableViewCell>(*plain, firstRow(*plain, true, 5));
    image = browseScreenshot("rows_plain_cards_animated_strip");
    rowShows(image, animated.collectionView(), animated.cateTitleLabel(), 2);
    EXPECT_GT(pixels::inkIn(image, pixels::frameOf(animated.adImageView(), image), Qt::white), 1000)
        << "the strip's picture";
    auto& still = rowAt<ChildHorTableViewCell>(*plain, firstRow(*plain, true, 2));
    image = browseScreenshot("rows_plain_cards_still_strip");
    rowShows(image, still.collectionView(), still.cateTitleLabel(), 2);
    EXPECT_GT(pixels::inkIn(image, pixels::frameOf(still.adImageView(), image), Qt::white), 1000)
        << "the strip's picture";

    auto gold = show("7");
    image = browseScreenshot("rows_gold_grid");
    {
        // The column's top block: the big picture with its title, and its strip of posters.
        HomeChildTopView& top = gold->homeChildTopView();
        EXPECT_TRUE(browsetest::showsItsPicture(image, top.topBigImageView())) << "the big picture";
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(top.topBigTitleLabel(), image)), 30)
            << "the big picture's title is written";
        rowShows(image, top.collectionView(), top.bottomTitleLabel(), 3);
    }
    auto& goldCards = rowAt<ChildHorTableViewCell>(*gold, firstRow(*gold, true, 5));
    image = browseScreenshot("rows_gold_cards_strip");
    rowShows(image, goldCards.collectionView(), goldCards.cateTitleLabel(), 2);
    auto& goldGrid = rowAt<HomeChildTableViewCell>(*gold, firstRow(*gold, false, 3));
    image = browseScreenshot("rows_gold_grid_3_cards_2");
    rowShows(image, goldGrid.collectionView(), goldGrid.categoryTitleLabel(), 3);

    // The play screen's "猜你喜欢": no look, no "更多", spacing 1, its own height.
    makeWindowIfNeeded();
    auto fetched = fetchSections("1");
    auto guessDic = QJsonObject{{"title", "猜你喜欢"}};
    QJsonArray list;
    for (int i = 0; i < 6; ++i)
        list.append(QJsonObject{{"vod_id", QString::number(1001 + i)},
                                {"vod_name", fetched.front()->dataArray[std::size_t(i)]->vod_name},
                                {"vod_pic", fetched.front()->dataArray[std::size_t(i)]->vod_pic},
                                {"vod_scroe", "8.1"},
                                {"vod_continu", i % 2 ? "12" : ""}});
    guessDic.insert("list", list);
    auto guessModel = model::HomeChildCellModel::initChildCellModelwithDic(guessDic);
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 812));
    root->setBackgroundColor(QColor(0xee, 0xee, 0xee));
    auto guess = std::make_shared<HomeChildTableViewCell>();
    guess->setMoreBtnHidden(true);
    guess->setHomeChildModel(guessModel);
    guess->setSpaceHieght(1);
    guess->setFrame(
        QRectF(0, 100, 375, double(guessModel->childCellLines) * plainPosterHeight(375) + 57));
    root->addSubview(guess);
    window->setRootView(root);
    image = browseScreenshot("row_guess_you_like");
    rowShows(image, guess->collectionView(), guess->categoryTitleLabel(), 3);
    // No "更多" on this row.
    EXPECT_TRUE(guess->moreBtn().isHidden() ||
                pixels::inkIn(image, pixels::frameOf(guess->moreBtn(), image),
                              QColor(0xee, 0xee, 0xee)) == 0);
}

} // namespace
