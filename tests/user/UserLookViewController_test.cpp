// The follows and fans pager against the local backend: how the user page opens it, titles and
// swipes, the fans pages from "0" by 100 (an empty one asked for again), empty pictures, and
// unfollow and follow again from the signed-in user's own follows list.
#include "FingerDrag.h"
#include "PeopleFixture.h"
#include "support/Pixels.h"

#include "BackendApi.h"
#include "BackendServer.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/PageContentView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TableView.h"
#include "user/LookListTableViewCell.h"
#include "user/LookListViewController.h"
#include "user/UserInfoIndexViewController.h"
#include "user/UserLookViewController.h"
#include "util/UIColor.h"

namespace {

using namespace kit::ui;
using usertest::PeopleTest;

// Fixture for the follows and fans pager. openLook puts a pager on screen for one user, list
// reaches its two child lists, and isChosen and expectShown judge a tab by its title's look, from
// the button's properties and from the drawn picture.
class UserLookTest : public PeopleTest {
protected:
    // The own flag is given apart from the id, so a test passing me() also has to pass true. With
    // false the rows are those of another user's lists and hide their follow buttons. Cate "1"
    // opens on the follows, "2" on the fans.
    std::shared_ptr<UserLookViewController> openLook(const QString& id, const QString& type,
                                                     bool own, const QString& cate) {
        auto look = std::make_shared<UserLookViewController>();
        auto user = userRef(id, type);
        user->isSelf = own;
        look->setMediaUserModel(user);
        look->setIndexCate(cate);
        return open(look);
    }
    // Size and colour must both match, so a title with only one of them right counts as not
    // chosen.
    static bool isChosen(Button& b) {
        return b.titleLabel().font().pixelSize() == 20 &&
               b.currentTitleColor() == UIColor::hexString("333333");
    }
    // Index 0 is the follows list and 1 the fans list, the same order as the pager's pages. at()
    // throws for any other index, also for a negative one, which the cast turns into a huge
    // number.
    static LookListViewController& list(UserLookViewController& look, int i) {
        return *look.childAr().at(std::size_t(i));
    }
    // In the picture the chosen title is dark, the other grey, and the list's first row shows
    // its avatar and its name.
    static void expectShown(const QImage& image, Button& chosen, Button& other,
                            LookListViewController& shown) {
        // Both titles are measured with the same darkness limit of 100: more than 100 pixels of
        // the chosen one have to pass it, and not one of the other.
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(chosen, image), 100), 100);
        EXPECT_EQ(pixels::darkIn(image, pixels::frameOf(other, image), 100), 0);
        shown.tableView().layoutIfNeeded();
        // The cast gives null for a row without a cell as well as for a cell of another class.
        auto* row = dynamic_cast<LookListTableViewCell*>(
            shown.tableView().cellForRowAtIndexPath({0, 0}).get());
        // A fatal check in a helper leaves only the helper, so the calling test goes on after a
        // failure here.
        ASSERT_NE(row, nullptr);
        const QRect avatar = pixels::frameOf(row->headerImage(), image);
        // More than half of the avatar's area must differ from white, which an empty image view on
        // a white row would not reach.
        EXPECT_GT(pixels::inkIn(image, avatar, Qt::white), avatar.width() * avatar.height() / 2);
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(row->userTitle(), image)), 100);
    }
};

