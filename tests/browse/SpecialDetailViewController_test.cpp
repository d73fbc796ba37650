// A topic's detail against the local backend (on a catalogue of 45 more titles for the topic that
// lists them all): at most 30 posters, the empty-topic toast, the header sized to its description
// with the grid's first row right under it, the navigation bar fade, the favourite toggle checked
// in the backend and put back when refused, failure and retry, and the type-21 route.
#include "BrowseFixture.h"

#include "browse/HomeChildCollectionViewCell.h"
#include "browse/SpecialDetailViewController.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Toast.h"
#include "kit/ui/TopLeftLabel.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

using namespace kit::ui;
using browsetest::BrowseTest;

class TopicDetailTest : public BrowseTest {
protected:
    void SetUp() override {
        BrowseTest::SetUp();
        // The demo catalogue with 45 more titles, so the topic of every title holds more than a
        // page.
        QJsonArray titles = demoTitles();
        const QJsonObject model = titles.first().toObject();
        for (int i = 0; i < 45; ++i) {
            QJsonObject t = model;
            t.insert("vod_id", QString::number(5000 + i));
            t.insert("vod_name", QStringLiteral("加映 %1").arg(i + 1));
            titles.append(t);
        }
        serveTitles(titles);
    }

    std::shared_ptr<SpecialDetailViewController> open(const QString& tag, const QString& title,
                                                      bool runAnimations = true) {
        makeWindowIfNeeded();
        auto root = std::make_shared<QRXBaseViewController>();
        nav = std::make_shared<NavigationController>(root);
        ViewController::setRootViewController(*window, nav);
        settle();
        auto detail = std::make_shared<SpecialDetailViewController>();
        detail->setQztitle(title);
        detail->setRoutedValue("dataDic", QJsonObject{{"type", title}, {"pid", "2"}, {"tag", tag}});
        detail->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(detail, false);
        settle();
        EXPECT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        settle();
        if (runAnimations)
            idle();
        return detail;
    }
    void idle() {
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        settle();
        clock.clock.advance(600);
        settle();
    }
    // Whether the backend lists topic `tag` among the user's favourites.
    bool collectedInBackend(const QString& tag) {
        bool done = false, collected = false;
        QZRequestManager::manger().getMediaListWithDic(
            QJsonObject{{"pid", "2"}, {"tag", tag}, {"page", "1"}, {"limit", "1"}},
            [&](const QJsonObject& reply) {
                collected = reply.value("data").toObject().value("is_collect").toInt() == 1;
                done = true;
            },
            [&](const kit::HttpError&) { done = true; });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return collected;
    }
};

TEST_F(TopicDetailTest, ATopicShowsItsFirstThirtyTitlesUnderItsHeader) {
    auto detail = open("304", "片库全收录");
    ASSERT_EQ(detail->dataArray().size(), 30u);
    SpecailDetailHeaderView& header = detail->detailHeaderView();
    EXPECT_EQ(header.mediaCountLabel().text(), "共30部视频");
    EXPECT_EQ(header.speTitleLabel().text(), "片库全收录");
    EXPECT_EQ(detail->qztitle(), "片库全收录");
    // The request asks for one page of 30 with the opener's keys.
    const auto log = server->requestLog();
    QJsonObject sent;
    for (const auto& entry : log)
        if (entry.path == "/App/Index/indexList")
            sent = entry.params.toObject();
    EXPECT_EQ(sent.value("limit").toString(), "30");
    EXPECT_EQ(sent.value("page").toString(), "1");
    EXPECT_EQ(sent.value("tag").toString(), "304");
    EXPECT_EQ(sent.value("type").toString(), "片库全收录");

    // The header sits in the grid's top inset; the first row starts right under it.
    CollectionView& grid = detail->collectionView();
    const double h = header.frame().height();
    EXPECT_EQ(grid.contentInset().top, h);
    EXPECT_EQ(header.frame(), QRectF(0, -h, 375, h));
    EXPECT_EQ(grid.frameForItemAtIndexPath(IndexPath{0, 0}).top(), 0);
    EXPECT_EQ(grid.contentOffset().y(), -h);
    EXPECT_DOUBLE_EQ(detail->navBar().alpha(), 0);
    const QImage top = browseScreenshot("topic_detail_top");
    // The topic's picture runs up to the status bar with no bar over it, its name is written
    // under it, and the first poster shows its cover.
    EXPECT_TRUE(browsetest::showsItsPicture(top, header.speImageView())) << "the topic's picture";
    const QRectF barArea = detail->navBar().convertRectTo(detail->navBar().bounds(), nullptr);
    const QPointF underBar(barArea.center().x(), barArea.bottom() - 4);
    EXPECT_TRUE(pixels::near(pixels::at(top, underBar), pixels::at(top, underBar + QPointF(0, 12))))
        << "the topic's picture shows where the bar will fade in";
    EXPECT_GT(pixels::darkIn(top, pixels::frameOf(header.speTitleLabel(), top)), 30)
        << "the topic's name is written";
    auto* poster = dynamic_cast<HomeChildCollectionViewCell*>(
        grid.cellForItemAtIndexPath(IndexPath{0, 0}).get());
    ASSERT_TRUE(poster);
    EXPECT_TRUE(browsetest::showsItsPicture(top, poster->mediaImageView())) << "the first poster";

    // Past 44 the bar fades in over half a second; back at the top it fades out.
    grid.setContentOffset(QPointF(0, 300));
    settle();
    clock.clock.advance(250);
    settle();
    EXPECT_GT(detail->navBar().alpha(), 0);
    clock.clock.advance(300);
    settle();
    EXPECT_DOUBLE_EQ(detail->navBar().alpha(), 1);
    const QImage scrolled = browseScreenshot("topic_detail_scrolled");
    // The bar is drawn over the grid, in its dark colour with the topic's name in white.
    const QRect bar = pixels::frameOf(detail->navBar(), scrolled);
    const QRect overGrid = bar.adjusted(0, bar.height() / 2, 0, 0); // below the status bar
    EXPECT_GT(pixels::colourIn(scrolled, overGrid, QColor("#333333")), pixels::areaOf(overGrid) / 2)
        << "the bar covers the grid";
    EXPECT_GT(pixels::lightIn(scrolled, pixels::frameOf(detail->titleLable(), scrolled)), 30)
        << "the bar's title is written";
    grid.setContentOffset(QPointF(0, 10));
    clock.clock.advance(600);
    settle();
    EXPECT_DOUBLE_EQ(detail->navBar().alpha(), 1);
    grid.setContentOffset(QPointF(0, 0));
    clock.clock.advance(600);
    settle();
    EXPECT_DOUBLE_EQ(detail->navBar().alpha(), 0);

    // A poster opens the play screen with its title.
    detail->didSelectItemAtIndexPath(grid, IndexPath{0, 2});
    settle();
    EXPECT_NE(nav->viewControllers().back().get(), detail.get());
}

