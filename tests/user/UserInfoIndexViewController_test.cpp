// The user page against the local backend: own and other pages, paging with its empty page and
// lost pages, titles listed once across visits, likes and follows with their reverts, the
// unfollow sheet, and the navigation bar's fade on both screen sizes.
#include "PeopleFixture.h"
#include "support/Pixels.h"

#include "BackendServer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/Screen.h"
#include "user/UserHeaderListViewController.h"
#include "user/UserInfoIndexViewController.h"
#include "user/UserLookViewController.h"

#include <set>

namespace {

using namespace kit::ui;
using usertest::PeopleTest;

class UserPageTest : public PeopleTest {
protected:
    std::shared_ptr<UserInfoIndexViewController> openPage(const QString& id, const QString& type) {
        auto page = std::make_shared<UserInfoIndexViewController>();
        page->setMediaUserModel(userRef(id, type));
        page->setWhiteNav(true);
        return open(page);
    }
    // Scrolls the grid to its end, which pulls the load-more footer.
    void pull(UserInfoIndexViewController& page) {
        CollectionView& grid = page.collectionView();
        grid.layoutIfNeeded();
        grid.setContentOffset(QPointF(0, grid.contentOffset().y() - 100));
        grid.setContentOffset(QPointF(0, grid.contentSize().height() + LoadMoreFooter::kHeight -
                                             grid.bounds().height()));
        settleRequests();
    }
    QStringList pagesAsked() const {
        QStringList pages;
        for (const QJsonObject& p : paramsOf("/App/UserInfo/myInfo"))
            pages << p.value("page").toString();
        return pages;
    }
    // Drags the grid up, a few times at most, until a second page has been asked for since the
    // log was cleared.
    void dragUntilAPageIsAsked(UserInfoIndexViewController& page) {
        for (int i = 0; i < 10 && pagesAsked().size() < 2; ++i) {
            drag(page.collectionView(), -500);
            settleRequests();
        }
    }
    // The backend's own reply for page `page` of user 20002's titles, 30 to a page.
    QJsonObject titlesPage(const char* page) {
        return api("/App/UserInfo/myInfo",
                   {{"user_id", "20002"}, {"user_type", "2"}, {"page", page}, {"limit", "30"}});
    }
    // Another screen over the page and back, which makes the page ask again; only what it asks
    // then is in the log.
    void visitAgain() {
        server->clearLog();
        open(std::make_shared<QRXBaseViewController>());
        nav->popViewControllerAnimated(false);
        settleRequests();
    }
    QJsonObject profile(const QString& id) {
        return api("/App/UserInfo/myPopup", {{"user_id", id}, {"user_type", "1"}});
    }
};

TEST_F(UserPageTest, OwnPageAndAnotherUsersPage) {
    struct Case {
        const char* name;
        bool own;
        double headerHeight;
        double block;
    };
    const Case cases[] = {{"own page", true, 270, 0}, {"another user's page", false, 328, 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showHost();
        auto page = c.own ? openPage(me(), "1") : openPage("20002", "2");
        UserInfoHeaderView& header = page->headerView();
        EXPECT_EQ(header.frame(), QRectF(0, -c.headerHeight, 375, c.headerHeight));
        EXPECT_EQ(page->collectionView().contentInset().top, c.headerHeight - 44);
        EXPECT_EQ(header.lookSubViewHeight(), c.block);
        EXPECT_EQ(header.lookSubView().isHidden(), c.own);
        EXPECT_EQ(page->navBar().alpha(), 0);
        EXPECT_EQ(page->dataArray().size(), 30u);
        EXPECT_EQ(page->qztitle(), header.userTitle().text());
        const QImage image = userShot(c.own ? "user_page_own" : "user_page_other");
        // The orange header with the name in white, the white follow and like buttons on
        // another user's page only, and the first poster's cover.
        const QRect bar = pixels::inPixels({0, 0, 375, 60}, image);
        EXPECT_GT(pixels::colourIn(image, bar, QColor("#ffad43"), 40),
                  bar.width() * bar.height() / 2);
        EXPECT_GT(pixels::lightIn(image, pixels::frameOf(header.userTitle(), image), 240), 100);
        const QRect follow = pixels::frameOf(header.lookBtn(), image);
        EXPECT_EQ(pixels::lightIn(image, follow, 240) > follow.width() * follow.height() / 2,
                  !c.own);
        const QRect poster =
            pixels::frameOf(*page->collectionView().cellForItemAtIndexPath({0, 0}), image);
        EXPECT_GT(pixels::inkIn(image, poster, Qt::white), poster.width() * poster.height() / 2);
        tapView(header.userHeader());
        advance(600);
        EXPECT_EQ(dynamic_cast<UserHeaderListViewController*>(top()) != nullptr, c.own);
    }
}

TEST_F(UserPageTest, BeforeTheFirstProfileTheGatedActionsDoNothing) {
    server->setFault("/App/UserInfo/myInfo", backend::Fault{backend::Fault::Kind::Hold});
    auto page = std::make_shared<UserInfoIndexViewController>();
    page->setMediaUserModel(userRef("20002", "2"));
    nav->pushViewController(page, false);
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    advance(600);
    UserInfoHeaderView& header = page->headerView();
    EXPECT_FALSE(header.lookBtn().isEnabled());
    header.lookBtnClick();
    header.fanBtnClick();
    header.userLookBtnClick();
    header.userStarBtnClick();
    header.tapGesture();
    advance(600);
    EXPECT_EQ(top(), page.get());
    EXPECT_EQ(sent("/App/UserInfo/addFollow") + sent("/App/UserInfo/addZan"), 0);
    server->releaseHeld();
    settleRequests();
    EXPECT_TRUE(header.lookBtn().isEnabled());
}

TEST_F(UserPageTest, FortyTitlesArriveAsThirtyAndTenThenAnEmptyPageEndsThePaging) {
    auto page = openPage("20002", "2");
    EXPECT_EQ(page->headerView().totalMediaCountLabel().text(), "共40部视频");
    pull(*page);
    EXPECT_EQ(page->dataArray().size(), 40u);
    EXPECT_EQ(page->footer().state(), LoadMoreFooter::State::Idle);
    pull(*page);
    EXPECT_EQ(page->footer().state(), LoadMoreFooter::State::NoMoreData);
    EXPECT_EQ(pagesAsked(), (QStringList{"1", "2", "3"}));
    for (const QJsonObject& p : paramsOf("/App/UserInfo/myInfo"))
        EXPECT_EQ(p.value("limit"), "30");

    // To the play screen and back: the page asks again, and no title shows twice.
    page->collectionView().layoutIfNeeded();
    page->collectionView().setContentOffset(QPointF(0, -284));
    advance(400);
    tapView(*page->collectionView().cellForItemAtIndexPath({0, 0}));
    advance(600);
    ASSERT_NE(top(), page.get());
    nav->popViewControllerAnimated(false);
    settleRequests();
    EXPECT_EQ(pagesAsked().size(), 4);
    std::set<QString> ids;
    for (const auto& m : page->dataArray())
        ids.insert(m->vod_id);
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_EQ(page->dataArray().size(), 40u);
}

TEST_F(UserPageTest, AUserWithoutUploadsShowsTheEmptyTextBelowTheHeader) {
    auto page = openPage("20003", "1");
    EXPECT_EQ(page->noDataLabel().text(), "还没有上传过视频");
    EXPECT_EQ(page->noDataLabel().superview(), &page->collectionView());
    EXPECT_EQ(page->noDataLabel().frame().top(), 150);
    EXPECT_TRUE(page->headerView().totalMediaCountLabel().isHidden());
    EXPECT_EQ(page->footer().state(), LoadMoreFooter::State::NoMoreData);
    EXPECT_TRUE(page->footer().isHidden());
}

// A user without titles (the footer: no more data) who has 30 when the page shows again: the
// page asks for page 1 again, its footer loads more again, and a drag to the end asks for page 2.
TEST_F(UserPageTest, PageOneAskedForAgainLoadsMoreAgain) {
    auto page = openPage("20003", "1");
    ASSERT_EQ(page->footer().state(), LoadMoreFooter::State::NoMoreData);
    server->replaceData("/App/UserInfo/myInfo", titlesPage("1"));
    visitAgain();
    ASSERT_EQ(pagesAsked(), QStringList{"1"});
    ASSERT_EQ(page->dataArray().size(), 30u);
    EXPECT_EQ(page->footer().state(), LoadMoreFooter::State::Idle);
    // Those 30 were all: the next page is empty.
    const QJsonObject empty = titlesPage("3");
    ASSERT_TRUE(empty.value("list").toArray().isEmpty());
    server->replaceData("/App/UserInfo/myInfo", empty);
    dragUntilAPageIsAsked(*page);
    EXPECT_EQ(pagesAsked(), (QStringList{"1", "2"}));
    EXPECT_EQ(page->footer().state(), LoadMoreFooter::State::NoMoreData);
}

// Paged to its empty end, then titles enough to fill that page again: the page asked for on the
// next visit brings rows, so the footer loads more again and a drag asks for the page after it.
TEST_F(UserPageTest, APageWithRowsAfterTheEndLoadsMoreAgain) {
    auto page = openPage("20002", "2");
    pull(*page);
    pull(*page);
    ASSERT_EQ(pagesAsked(), (QStringList{"1", "2", "3"}));
    ASSERT_EQ(page->footer().state(), LoadMoreFooter::State::NoMoreData);
    const QJsonObject empty = titlesPage("3");
    // Thirty titles the page has not listed yet.
    QJsonObject third = titlesPage("1");
    QJsonArray rows;
    for (const QJsonValue& row : third.value("list").toArray()) {
        QJsonObject title = row.toObject();
        title["vod_id"] = "9" + title.value("vod_id").toString();
        rows.append(title);
    }
    third["list"] = rows;
    server->replaceData("/App/UserInfo/myInfo", third);
    visitAgain();
    ASSERT_EQ(pagesAsked(), QStringList{"3"});
    EXPECT_EQ(page->dataArray().size(), 70u);
    EXPECT_EQ(page->footer().state(), LoadMoreFooter::State::Idle);
    server->replaceData("/App/UserInfo/myInfo", empty);
    dragUntilAPageIsAsked(*page);
    EXPECT_EQ(pagesAsked(), (QStringList{"3", "4"}));
}

TEST_F(UserPageTest, ADroppedLoadMoreIsAskedForAgainAtTheNextPull) {
    auto page = openPage("20002", "2");
    server->clearLog();
    backend::Fault drop{backend::Fault::Kind::Drop};
    drop.times = 1;
    server->setFault("/App/UserInfo/myInfo", drop);
    pull(*page);
    EXPECT_EQ(page->dataArray().size(), 30u);
    EXPECT_EQ(page->footer().state(), LoadMoreFooter::State::Idle);
    pull(*page);
    EXPECT_EQ(pagesAsked(), (QStringList{"2", "2"}));
    EXPECT_EQ(page->dataArray().size(), 40u);
}

TEST_F(UserPageTest, LikesAndFollowsChangeTheHeaderAtOnceAndTheBackendAgrees) {
    auto page = openPage("20001", "1");
    UserInfoHeaderView& header = page->headerView();
    const int likes = header.starCount().text().toInt();
    const int fans = header.funCount().text().toInt();

    tapView(header.starBtn());
    EXPECT_TRUE(header.starBtn().isSelected());
    EXPECT_EQ(header.starCount().text().toInt(), likes + 1);
    tapView(header.lookBtn());
    EXPECT_TRUE(header.lookBtn().isSelected());
    EXPECT_EQ(header.funCount().text().toInt(), fans + 1);
    settleRequests();
    QJsonObject card = profile("20001");
    EXPECT_EQ(card.value("zan_num").toString().toInt(), likes + 1);
    EXPECT_EQ(card.value("fans_num").toString().toInt(), fans + 1);
    EXPECT_EQ(card.value("zan_id").toString(), page->mediaUserModel()->zanId);
    EXPECT_EQ(card.value("follow_id").toString(), page->mediaUserModel()->followId);

    // Unlike at once; unfollow only through the sheet's confirm, with the follow id.
    const QString followId = page->mediaUserModel()->followId;
    tapView(header.starBtn());
    EXPECT_EQ(header.starCount().text().toInt(), likes);
    tapView(header.lookBtn());
    advance(400);
    FollowHandleView& sheet = page->followHandle();
    ASSERT_NE(sheet.superview(), nullptr);
    EXPECT_EQ(sheet.frame().top(), 0);
    EXPECT_EQ(sheet.bottomSubViewHeight(), 146);
    const QImage image = userShot("user_page_unfollow_sheet");
    // A white sheet over the lower part, the page above it darkened.
    const QRect bottom = pixels::frameOf(sheet.BottomSubView(), image);
    EXPECT_GT(pixels::lightIn(image, bottom, 240), bottom.width() * bottom.height() / 2);
    EXPECT_GT(bottom.top(), image.height() / 2);
    EXPECT_LT(qGray(pixels::at(image, {187, 30}).rgb()), 150);
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(sheet.cancelBtn(), image)), 50);
    tapView(sheet.cancelBtn());
    advance(400);
    EXPECT_EQ(sheet.superview(), nullptr);
    tapView(header.lookBtn());
    advance(400);
    window->tap(QPointF(187, 200)); // outside the panel
    advance(400);
    EXPECT_EQ(sheet.superview(), nullptr);
    settleRequests();
    EXPECT_EQ(sent("/App/UserInfo/cancelFollow"), 0);
    EXPECT_TRUE(header.lookBtn().isSelected());
    tapView(header.lookBtn());
    advance(400);
    tapView(sheet.cacnelFollowBtn());
    EXPECT_FALSE(header.lookBtn().isSelected());
    EXPECT_EQ(header.funCount().text().toInt(), fans);
    settleRequests();
    ASSERT_EQ(sent("/App/UserInfo/cancelFollow"), 1);
    EXPECT_EQ(paramsOf("/App/UserInfo/cancelFollow")[0].value("follow_id").toString(), followId);
    card = profile("20001");
    EXPECT_EQ(card.value("is_follow").toInt(), 0);
    EXPECT_EQ(card.value("is_zan").toInt(), 0);
    EXPECT_EQ(card.value("zan_num").toString().toInt(), likes);
}

