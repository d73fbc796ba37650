// The user card, hosted on a plain screen as the play screen hosts it: loading, profile, own
// card, no uploads, failure and retry, the four ways to the user page, closing, and replies that
// arrive after the card has gone.
#include "PeopleFixture.h"
#include "support/Pixels.h"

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

// Runs the card against the test backend and checks both its state and its drawn pixels. showCard
// lays a card over the top screen and sends its profile request; it then either settles, or
// returns with the request pending so that a test can look at the loading state. Server faults
// have to be set before showCard, because the request leaves during that call. Screenshots are
// taken once the state under test is reached, and the pixel helpers measure areas inside them.
class UserCardTest : public PeopleTest {
protected:
    // What the play screen does: a full-screen card over a dimmed backdrop, then the request.
    std::shared_ptr<UserInfoCardView> showCard(const QString& id, const QString& type,
                                               bool settle = true) {
        auto card = View::make<UserInfoCardView>(Screen::mainBounds());
        // Set before requestProfile, which takes no arguments: the id and type reach the server as
        // user_id and user_type.
        card->setUser(id, type);
        card->setBackgroundColor(UIColor::hexString("000000", 0.4));
        top()->view()->addSubview(card);
        card->requestProfile();
        // Tests that hold the reply pass false and wait for the held request themselves, as the
        // reply cannot come until they release it.
        if (settle)
            settleRequests();
        return card;
    }
    // The card is drawn white over the page the backdrop darkens.
    static void expectCardOverDimmedPage(const QImage& image, UserInfoCardView& card) {
        const QRect white = pixels::frameOf(card.showSubView(), image);
        EXPECT_GT(pixels::lightIn(image, white, 240), white.width() * white.height() / 2);
        // Black at 0.4 over a white page leaves 255 x 0.6 = 153, under the limit of 180, while the
        // same page without the backdrop would read 255 and fail.
        EXPECT_LT(qGray(pixels::at(image, {20, 400}).rgb()), 180) << "the page is dimmed";
    }
    static int orangeIn(const QImage& image, const View& view) {
        return pixels::colourIn(image, pixels::frameOf(view, image), QColor("#ffad43"), 40);
    }
};

TEST_F(UserCardTest, LoadingThenTheProfileWithAtMostThreePostersThatDoNotScroll) {
    server->setFault("/App/UserInfo/myPopup", backend::Fault{backend::Fault::Kind::Hold});
    auto card = showCard("20002", "2", false);
    // The request must have reached the server before the loading state is judged, and releaseHeld
    // needs it there to let go.
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    advance(400);
    EXPECT_FALSE(card->loadingView().isHidden());
    EXPECT_TRUE(card->loadingView().isAnimating());
    EXPECT_FALSE(card->lookBtn().isEnabled());
    QImage image = userShot("card_loading");
    expectCardOverDimmedPage(image, *card);
    EXPECT_GT(orangeIn(image, card->loadingView()), 100) << "the orange spinner";
    // The handlers are called directly, so they must themselves refuse to open a page while there
    // is no profile; the host stays on top.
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
    // The label gives the user's total of 40, while the card keeps three entries for its single
    // row of posters.
    EXPECT_EQ(card->dataArray().size(), 3u);
    EXPECT_FALSE(card->collectionView().isScrollEnabled());
    EXPECT_EQ(card->collectionView().frame().size(), QSizeF(234, 139));
    EXPECT_TRUE(card->noMediaData().isHidden());
    image = userShot("card_profile");
    expectCardOverDimmedPage(image, *card);
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(card->userTitle(), image)), 100);
    const QRect posters = pixels::frameOf(card->collectionView(), image);
    // More than half of the area must differ from white, which blank poster cells would not reach.
    EXPECT_GT(pixels::inkIn(image, posters, Qt::white), posters.width() * posters.height() / 2);
    EXPECT_GT(orangeIn(image, card->lookBtn()), 1000) << "the orange follow button";

    // Each poster's title has the room of its whole line, inside its cell.
    card->collectionView().layoutIfNeeded();
    for (int row = 0; row < 3; ++row) {
        auto& cell = static_cast<HomeChildCollectionViewCell&>(
            *card->collectionView().cellForItemAtIndexPath({0, row}));
        // The title's frame is read next, so the cell has to be laid out first.
        cell.layoutIfNeeded();
        const Label& title = cell.mediaTitleLabel();
        EXPECT_FALSE(title.text().isEmpty()) << row;
        // The height of 1e6 leaves the text unbounded at the title's real width, so a frame too
        // short for its text fails here.
        EXPECT_GE(title.frame().height(),
                  title.sizeThatFits(QSizeF(title.frame().width(), 1e6)).height())
            << row;
        EXPECT_LE(title.frame().bottom(), cell.bounds().bottom()) << row;
    }

    // A poster is not a way to the page.
    tapView(*card->collectionView().cellForItemAtIndexPath({0, 0}));
    // The same wait that the action test gives a page to open, so a page opened by mistake would
    // be on top by now.
    advance(600);
    EXPECT_EQ(card->superview(), top()->view());
}