TEST_F(TopicDetailTest, AnEmptyTopicOnlyToasts) {
    auto detail = open("305", "即将上线", false);
    EXPECT_TRUE(detail->dataArray().empty());
    EXPECT_EQ(toastText(), "此专题无内容");
    EXPECT_DOUBLE_EQ(detail->navBar().alpha(), 0);
    EXPECT_EQ(detail->detailHeaderView().speTitleLabel().text(), "");
    EXPECT_EQ(detail->detailHeaderView().frame().height(), 277);
}

TEST_F(TopicDetailTest, TheHeaderGrowsWithItsDescription) {
    SpecailDetailHeaderView header(QRectF(0, 0, 375, 277));
    auto m = std::make_shared<model::SpecialModel>();
    m->specialDetail = "一行";
    header.setSpeModel(m);
    const double one = header.frame().height();
    const double oneText = header.speContentLabel().frame().height();
    m->specialDetail = "第一行\n第二行\n第三行";
    header.setSpeModel(m);
    const double three = header.frame().height();
    const double threeText = header.speContentLabel().frame().height();
    EXPECT_GT(threeText, oneText * 2.5);
    EXPECT_DOUBLE_EQ(three - one, threeText - oneText);
    EXPECT_DOUBLE_EQ(one, oneText + 99 + 178 + 27);
}

TEST_F(TopicDetailTest, TheFavouriteToggleAddsRemovesAndIsPutBackWhenRefused) {
    signIn();
    auto detail = open("300", "年度高分佳作");
    Button& toggle = detail->detailHeaderView().collectSpeBtn();
    EXPECT_FALSE(toggle.isSelected());

    tapView(toggle);
    EXPECT_TRUE(toggle.isSelected());
    // Taps while the request is out wait for it.
    tapView(toggle);
    EXPECT_TRUE(toggle.isSelected());
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    settle();
    EXPECT_EQ(toastText(), "专题收藏成功");
    EXPECT_TRUE(collectedInBackend("300"));
    EXPECT_FALSE(detail->detailHeaderView().speModel()->collectId.isEmpty());

    tapView(toggle);
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    settle();
    EXPECT_FALSE(toggle.isSelected());
    EXPECT_EQ(toastText(), "取消收藏成功");
    EXPECT_FALSE(collectedInBackend("300"));

    backend::Fault refused;
    refused.kind = backend::Fault::Kind::Code;
    refused.code = 500;
    refused.msg = "busy";
    server->setFault("/App/UserCollect/addZt", refused);
    tapView(toggle);
    idle();
    EXPECT_FALSE(toggle.isSelected());
    EXPECT_FALSE(collectedInBackend("300"));
}

TEST_F(TopicDetailTest, AFailureShowsTheBarAndRetryLoads) {
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    server->setFault("/App/Index/indexList", drop);
    auto detail = open("300", "年度高分佳作");
    EXPECT_DOUBLE_EQ(detail->navBar().alpha(), 1);
    ASSERT_TRUE(detail->hasNONetWorkSubView());
    EXPECT_FALSE(detail->hasNONetWorkSubView()->isHidden());
    server->clearFaults();
    detail->refreshBtnClick();
    idle();
    EXPECT_EQ(detail->dataArray().size(), 6u);
}

TEST_F(TopicDetailTest, ATopicRouteOpensTheDetail) {
    showShell();
    VazAvaVud::defaultObj().remoteJumpPageWithData(
        QJsonObject{{"type", 21}, {"zt_type", "治愈系动画"}, {"zt_tag", 301}, {"zt_pid", "2"}});
    settle();
    idle();
    auto* detail =
        dynamic_cast<SpecialDetailViewController*>(VazAvaVud::defaultObj().getCurrentVC());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->dataDic(),
              (QJsonObject{{"type", "治愈系动画"}, {"pid", "2"}, {"tag", "301"}}));
    EXPECT_EQ(detail->dataArray().size(), 6u);
}

} // namespace