// The two cases differ in both the owner and the count tapped: the own page opens follows with
// "我的" titles, another user's page opens fans with "Ta的" titles.
TEST_F(UserLookTest, TheUserPageCountsOpenThePagerOnTheirTitle) {
    struct Case {
        bool own;
        bool fans;
        const char* title;
        const char* other;
    };
    const Case cases[] = {{true, false, "我的关注", "我的粉丝"},
                          {false, true, "Ta的粉丝", "Ta的关注"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        showHost();
        auto page = std::make_shared<UserInfoIndexViewController>();
        page->setMediaUserModel(c.own ? userRef(me(), "1") : userRef("20002", "2"));
        open(page);
        tapView(c.fans ? page->headerView().funCountBtn() : page->headerView().lookCountBtn());
        settleRequests();
        auto* look = dynamic_cast<UserLookViewController*>(top());
        // A failed fatal check ends the whole test, including the case still to come, because look
        // is used right after it.
        ASSERT_NE(look, nullptr);
        // Naming the two buttons by role lets the same checks serve both cases; the fans page has
        // index 1.
        Button& chosen = c.fans ? look->fanBtn() : look->lookBtn();
        Button& other = c.fans ? look->lookBtn() : look->fanBtn();
        EXPECT_EQ(chosen.currentTitle(), c.title);
        EXPECT_EQ(other.currentTitle(), c.other);
        EXPECT_TRUE(isChosen(chosen));
        EXPECT_FALSE(isChosen(other));
        EXPECT_EQ(look->pageContentView().currentIndex(), c.fans ? 1 : 0);
    }
}

// User 20002 has 130 fans. Page "0" brings 100, the first pull brings the other 30 as page "1",
// and the second pull gets an empty page "2", which ends the paging. A page shorter than the limit
// does not end it.
TEST_F(UserLookTest, ASwipeMovesTheTitleAndTheFansComeInPagesOfAHundredFromPageZero) {
    auto look = openLook("20002", "2", false, "1");
    EXPECT_TRUE(isChosen(look->lookBtn()));
    EXPECT_EQ(list(*look, 0).dataArray().size(), 1u); // 20002 follows 20001
    expectShown(userShot("follows_other"), look->lookBtn(), look->fanBtn(), list(*look, 0));
    // The finger moves 260 to the left in a window 375 wide, more than half a page, which brings
    // in the page on the right.
    swipe(QPointF(300, 400), QPointF(40, 400));
    // Page index and titles are checked before the requests settle, so they have to follow the
    // swipe itself and not wait for the fans to arrive.
    EXPECT_EQ(look->pageContentView().currentIndex(), 1);
    EXPECT_TRUE(isChosen(look->fanBtn()));
    EXPECT_FALSE(isChosen(look->lookBtn()));
    settleRequests();
    LookListViewController& fans = list(*look, 1);
    EXPECT_EQ(fans.dataArray().size(), 100u);
    expectShown(userShot("fans_other"), look->fanBtn(), look->lookBtn(), fans);

    TableView& table = fans.tableView();
    table.layoutIfNeeded();
    // Rows of another user's lists carry no follow buttons.
    auto* row = dynamic_cast<LookListTableViewCell*>(table.cellForRowAtIndexPath({0, 0}).get());
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->lookBtn().isHidden());
    // This offset puts the lower edge of the footer at the lower edge of the table. Content 1000
    // high in a table 600 high gives 400 plus the footer's height; without the footer's part the
    // footer would stay out of view.
    table.setContentOffset(QPointF(0, table.contentSize().height() + LoadMoreFooter::kHeight -
                                          table.bounds().height()));
    settleRequests();
    EXPECT_EQ(fans.dataArray().size(), 130u);
    // The 30 new rows must be laid out before the content height is read again, or the offset
    // would be worked out from the old, shorter list and stop before the new end.
    table.layoutIfNeeded();
    table.setContentOffset(QPointF(0, table.contentSize().height() + LoadMoreFooter::kHeight -
                                          table.bounds().height()));
    settleRequests();
    EXPECT_EQ(fans.footer()->state(), LoadMoreFooter::State::NoMoreData);
    QStringList pages;
    for (const QJsonObject& p : paramsOf("/App/UserInfo/myFansList")) {
        pages << p.value("page").toString();
        EXPECT_EQ(p.value("limit"), "100");
    }
    EXPECT_EQ(pages, (QStringList{"0", "1", "2"}));
}

// The signed-in user starts with no follows and no fans, so both lists swap their table for a
// picture.
TEST_F(UserLookTest, EmptyListsShowTheirPictures) {
    auto look = openLook(me(), "1", true, "1");
    LookListViewController& follows = list(*look, 0);
    EXPECT_FALSE(follows.noDataImage().isHidden());
    EXPECT_TRUE(follows.tableView().isHidden());
    EXPECT_FALSE(follows.noDataImage().image().isNull());
    const QImage image = userShot("follows_own_empty");
    const QRect picture = pixels::frameOf(follows.noDataImage(), image);
    // A twentieth of the area is enough here, against half for an avatar, since the picture is a
    // drawing with much white left in it.
    EXPECT_GT(pixels::inkIn(image, picture, Qt::white), picture.width() * picture.height() / 20);
    EXPECT_GT(pixels::colourIn(image, picture, QColor("#ffad43"), 40), 30) << "the orange plus";
    look->fanBtnClick();
    settleRequests();
    LookListViewController& fans = list(*look, 1);
    EXPECT_FALSE(fans.noDataImage().isHidden());
    EXPECT_EQ(fans.noDataImage().frame().size(), QSizeF(103, 121));
    // The picture is centred across the 375 wide window. Down the page the sum is 724 / 2 - 108 =
    // 254, so with its height of 121 it runs from 193.5 to 314.5.
    EXPECT_EQ(fans.noDataImage().center(), QPointF(187.5, (812 - 88) / 2.0 - 108));
}