TEST_F(UserPageTest, FailuresBringStateAndCountBackAlsoWhenTheyArriveLate) {
    auto page = openPage("20001", "1");
    UserInfoHeaderView& header = page->headerView();
    const QString likes = header.starCount().text();
    const QString fans = header.funCount().text();

    // A like the backend refuses at once.
    backend::Fault refuse{backend::Fault::Kind::Code, 500, "服务器繁忙"};
    refuse.times = 1;
    server->setFault("/App/UserInfo/addZan", refuse);
    tapView(header.starBtn());
    settleRequests();
    EXPECT_FALSE(header.starBtn().isSelected());
    EXPECT_EQ(header.starCount().text(), likes);

    // A follow whose refusal comes long after two seconds (the user is followed meanwhile
    // elsewhere): taps meanwhile send nothing, and the revert still comes.
    server->setFault("/App/UserInfo/addFollow", backend::Fault{backend::Fault::Kind::Hold});
    tapView(header.lookBtn());
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    api("/App/UserInfo/addFollow", {{"user_id", "20001"}, {"user_type", "1"}});
    tapView(header.lookBtn());
    EXPECT_EQ(page->followHandle().superview(), nullptr) << "no sheet while the follow is pending";
    advance(3000);
    server->clearFaults();
    server->releaseHeld();
    settleRequests();
    EXPECT_FALSE(header.lookBtn().isSelected());
    EXPECT_EQ(header.funCount().text(), fans);
    EXPECT_EQ(sent("/App/UserInfo/addFollow"), 1);
    EXPECT_EQ(sent("/App/UserInfo/cancelFollow"), 0);

    // A like pending: a second tap sends no removal with an empty id.
    server->setFault("/App/UserInfo/addZan", backend::Fault{backend::Fault::Kind::Hold});
    tapView(header.starBtn());
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    tapView(header.starBtn());
    EXPECT_TRUE(header.starBtn().isSelected());
    server->clearFaults();
    server->releaseHeld();
    settleRequests();
    EXPECT_EQ(sent("/App/UserInfo/cancelZan"), 0);
    EXPECT_FALSE(page->mediaUserModel()->zanId.isEmpty());
}

TEST_F(UserPageTest, TheBarFadesAtTheThresholdsOfEachScreenSize) {
    struct Step {
        double offset;
        double alpha;
    };
    struct Case {
        QSize size;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {QSize(375, 812), {{-284, 0}, {-250, 0}, {-249, 1}, {-100, 1}, {-250, 0}}},
        {QSize(375, 667), {{-308, 0}, {-226, 0}, {-225, 1}, {-250, 1}, {-264, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.height());
        makeWindow(c.size);
        showHost();
        auto page = openPage("20002", "2");
        for (const Step& s : c.steps) {
            page->collectionView().setContentOffset(QPointF(0, s.offset));
            advance(400);
            EXPECT_EQ(page->navBar().alpha(), s.alpha) << s.offset;
        }
    }
}

} // namespace
