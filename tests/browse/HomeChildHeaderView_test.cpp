// The banner header and the special column's top block: a tapped banner routes its own item (a
// type 13 through the browser after its report), a notice routes the notice and not a banner,
// indexes outside the lists do nothing; the top block's big picture opens its title only when it
// has an id, and its poster strip scrolls sideways from a 12-point inset in the gold look. Then
// the screenshots of the home tab.
#include "BrowseFixture.h"

#include "app/EventViewController.h"

#include "browse/HomeChildCollectionViewCell.h"
#include "browse/HomeChildHeaderView.h"
#include "browse/HomeChildTopView.h"
#include "browse/HomeViewController.h"
#include "kit/net/HttpClient.h"
#include "kit/net/HttpError.h"
#include "kit/ui/BannerCarousel.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/SegmentTitleBar.h"
#include "kit/ui/WebView.h"
#include "shell/screens/ScreenTable.h"
#include "store/QRXDao.h"

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

class HeaderTest : public BrowseTest {
protected:
    QString topName() { return nameOf(nav->viewControllers().back().get()); }
    void back() {
        while (nav->viewControllers().size() > 1)
            nav->popViewControllerAnimated(false);
        settle();
    }
    HomeChildHeaderView& headerOf(HomeChildViewController& page) {
        return dynamic_cast<HomeChildHeaderView&>(*page.tableView().tableHeaderView());
    }
};

TEST_F(HeaderTest, BannersAndNoticesRouteTheirOwnItems) {
    auto page = showSections("1");
    HomeChildHeaderView& header = headerOf(*page);
    ASSERT_EQ(header.bannerArray().size(), 8);
    EXPECT_EQ(header.titles().first(), QStringLiteral("长河落日 · 独家首播"));

    // A tap on the carousel: the page shown, type 1.
    tapView(header.banner());
    EXPECT_EQ(topName(), "play:1001");
    back();

    // Type 13 goes to the browser; type 21 opens its topic; 98 the in-app web page.
    header.bannerDidSelectIndex(1);
    settle();
    ASSERT_EQ(browserUrls.size(), 1);
    EXPECT_TRUE(browserUrls[0].endsWith("/share"));
    header.bannerDidSelectIndex(2);
    settle();
    EXPECT_EQ(topName(), "SpecialDetailViewController");
    back();

    // A notice routes the notice: the third notice opens 1004, not the third banner's topic.
    header.qzAdScrollViewSelectIndex(2);
    settle();
    EXPECT_EQ(topName(), "play:1004");
    back();

    // The last banner opens the downloads home.
    header.bannerDidSelectIndex(5);
    settle();
    EXPECT_EQ(topName(), "MyCacheMediaHomeViewController");
    back();

    // Indexes from an older list do nothing.
    header.bannerDidSelectIndex(6);
    header.qzAdScrollViewSelectIndex(3);
    header.bannerDidSelectIndex(-1);
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(browserUrls.size(), 1);
}

// A web view that records the address it is asked to load.
class AddressWebView : public WebView {
public:
    void loadRequest(const QUrl& url) override { loaded = url; }
    bool canGoBack() const override { return false; }
    void goBack() override {}
    QString title() const override { return {}; }
    QUrl url() const override { return loaded; }
    QUrl loaded;
};

// The one notice of 电视剧, "邀请好友，领会员月卡", tapped through the window, opens the share page
// in the application, and the backend serves that page.
TEST_F(HeaderTest, TheInvitationNoticeOpensTheSharePage) {
    for (const ScreenRow& row : appScreens())
        ScreenFactory::registerScreen(row.name, row.make, row.routable);
    std::shared_ptr<AddressWebView> web;
    WebView::setFactory([&web] { return web = View::make<AddressWebView>(); });
    auto page = showSections("2");
    HomeChildHeaderView& header = headerOf(*page);
    ASSERT_EQ(header.adDataArray().size(), 1);
    EXPECT_EQ(header.adDataArray()[0].toObject().value("notice_cont").toString(),
              QStringLiteral("邀请好友，领会员月卡"));
    window->view()->layoutIfNeeded();
    tapView(header.adView());
    settle();
    auto* share = dynamic_cast<EventViewController*>(nav->viewControllers().back().get());
    EXPECT_TRUE(share) << topName().toStdString();
    const QString address = server->baseUrl() + "/share";
    if (share) {
        EXPECT_EQ(share->loadUrl(), address);
        ASSERT_TRUE(web);
        EXPECT_EQ(web->loaded, QUrl(address));
    }
    int status = 0;
    kit::HttpClient::shared().get(
        QUrl(address), {}, [&](const kit::HttpResponse& r) { status = r.status; },
        [&](const kit::HttpError& e) { status = e.httpStatus ? e.httpStatus : -1; });
    EXPECT_TRUE(waitFor([&] { return status != 0; }));
    EXPECT_EQ(status, 200);
    back();
    WebView::setFactory(nullptr);
    for (const ScreenRow& row : appScreens())
        ScreenFactory::registerScreen(row.name, {}, {});
}