TEST_F(UserLookTest, AFanWhoArrivesAfterAnEmptyPageIsListedWhenTheListShowsAgain) {
    auto look = openLook(me(), "1", true, "2");
    LookListViewController& fans = list(*look, 1);
    ASSERT_TRUE(fans.dataArray().empty());
    EXPECT_FALSE(fans.noDataImage().isHidden());

    // Another phone signs in and follows the signed-in user.
    const QJsonObject other =
        server->api()
            .handle({"/App/User/newLogin", {{"old_key", "another-phone"}}, {}, {}},
                    server->baseUrl())
            .data.toObject();
    const QString fan = other.value("token_id").toString();
    // The token_id of the reply is the new user's id: it signs the follow below and is compared
    // with the listed fan's userId at the end.
    ASSERT_FALSE(fan.isEmpty());
    // The call carries the other phone's token and id, so the backend sees that user following
    // me(). The fixture's api() acts for the signed-in user and would make the follow go the wrong
    // way.
    server->api().handle({"/App/UserInfo/addFollow",
                          {{"user_id", me()}, {"user_type", "1"}},
                          other.value("token").toString(),
                          fan},
                         server->baseUrl());

    // The first return finds the fan. The second shows that a list with rows neither asks for page
    // "0" again nor lists the fan twice.
    for (int shown = 0; shown < 2; ++shown) {
        tapView(look->lookBtn());
        settleRequests();
        tapView(look->fanBtn());
        settleRequests();
    }
    QStringList pages;
    for (const QJsonObject& p : paramsOf("/App/UserInfo/myFansList"))
        pages << p.value("page").toString();
    // One request comes from the opening and one from the first return; the second return adds
    // none.
    EXPECT_EQ(pages, (QStringList{"0", "0"})) << "an empty page is asked for again";
    ASSERT_EQ(fans.dataArray().size(), 1u);
    EXPECT_EQ(fans.dataArray()[0]->userId, fan);
    EXPECT_TRUE(fans.noDataImage().isHidden());
    EXPECT_FALSE(fans.tableView().isHidden());
}

// The empty first answer leaves the footer at its end state. When 100 of 120 fans then arrive, the
// footer has to work again, or the last 20 could not be reached.
TEST_F(UserLookTest, FansWhoArriveAfterAnEmptyFirstPageAreLoadedPastTheirFirstPage) {
    auto look = openLook(me(), "1", true, "2");
    LookListViewController& fans = list(*look, 1);
    ASSERT_TRUE(fans.dataArray().empty());
    EXPECT_EQ(fans.footer()->state(), LoadMoreFooter::State::NoMoreData);

    // 120 users on other phones follow the signed-in user.
    for (int i = 0; i < 120; ++i) {
        // The loop number goes into the key, phone-0 to phone-119, so that each round signs in a
        // user of its own.
        const QJsonObject other = server->api()
                                      .handle({"/App/User/newLogin",
                                               {{"old_key", QStringLiteral("phone-%1").arg(i)}},
                                               {},
                                               {}},
                                              server->baseUrl())
                                      .data.toObject();
        server->api().handle({"/App/UserInfo/addFollow",
                              {{"user_id", me()}, {"user_type", "1"}},
                              other.value("token").toString(),
                              other.value("token_id").toString()},
                             server->baseUrl());
    }
    tapView(look->lookBtn());
    settleRequests();
    tapView(look->fanBtn());
    settleRequests();
    ASSERT_EQ(fans.dataArray().size(), 100u);

    // Near the end of the list, then the user's finger drags its end into view.
    TableView& table = fans.tableView();
    table.layoutIfNeeded();
    // The list stops 200 above the end of its rows, within reach of the 400 long drag that
    // follows.
    table.setContentOffset(
        QPointF(0, table.contentSize().height() - table.bounds().height() - 200));
    settleRequests();
    // A drag in the lower part of the window, which the list fills.
    window->view()->layoutIfNeeded();
    const QPointF from(187, 700), to(187, 300);
    // The start of the drag is in window coordinates, so the table's bounds are converted to them
    // too. A touch outside the table would scroll nothing, and the page check below would fail for
    // the wrong reason.
    ASSERT_TRUE(table.convertRectTo(table.bounds(), nullptr).contains(from));
    usertest::pressAndDrag(*window, clock, from, to);
    // pressAndDrag leaves the finger down; the release is sent here, before the requests settle.
    window->sendTouch(TouchPhase::Ended, to);
    settleRequests();
    QStringList pages;
    for (const QJsonObject& p : paramsOf("/App/UserInfo/myFansList"))
        pages << p.value("page").toString();
    EXPECT_EQ(pages, (QStringList{"0", "0", "1"}));
    EXPECT_EQ(fans.dataArray().size(), 120u);
    // Page "1" brought 20 rows and was not empty, so the text saying that everything is loaded
    // must not show yet.
    EXPECT_NE(fans.footer()->stateLabel().text(), QStringLiteral("已经全部加载完毕"));
}

