// The user card, hosted on a plain screen as the play screen hosts it: loading, profile, own
// card, no uploads, failure and retry, the four ways to the user page, closing, and replies that
// arrive after the card has gone.
#include "PeopleFixture.h"

#include "BackendServer.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TopLeftLabel.h"
#include "user/UserInfoCardView.h"
#include "user/UserInfoIndexViewController.h"
#include "util/UIColor.h"

#include <functional>

namespace {

using namespace kit::ui;
using usertest::PeopleTest;

class UserCardTest : public PeopleTest {
protected:
    // What the play screen does: a full-screen card over a dimmed backdrop, then the request.
    std::shared_ptr<UserInfoCardView> showCard(const QString& id, const QString& type,
                                               bool settle = true) {
        auto card = View::make<UserInfoCardView>(Screen::mainBounds());
        card->setUser(id, type);
        card->setBackgroundColor(UIColor::hexString("000000", 0.4));
        top()->view()->addSubview(card);
        card->requestProfile();
        if (settle)
            settleRequests();
        return card;
    }
};

TEST_F(UserCardTest, LoadingThenTheProfileWithAtMostThreePostersThatDoNotScroll) {
    server->setFault("/App/UserInfo/myPopup", backend::Fault{backend::Fault::Kind::Hold});
    auto card = showCard("20002", "2", false);
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    advance(400);
    EXPECT_FALSE(card->loadingView().isHidden());
    EXPECT_TRUE(card->loadingView().isAnimating());
    EXPECT_FALSE(card->lookBtn().isEnabled());
    userShot("card_loading");
    card->moreBtnClick();
    card->tap3Gesture();
    EXPECT_EQ(top(), nav->viewControllers().front().get()) << "no profile, no page";

    server->releaseHeld();
    settleRequests();
    EXPECT_TRUE(card->lookBtn().isEnabled());
    EXPECT_TRUE(card->loadingView().isHidden());
    EXPECT_FALSE(card->lookSubView().isHidden());
    EXPECT_EQ(card->userTitle().text(), "追剧达人");
    EXPECT_EQ(card->totalUploadMedias().text(), "共40部视频");
    EXPECT_EQ(card->dataArray().size(), 3u);
    EXPECT_FALSE(card->collectionView().isScrollEnabled());
    EXPECT_EQ(card->collectionView().frame().size(), QSizeF(234, 139));
    EXPECT_TRUE(card->noMediaData().isHidden());
    userShot("card_profile");

    // Each poster's title has the room of its whole line, inside its cell.
    card->collectionView().layoutIfNeeded();
    for (int row = 0; row < 3; ++row) {
        auto& cell = static_cast<HomeChildCollectionViewCell&>(
            *card->collectionView().cellForItemAtIndexPath({0, row}));
        cell.layoutIfNeeded();
        const Label& title = cell.mediaTitleLabel();
        EXPECT_FALSE(title.text().isEmpty()) << row;
        EXPECT_GE(title.frame().height(),
                  title.sizeThatFits(QSizeF(title.frame().width(), 1e6)).height())
            << row;
        EXPECT_LE(title.frame().bottom(), cell.bounds().bottom()) << row;
    }

    // A poster is not a way to the page.
    tapView(*card->collectionView().cellForItemAtIndexPath({0, 0}));
    advance(600);
    EXPECT_EQ(card->superview(), top()->view());
}

TEST_F(UserCardTest, OwnCardHidesTheFollowBlockAndAUserWithoutUploadsShowsItsText) {
    auto own = showCard(me(), "1");
    EXPECT_TRUE(own->lookSubView().isHidden());
    EXPECT_EQ(own->lookSubViewHeight(), 0);
    EXPECT_EQ(own->dataArray().size(), 3u);
    userShot("card_own");
    own->removeFromSuperview();

    auto empty = showCard("20003", "1");
    EXPECT_FALSE(empty->noMediaData().isHidden());
    EXPECT_TRUE(empty->loadingView().isHidden());
    EXPECT_FALSE(empty->lookSubView().isHidden());
    userShot("card_no_uploads");
}

TEST_F(UserCardTest, AFailureOffersARetry) {
    backend::Fault drop{backend::Fault::Kind::Drop};
    drop.times = 1;
    server->setFault("/App/UserInfo/myPopup", drop);
    auto card = showCard("20001", "1");
    EXPECT_FALSE(card->noDataView().isHidden());
    EXPECT_FALSE(card->noDataLabel().isHidden());
    EXPECT_TRUE(card->mediaSubView().isHidden());
    EXPECT_TRUE(card->loadingView().isHidden());
    userShot("card_failed");
    tapView(card->noDataView());
    settleRequests();
    EXPECT_TRUE(card->noDataView().isHidden());
    EXPECT_FALSE(card->mediaSubView().isHidden());
    EXPECT_EQ(card->userTitle().text(), "影视小编");
    const QJsonObject retry = paramsOf("/App/UserInfo/myPopup").back();
    EXPECT_EQ(retry.value("user_id"), "20001");
    EXPECT_EQ(retry.value("user_type"), "1");
}

TEST_F(UserCardTest, EachActionOpensTheUserPageAndRemovesTheCard) {
    struct Case {
        const char* name;
        std::function<View&(UserInfoCardView&)> control;
    };
    const Case cases[] = {
        {"follow button", [](UserInfoCardView& c) -> View& { return c.lookBtn(); }},
        {"like button", [](UserInfoCardView& c) -> View& { return c.starBtn(); }},
        {"more button", [](UserInfoCardView& c) -> View& { return c.moreBtn(); }},
        {"panel", [](UserInfoCardView& c) -> View& { return c.userTitle(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showHost();
        auto card = showCard("20002", "2");
        tapView(c.control(*card));
        EXPECT_EQ(card->superview(), nullptr);
        advance(600);
        auto* page = dynamic_cast<UserInfoIndexViewController*>(top());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->mediaUserModel()->userId, "20002");
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    }
    EXPECT_EQ(sent("/App/UserInfo/addFollow") + sent("/App/UserInfo/addZan"), 0);
}

TEST_F(UserCardTest, TheBackdropAndTheCloseButtonSlideItAwayAndLateRepliesChangeNothing) {
    for (bool byBackdrop : {true, false}) {
        auto card = showCard("20002", "2");
        if (byBackdrop)
            window->tap(QPointF(20, 60));
        else
            tapView(card->closeBtn());
        advance(100);
        EXPECT_GT(card->frame().top(), 0);
        advance(400);
        EXPECT_EQ(card->superview(), nullptr);
        EXPECT_EQ(top(), nav->viewControllers().front().get());
    }

    server->setFault("/App/UserInfo/myPopup", backend::Fault{backend::Fault::Kind::Hold});
    auto late = showCard("20002", "2", false);
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    late->closeSelf();
    advance(600);
    server->releaseHeld();
    settleRequests();
    EXPECT_EQ(late->mUserModel(), nullptr);
    EXPECT_TRUE(late->userTitle().text().isEmpty());
}

} // namespace