TEST_F(HeaderTest, TheTopBlockOpensItsTitles) {
    auto page = showSections("7");
    auto& block = dynamic_cast<HomeChildTopView&>(*page->tableView().tableHeaderView());
    EXPECT_EQ(block.bigVodId(), "1017");
    CollectionView& strip = block.collectionView();
    EXPECT_DOUBLE_EQ(strip.contentInset().left, 12);
    EXPECT_DOUBLE_EQ(strip.contentOffset().x(), -12);
    EXPECT_TRUE(strip.canScrollHorizontally());
    auto* first = dynamic_cast<HomeChildCollectionViewCell*>(
        strip.cellForItemAtIndexPath(IndexPath::forItem(0, 0)).get());
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->frame().width(), 120);

    tapView(block.topBigImageView());
    EXPECT_EQ(topName(), "play:1017");
    back();
    tapView(*first);
    EXPECT_EQ(topName(), "play:1004");
    back();

    // Without an id (or before any data) the big picture does nothing.
    block.setDataDic(QJsonObject{{"big", QJsonObject{{"big_name", "甲"}, {"big_f_name", "乙"}}},
                                 {"rul", QJsonObject{{"module_name", "空"}}}});
    settle();
    EXPECT_EQ(block.topBigTitleLabel().text(), QStringLiteral("甲-乙"));
    EXPECT_TRUE(block.dataArray().empty());
    tapView(block.topBigImageView());
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(HeaderTest, Screenshots) {
    for (const QSize size : {QSize(375, 812), QSize(375, 667)}) {
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        VazAvaVud& app = makeWindow(size);
        app.setIsFirstLoginApp(true);
        app.setIndexTipHistory(true);
        auto& dao = store::QRXDao::dao();
        ASSERT_TRUE(dao.dbInit());
        dao.createPlayMediaTable();
        model::MediaModel played;
        played.vod_id = "1004";
        played.vod_name = QStringLiteral("白鹭之城");
        dao.insertPlayModelWithPlayUrl("http://media/1004.m3u8", played, 3725);
        // The activity pop-up of the demo catalogue stays out of these pictures.
        backend::Fault none;
        none.kind = backend::Fault::Kind::Body;
        none.body = server->encryptedReply("[]");
        server->setFault("/App/Index/activity0115", none);
        showShell();
        auto* home = dynamic_cast<HomeViewController*>(selectedNav().viewControllers()[0].get());
        ASSERT_TRUE(home);
        ASSERT_TRUE(waitFor([&] { return home->segmentView() != nullptr; }));
        const auto& pages = home->childVcArray();
        ASSERT_TRUE(waitFor([&] { return !pages[0]->dataArray().empty(); }));
        SCOPED_TRACE(suffix.toStdString());
        // The column's title is written in the bar, and its page shows its rows under it.
        auto titleAndPage = [&](const QImage& image, int column) {
            EXPECT_GT(pixels::inkIn(
                          image, pixels::frameOf(*home->segmentView()->titleLabelAt(column), image),
                          pixels::at(image, home->segmentView()->convertPointTo({1, 1}, nullptr))),
                      50);
            const QRect page = pixels::frameOf(pages[std::size_t(column)]->tableView(), image);
            EXPECT_GT(pixels::inkIn(image, page, Qt::white), page.width() * page.height() / 10);
        };
        const QImage column7 = browseScreenshot("home_column7" + suffix);
        titleAndPage(column7, 0);

        tapView(*home->segmentView()->titleLabelAt(1)); // 电影: banners, notices, the bar
        ASSERT_TRUE(waitFor([&] { return !pages[1]->dataArray().empty(); }));
        ASSERT_TRUE(pages[1]->tipView());
        const QImage column1 = browseScreenshot("home_column1" + suffix);
        titleAndPage(column1, 1);
        // The banner's picture, and the last-played bar.
        const QRect banner = pixels::frameOf(pages[1]->homeCilidHeaderView().banner(), column1);
        EXPECT_GT(pixels::inkIn(column1, banner, Qt::white), banner.width() * banner.height() / 2);
        EXPECT_GT(pixels::inkIn(column1, pixels::frameOf(*pages[1]->tipView(), column1), Qt::white),
                  500);

        tapView(*home->segmentView()->titleLabelAt(3)); // 综艺: no banners
        ASSERT_TRUE(waitFor([&] { return !pages[3]->dataArray().empty(); }));
        const QImage plain = browseScreenshot("home_no_banners" + suffix);
        titleAndPage(plain, 3);
        // The selected column's title changes with the page.
        const QRect first = pixels::frameOf(*home->segmentView()->titleLabelAt(1), plain);
        EXPECT_GT(pixels::differIn(column1, plain, first), 20);
    }

    // The no-network view of a first start without a network.
    VazAvaVud& app = makeWindow();
    app.setNetType(0);
    app.setIsFirstLoginApp(false);
    app.setHomeDataArrays({});
    app.setHomeNavTitles({});
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    server->setFault("/App/Index/indexPid", drop);
    showShell();
    auto* home = dynamic_cast<HomeViewController*>(selectedNav().viewControllers()[0].get());
    ASSERT_TRUE(waitFor([&] { return home->hasNONetWorkSubView() != nullptr; }));
    // Taken at once: the next tick of the retry loop hides the view again.
    window->view()->layoutIfNeeded();
    const QImage offline = window->renderImage(2);
    EXPECT_TRUE(offline.save(QStringLiteral(VELMORA_TEST_BINARY_DIR) +
                             "/screenshots/browse/home_no_network.png"));
    // The no-network view shows its picture and text.
    const QRect notice = pixels::frameOf(*home->hasNONetWorkSubView(), offline);
    EXPECT_GT(pixels::inkIn(offline, notice,
                            pixels::at(offline, home->hasNONetWorkSubView()->convertPointTo(
                                                    {2, 2}, nullptr))),
              1000);
}

} // namespace