// Follows one user, unfollows through the sheet and follows again from the same row, comparing the
// follow ids of the list and the backend at each end.
TEST_F(UserLookTest, UnfollowThroughTheSheetThenFollowAgainStoresTheNewId) {
    // The follow is made before the pager opens, so that the list already holds it when first
    // loaded.
    const QString first = api("/App/UserInfo/addFollow", {{"user_id", "20002"}, {"user_type", "2"}})
                              .value("follow_id")
                              .toString();
    auto look = openLook(me(), "1", true, "1");
    LookListViewController& follows = list(*look, 0);
    ASSERT_EQ(follows.dataArray().size(), 1u);
    EXPECT_EQ(follows.dataArray()[0]->followId, first);
    follows.tableView().layoutIfNeeded();
    // The row is kept as a plain pointer for the rest of the test, which therefore counts on the
    // table keeping this cell through the unfollow and the new follow.
    auto* row = dynamic_cast<LookListTableViewCell*>(
        follows.tableView().cellForRowAtIndexPath({0, 0}).get());
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->lookBtn().isHidden());
    EXPECT_TRUE(row->lookBtn().isSelected());
    const QImage image = userShot("follows_own");
    expectShown(image, look->lookBtn(), look->fanBtn(), follows);
    // The limit is 200 here instead of the 100 used for the titles, so that grey counts as dark
    // too.
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(row->lookBtn(), image), 200), 50)
        << "the grey outline and title of the followed button";

    tapView(row->lookBtn());
    advance(400);
    ASSERT_NE(row->followHandle(), nullptr);
    tapView(row->followHandle()->cancelBtn());
    advance(400);
    settleRequests();
    // Cancelling the sheet must leave the follow alone: nothing is sent.
    EXPECT_EQ(sent("/App/UserInfo/cancelFollow"), 0);
    tapView(row->lookBtn());
    advance(400);
    tapView(row->followHandle()->cacnelFollowBtn());
    settleRequests();
    // Exactly one removal is required before the first entry of the log is read.
    ASSERT_EQ(sent("/App/UserInfo/cancelFollow"), 1);
    EXPECT_EQ(paramsOf("/App/UserInfo/cancelFollow")[0].value("follow_id").toString(), first);
    EXPECT_FALSE(row->lookBtn().isSelected());
    EXPECT_EQ(follows.dataArray().size(), 1u) << "the row stays";

    // Following again needs no sheet: one tap sends it at once.
    tapView(row->lookBtn());
    settleRequests();
    EXPECT_TRUE(row->lookBtn().isSelected());
    const QJsonObject card =
        api("/App/UserInfo/myPopup", {{"user_id", "20002"}, {"user_type", "2"}});
    EXPECT_EQ(card.value("is_follow").toInt(), 1);
    // The new follow has an id of its own. The row's model has to take it over, or the next
    // unfollow would send the id of the follow already removed.
    EXPECT_NE(card.value("follow_id").toString(), first);
    EXPECT_EQ(follows.dataArray()[0]->followId, card.value("follow_id").toString());
}

} // namespace
