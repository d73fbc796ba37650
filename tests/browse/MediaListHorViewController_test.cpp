// The section list screen against the local backend: the request sent when the id is set (also
// before the view exists), the two-card grid at its sizes with an odd last card on the left, the
// bar, the tap to the play screen, the search button, and a dropped request with its retry.
#include "BrowseFixture.h"

#include "app/ScreenFactory.h"
#include "browse/HomeChildCollectionViewHorizontalCell.h"
#include "browse/MediaListHorViewController.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/TopLeftLabel.h"
#include "support/screens/PlaceholderScreen.h"

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

class SectionListTest : public BrowseTest {
protected:
    std::shared_ptr<MediaListHorViewController> open(const QString& parentId,
                                                     const QString& title) {
        makeWindowIfNeeded();
        auto root = std::make_shared<PlaceholderScreen>("HomeViewController", "首页");
        nav = std::make_shared<NavigationController>(root);
        ViewController::setRootViewController(*window, nav);
        settle();
        auto screen = std::dynamic_pointer_cast<MediaListHorViewController>(
            ScreenFactory::make("MediaListHorViewController"));
        EXPECT_TRUE(screen);
        screen->setHidesBottomBarWhenPushed(true);
        screen->setParent_id(parentId);
        screen->setVctitle(title);
        screen->setWhiteNav(true);
        return screen;
    }
    void push(const std::shared_ptr<MediaListHorViewController>& screen) {
        nav->pushViewController(screen, true);
        settle();
    }
    static Button* retryButton(QRXBaseViewController& screen) {
        View* tip = screen.tipSubview();
        if (!tip)
            return nullptr;
        for (const auto& child : tip->subviews())
            if (auto* b = dynamic_cast<Button*>(child.get()); b && b->currentTitle() == "轻击重试")
                return b;
        return nullptr;
    }
};

TEST_F(SectionListTest, ARepliedListShowsTwoCardsToALine) {
    auto screen = open("101", "独家策划");
    // The reply may come before the view exists: the grid is made for it then.
    ASSERT_TRUE(waitFor([&] { return screen->dataArray().size() == 7; }));
    EXPECT_FALSE(screen->isViewLoaded());
    push(screen);
    EXPECT_EQ(screen->qztitle(), QStringLiteral("独家策划"));
    EXPECT_TRUE(screen->whiteNav());
    EXPECT_FALSE(screen->rightBtn().isHidden());
    CollectionView& grid = screen->collectionView();
    EXPECT_EQ(grid.frame(), QRectF(0, 88, 375, 812 - 88));
    EXPECT_EQ(grid.numberOfItemsInSection(0), 7);
    EXPECT_EQ(grid.frameForItemAtIndexPath(IndexPath::forItem(0, 0)), QRectF(0, 0, 186, 167));
    EXPECT_EQ(grid.frameForItemAtIndexPath(IndexPath::forItem(1, 0)), QRectF(189, 0, 186, 167));
    // The odd last card starts its line on the left.
    EXPECT_EQ(grid.frameForItemAtIndexPath(IndexPath::forItem(6, 0)), QRectF(0, 501, 186, 167));
    EXPECT_EQ(screen->contentFrame(), QRectF(0, 88, 375, 724));
    const QImage shot = browseScreenshot("section_list");
    // All seven cards show their covers and titles, and the odd last one stands alone: the
    // place beside it is the grid's white.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        auto* card = dynamic_cast<HomeChildCollectionViewHorizontalCell*>(
            grid.cellForItemAtIndexPath(IndexPath::forItem(i, 0)).get());
        ASSERT_TRUE(card);
        EXPECT_TRUE(browsetest::showsItsPicture(shot, card->mediaImageView())) << "the cover";
        EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(card->mediaTitleLabel(), shot)), 30)
            << "the title is written";
    }
    const QRect beside = pixels::inPixels(
        grid.convertRectTo(
            grid.frameForItemAtIndexPath(IndexPath::forItem(1, 0)).translated(0, 501), nullptr),
        shot);
    EXPECT_EQ(pixels::inkIn(shot, beside, Qt::white), 0) << "nothing beside the odd last card";

    tapView(*grid.cellForItemAtIndexPath(IndexPath::forItem(2, 0)));
    EXPECT_EQ(nameOf(nav->viewControllers().back().get()), "play:1015");
}

TEST_F(SectionListTest, SearchOpensAFreshSearchScreen) {
    auto screen = open("102", "新片速递");
    push(screen);
    tapView(screen->rightBtn());
    EXPECT_EQ(nameOf(nav->viewControllers().back().get()), "SearchViewController");
    EXPECT_TRUE(nav->viewControllers().back()->hidesBottomBarWhenPushed());
}

TEST_F(SectionListTest, ADroppedRequestShowsTheNoNetworkViewAndRetryAsksAgain) {
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    server->setFault("/App/index/getColumnData", drop);
    auto screen = open("102", "新片速递");
    push(screen);
    ASSERT_TRUE(waitFor([&] { return screen->hasNONetWorkSubView() != nullptr; }));
    EXPECT_TRUE(screen->dataArray().empty());
    server->clearFaults();
    waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });

    // No network: the retry asks nothing and the view stays.
    VazAvaVud::defaultObj().setNetType(0);
    server->clearLog();
    Button* retry = retryButton(*screen);
    ASSERT_TRUE(retry);
    tapView(*retry);
    EXPECT_TRUE(apiPaths().isEmpty());
    EXPECT_NE(screen->hasNONetWorkSubView(), nullptr);

    VazAvaVud::defaultObj().setNetType(3);
    tapView(*retryButton(*screen));
    EXPECT_EQ(screen->hasNONetWorkSubView(), nullptr);
    ASSERT_TRUE(waitFor([&] { return screen->dataArray().size() == 5; }));
    EXPECT_EQ(apiPaths(), QStringList{"/App/index/getColumnData"});
}

// A banner may name the screen and its section by the fixed table of routable screens.
TEST_F(SectionListTest, ABannerRouteOpensTheListForItsSection) {
    open("101", "独家策划");
    QJsonObject banner;
    QZRequestManager::manger().getIndexBannerDataWithPid(
        "1",
        [&](const QJsonObject& reply) {
            for (const QJsonValue& v : reply.value("data").toObject().value("bannerData").toArray())
                if (v.toObject().value("ios_router").toObject().value("vcname") ==
                    "MediaListHorViewController")
                    banner = v.toObject();
        },
        [](const kit::HttpError&) {});
    ASSERT_TRUE(waitFor([&] { return !banner.isEmpty(); }));
    VazAvaVud::defaultObj().selectedIndexWithData(banner);
    settle();
    auto* list = dynamic_cast<MediaListHorViewController*>(nav->viewControllers().back().get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parent_id(), "101");
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());
    EXPECT_TRUE(waitFor([&] { return list->dataArray().size() == 7; }));
}

// A reply with another code leaves the list as it was; the screen gone, a reply changes nothing.
TEST_F(SectionListTest, OtherCodesAndLateReplies) {
    auto screen = open("101", "独家策划");
    ASSERT_TRUE(waitFor([&] { return screen->dataArray().size() == 7; }));
    backend::Fault refused;
    refused.kind = backend::Fault::Kind::Code;
    refused.code = 500;
    refused.msg = "稍后再试";
    server->setFault("/App/index/getColumnData", refused);
    screen->getListWithPid("101");
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->dataArray().size(), 7u);
    server->clearFaults();

    std::weak_ptr<MediaListHorViewController> weak = screen;
    screen->setParent_id("102");
    screen.reset();
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    QCoreApplication::processEvents(); // the reply finds no screen
}

} // namespace