TEST_F(UserCardTest, OwnCardHidesTheFollowBlockAndAUserWithoutUploadsShowsItsText) {
    auto own = showCard(me(), "1");
    EXPECT_TRUE(own->lookSubView().isHidden());
    // Hiding alone could leave a gap above the posters; the block's height must go to zero too.
    EXPECT_EQ(own->lookSubViewHeight(), 0);
    EXPECT_EQ(own->dataArray().size(), 3u);
    QImage image = userShot("card_own");
    expectCardOverDimmedPage(image, *own);
    QRect above = pixels::frameOf(own->showSubView(), image);
    // Cuts the checked area one pixel above the posters, so that orange inside a poster's picture
    // is not counted as a button.
    above.setBottom(pixels::frameOf(own->collectionView(), image).top() - 1);
    EXPECT_EQ(pixels::colourIn(image, above, QColor("#ffad43"), 40), 0)
        << "no follow and like buttons above the posters";
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(own->userTitle(), image)), 100);
    // Left in place, this card would lie under the next one and its backdrop would darken the page
    // a second time.
    own->removeFromSuperview();

    auto empty = showCard("20003", "1");
    EXPECT_FALSE(empty->noMediaData().isHidden());
    EXPECT_TRUE(empty->loadingView().isHidden());
    EXPECT_FALSE(empty->lookSubView().isHidden());
    image = userShot("card_no_uploads");
    expectCardOverDimmedPage(image, *empty);
    // The limit is raised to 200 because the text is grey and would be missed by a limit meant for
    // black.
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(empty->noMediaData(), image), 200), 50)
        << "the grey text";
    EXPECT_GT(orangeIn(image, empty->lookBtn()), 1000);
}

TEST_F(UserCardTest, AFailureOffersARetry) {
    backend::Fault drop{backend::Fault::Kind::Drop};
    // One drop fails the first request and lets the retry through to the server.
    drop.times = 1;
    server->setFault("/App/UserInfo/myPopup", drop);
    auto card = showCard("20001", "1");
    EXPECT_FALSE(card->noDataView().isHidden());
    EXPECT_FALSE(card->noDataLabel().isHidden());
    EXPECT_TRUE(card->mediaSubView().isHidden());
    EXPECT_TRUE(card->loadingView().isHidden());
    const QImage image = userShot("card_failed");
    expectCardOverDimmedPage(image, *card);
    const QRect noData = pixels::frameOf(card->noDataView(), image);
    EXPECT_GT(pixels::inkIn(image, noData, Qt::white), noData.width() * noData.height() / 10);
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(card->noDataLabel(), image), 200), 50);
    // The tap goes to the failure picture itself, which has to start the new request.
    tapView(card->noDataView());
    settleRequests();
    EXPECT_TRUE(card->noDataView().isHidden());
    EXPECT_FALSE(card->mediaSubView().isHidden());
    EXPECT_EQ(card->userTitle().text(), "影视小编");
    // The last logged request is the retry; it must carry the same user and type as the card was
    // given.
    const QJsonObject retry = paramsOf("/App/UserInfo/myPopup").back();
    EXPECT_EQ(retry.value("user_id"), "20001");
    EXPECT_EQ(retry.value("user_type"), "1");
}

TEST_F(UserCardTest, EachActionOpensTheUserPageAndRemovesTheCard) {
    struct Case {
        const char* name;
        // Picks the view to tap from the card of the current round, as every round builds a new
        // one.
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
        // The round before left a user page on top; a fresh host gives showCard a plain screen to
        // lie on again.
        showHost();
        auto card = showCard("20002", "2");
        tapView(c.control(*card));
        // Checked before the clock advances: opening the page removes the card at once, without
        // the slide that closing uses.
        EXPECT_EQ(card->superview(), nullptr);
        advance(600);
        auto* page = dynamic_cast<UserInfoIndexViewController*>(top());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->mediaUserModel()->userId, "20002");
        EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    }
    // Follow and like on the card lead to the page and send nothing themselves; the sum covers all
    // four rounds.
    EXPECT_EQ(sent("/App/UserInfo/addFollow") + sent("/App/UserInfo/addZan"), 0);
}

TEST_F(UserCardTest, TheBackdropAndTheCloseButtonSlideItAwayAndLateRepliesChangeNothing) {
    for (bool byBackdrop : {true, false}) {
        auto card = showCard("20002", "2");
        // A point near the window's top left corner, on the backdrop and outside the white panel.
        if (byBackdrop)
            window->tap(QPointF(20, 60));
        else
            tapView(card->closeBtn());
        advance(100);
        // After 100 the card is still on its way down; by 500 in total it must have left its
        // superview.
        EXPECT_GT(card->frame().top(), 0);
        advance(400);
        EXPECT_EQ(card->superview(), nullptr);
        EXPECT_EQ(top(), nav->viewControllers().front().get());
    }

    // Set after the loop, whose cards need their replies.
    server->setFault("/App/UserInfo/myPopup", backend::Fault{backend::Fault::Kind::Hold});
    // This pointer keeps the card alive after it leaves the screen, so its state can still be read
    // once the reply has been released.
    auto late = showCard("20002", "2", false);
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    late->closeSelf();
    // Longer than the 500 the slide was given above, so the card is gone before the reply is let
    // through.
    advance(600);
    server->releaseHeld();
    settleRequests();
    // The late profile must not be stored, nor its name written into the title.
    EXPECT_EQ(late->mUserModel(), nullptr);
    EXPECT_TRUE(late->userTitle().text().isEmpty());
}

} // namespace
