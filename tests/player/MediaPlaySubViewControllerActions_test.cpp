// The play screen's other actions against the local backend on scripted players: favourites from
// the header and the bar (added, removed, a dropped connection and a code 500 put back, an empty
// record id), the user card (types, backdrop, failure, full screen), feedback, share, topic, the
// phone-binding prompt, and the casting strip after a connection.
#include "PlayScreenFixture.h"

#include "support/Pixels.h"
#include "support/screens/PlaceholderScreen.h"
#include "app/ShareCustomView.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "promo/ADManager.h"
#include "user/UserInfoCardView.h"

namespace playertest {
namespace {

// Runs the play screen's actions against the local backend and compares three things: what the
// screen shows, what the backend logged and, for the card and the strip, what a screenshot
// contains. An action is started through a header or bar method or a delegate call; idle() then
// waits for real requests, while advance() moves the screen's timers and animations. The fixture's
// helpers serve the tests in both namespace blocks below. Each test opens its own screen, but the
// advertising record lives in a shared manager and is reset after every test.
class PlayActionsTest : public PlayScreenTest {
protected:
    void TearDown() override {
        // The manager is one shared object, so the record set by the casting test would otherwise
        // still be there for the tests that follow.
        ADManager::manager().setMediaPlayBottomAdDic(QJsonValue(QJsonValue::Undefined));
        PlayScreenTest::TearDown();
    }
    // The parameters of the last request to `path`.
    QJsonObject lastParams(const QString& path) const {
        // Each match overwrites the one before, so the latest request wins. Without a match the
        // object stays empty and its values read as empty strings, which fails a comparison with a
        // real id.
        QJsonObject out;
        for (const auto& r : backend->requestLog())
            if (QString::fromStdString(r.path) == path)
                out = r.params.toObject();
        return out;
    }
    // Gives false when requests are still running after the wait, so callers assert it. It covers
    // the network only; work put off until the next turn may still need advance(0).
    bool idle() {
        return waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
    }
    // Searches depth first, beginning with the view itself, and returns the first view of type T
    // or a type derived from it. Null means there is none; the result is not owned.
    template <typename T> static T* find(kit::ui::View& view) {
        if (auto* hit = dynamic_cast<T*>(&view))
            return hit;
        for (const auto& child : view.subviews())
            if (T* hit = find<T>(*child))
                return hit;
        return nullptr;
    }
};

TEST_F(PlayActionsTest, FavouritesFollowTheServerAndArePutBackWhenItRefuses) {
    signIn();
    MediaPlaySubViewController& s = openLoaded("1011");
    kit::ui::Button& header = s.mediaHeaderView()->collectBtn();
    kit::ui::Button& bar = s.mediaCroView()->collectionBtn();
    if (s.model()->is_collect) { // the demo user may start with it among the favourites
        s.mediaHeaderView()->collectBtnClick();
        ASSERT_TRUE(idle());
    }
    ASSERT_FALSE(s.model()->is_collect);
    // Header button, bar button and model must agree after every step, whichever of the two
    // buttons was used.
    const auto both = [&](bool on) {
        EXPECT_EQ(header.isSelected(), on);
        EXPECT_EQ(bar.isSelected(), on);
        EXPECT_EQ(s.model()->is_collect, on);
    };

    // Added from the header: the buttons at once, the record after the reply.
    s.mediaHeaderView()->collectBtnClick();
    both(true);
    ASSERT_TRUE(idle());
    EXPECT_EQ(toastText(), "收藏成功");
    EXPECT_EQ(lastParams("/App/UserCollect/add").value("vod_id").toString(), "1011");
    // The record's id is known only once the server has answered. Removal needs it, which is why
    // the removal below names this id in its request.
    EXPECT_FALSE(s.model()->edit_id.isEmpty());
    // Compares pointers: the shared current title must be the very object of the screen, not an
    // equal copy.
    EXPECT_EQ(VazAvaVud::defaultObj().curPlayModel(), s.model());

    // Removed from the bar.
    const QString editId = s.model()->edit_id;
    s.mediaCroView()->collrctionBtnClick();
    both(false);
    ASSERT_TRUE(idle());
    EXPECT_EQ(toastText(), "已取消收藏");
    EXPECT_TRUE(lastParams("/App/UserCollect/delete").value("ids").toString().contains(editId));

    struct Case {
        const char* name;
        bool adding;
        backend::Fault fault;
    };
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    backend::Fault busy;
    busy.kind = backend::Fault::Kind::Code;
    busy.code = 500;
    busy.msg = "busy";
    // Both directions are paired with both failures, a connection that ends without a reply and a
    // reply that carries an error code, since each pair has to be undone.
    const Case cases[] = {
        {"adding, connection dropped", true, drop},
        {"adding, code 500", true, busy},
        {"removing, connection dropped", false, drop},
        {"removing, code 500", false, busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The favourite added for a removal case needs a working server, so a fault is set only
        // after that preparation.
        backend->clearFaults();
        if (!c.adding) { // a favourite to remove first
            s.mediaHeaderView()->collectBtnClick();
            ASSERT_TRUE(idle());
            both(true);
        }
        backend->setFault(c.adding ? "/App/UserCollect/add" : "/App/UserCollect/delete", c.fault);
        s.mediaHeaderView()->collectBtnClick();
        both(c.adding); // shown at once
        ASSERT_TRUE(idle());
        // The requests are finished, but the undoing may still be queued. Zero milliseconds lets
        // queued work run without moving any timer forward.
        advance(0);
        both(!c.adding); // put back
        backend->clearFaults();
        // A failed removal leaves a favourite behind, so it is removed for real here. A failed
        // adding already ends without one, and every case can start from the same state.
        if (!c.adding) {
            s.mediaHeaderView()->collectBtnClick();
            ASSERT_TRUE(idle());
            both(false);
        }
    }

    // A favourite without a server record: nothing is sent, it stays a favourite.
    s.model()->is_collect = true;
    s.model()->edit_id.clear();
    // Only the header's button is set by hand, while the bar's is still off from the last removal.
    // The final check therefore also shows that the click brings the bar back into step.
    header.setSelected(true);
    const int deletes = count("/App/UserCollect/delete");
    s.mediaHeaderView()->collectBtnClick();
    ASSERT_TRUE(idle());
    EXPECT_EQ(count("/App/UserCollect/delete"), deletes);
    both(true);
}

TEST_F(PlayActionsTest, TheUserCardAsksByTypeShowsItsFailureAndGoesInFullScreen) {
    MediaPlaySubViewController& s = openLoaded("1011");
    s.mediaHeaderView()->uploderInfoBtnClick();
    UserInfoCardView* card = s.infoCard();
    ASSERT_TRUE(card);
    // Holding a shared reference keeps the first card alive after the screen lets it go, so its
    // missing superview can be checked later.
    const kit::ui::ViewPtr firstCard = card->sharedFromThis(); // looked at once it is replaced
    EXPECT_EQ(card->superview(), s.view());
    EXPECT_EQ(card->frame(), QRectF(0, 0, 375, 812));
    EXPECT_EQ(card->backgroundColor().rgb(), QColor(0, 0, 0).rgb());
    // The colour check above ignores transparency, so it is compared here, with a tolerance
    // because a colour stores it in limited steps.
    EXPECT_NEAR(card->backgroundColor().alphaF(), 0.55, 0.01);
    ASSERT_TRUE(idle());
    advance(0);
    const QJsonObject asked = lastParams("/App/UserInfo/myPopup");
    // The uploader's card asks with type "2" and a comment author's card, further down, with "1".
    EXPECT_EQ(asked.value("user_type").toString(), "2");
    EXPECT_EQ(asked.value("user_id").toString(), s.uploadUserId());
    ASSERT_TRUE(card->mUserModel());
    EXPECT_FALSE(card->userTitle().text().isEmpty());
    // The uploads' posters load once their cells are laid out.
    window->view()->layoutIfNeeded();
    // This is also true when no cell is visible. The first upload's cell is therefore asserted
    // separately below.
    EXPECT_TRUE(waitFor([&] {
        for (const auto& cell : card->collectionView().visibleCells())
            if (static_cast<HomeChildCollectionViewCell&>(*cell)
                    .mediaImageView()
                    .animatedImage()
                    .isNull())
                return false;
        return true;
    }));
    auto upload = std::dynamic_pointer_cast<HomeChildCollectionViewCell>(
        card->collectionView().cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(upload);
    const QImage shot = screenshot("play_screen_user_card");
    const QRect box = pixels::frameOf(card->showSubView(), shot);
    EXPECT_GT(pixels::lightIn(shot, box), box.width() * box.height() / 2)
        << "the card's white box is drawn";
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(card->userTitle(), shot)), 0)
        << "the user's name is written on the card";
    const QRect page = pixels::frameOf(*s.contentView(), shot);
    // Looks at the column left of the card over the page's full height. A single light pixel there
    // would mean that the backdrop does not cover it.
    EXPECT_EQ(pixels::lightIn(shot, QRect(0, page.top(), box.left(), page.height())), 0)
        << "the backdrop dims the page beside the card";
    const QRect poster = pixels::frameOf(upload->mediaImageView(), shot);
    // Less than a quarter may still have the placeholder's grey, which leaves room for a poster
    // that contains some of that colour.
    EXPECT_LT(pixels::colourIn(shot, poster, QColor(0xe9, 0xe9, 0xe9)),
              poster.width() * poster.height() / 4)
        << "the first upload's poster arrived in place of its placeholder";

    // A comment author's card; its request fails.
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    backend->setFault("/App/UserInfo/myPopup", drop);
    s.commentCellDidSelectWithUserId("20001");
    ASSERT_TRUE(idle());
    advance(0);
    EXPECT_EQ(lastParams("/App/UserInfo/myPopup").value("user_type").toString(), "1");
    EXPECT_EQ(firstCard->superview(), nullptr); // the new card replaced it
    // Fetched again because the screen now holds a different card from the one looked at so far.
    card = s.infoCard();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->noDataView().isHidden()); // its failure state

    s.fullScreen(true, true);
    EXPECT_EQ(card->superview(), nullptr);
    s.fullScreen(false, false);
}

TEST_F(PlayActionsTest, FeedbackShareTopicAndPhoneBinding) {
    MediaPlaySubViewController& s = openLoaded("1011");
    // The player must be running first, or finding it stopped afterwards would prove nothing. The
    // same is done before the topic further down.
    last().play();
    s.mediaHeaderView()->feedbackBtnClick();
    advance(1000);
    auto* form = dynamic_cast<PlaceholderScreen*>(nav->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->className(), "PlayFeedBackViewController");
    EXPECT_TRUE(form->hidesBottomBarWhenPushed());
    EXPECT_EQ(form->routedValues().value("mediaid").toString(), "1011");
    EXPECT_EQ(form->routedValues().value("playUrl").toString(), s.playView()->play_url());
    // Two empty addresses would also be equal, so the comparison above counts only together with
    // this check.
    EXPECT_FALSE(s.playView()->play_url().isEmpty());
    EXPECT_FALSE(last().isPlaying());
    nav->popViewControllerAnimated(false);
    advance(1000);

    s.mediaHeaderView()->shareBtnClick();
    advance(1000);
    ShareCustomView* sheet = find<ShareCustomView>(*window->view());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->pageName(), "playdetail");
    // Taken away by hand so that the sheet does not stay over the screen for the steps that
    // follow.
    sheet->removeFromSuperview();

    last().play();
    s.mediaPlayHeaderViewSpecailViewClick(QJsonObject{{"zt_id", "1"}});
    EXPECT_FALSE(last().isPlaying());

    s.checkUserTel();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "温馨提示");
    EXPECT_EQ(alert()->message(), "绑定手机号即可观看，去绑定？");
    answer("去绑定");
    auto* bind = dynamic_cast<QRXBaseViewController*>(nav->topViewController());
    ASSERT_TRUE(bind);
    EXPECT_EQ(bind->className(), "BindChangeTelDViewController");
    nav->popViewControllerAnimated(false);
    advance(1000);
    // Asked a second time to try the other answer. The first one pushed the binding screen and
    // kept the play screen below it; this one takes the play screen off the stack.
    s.checkUserTel();
    answer("不用了");
    advance(1000);
    EXPECT_EQ(nav->topViewController(), root.get()); // refusing leaves the screen
}

TEST_F(PlayActionsTest, TheCastingStripComesASecondAfterAConnectionOnceAtATime) {
    MediaPlaySubViewController& s = openLoaded("1011");
    // Set before the connection so that the strip has something to show. The picture comes from
    // the local backend and can really load for the screenshot.
    ADManager::manager().setMediaPlayBottomAdDic(
        QJsonObject{{"end_time", 4102444800LL},
                    {"screen_pic", backend->baseUrl() + "/static/ad/play_1002.png"}});
    s.linkManagerLinkSuccess("客厅电视");
    // 999 and then 1 pin the delay to exactly a second: nothing may appear before it, and the
    // strip must be there when it is reached.
    advance(999);
    EXPECT_EQ(s.adBottomView(), nullptr);
    advance(1);
    MediaLinkHorAdBottomView* strip = s.adBottomView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->superview(), s.contentView());
    advance(300);
    EXPECT_EQ(strip->frame(), QRectF(QPointF(0, 0), s.contentView()->frame().size()));
    // The close button may come later than the strip itself, so its presence is awaited before the
    // screenshot looks for its cross.
    ASSERT_TRUE(waitFor([&] { return strip->closeButton() != nullptr; }));
    const QImage shot = screenshot("play_screen_casting_strip");
    const QRect area = pixels::frameOf(*strip, shot);
    const int quarter = area.width() * area.height() / 4;
    EXPECT_LT(pixels::colourIn(shot, area, Qt::white), quarter) << "the strip covers the page";
    EXPECT_LT(pixels::colourIn(shot, area, QColor(0xf2, 0xf2, 0xf2)), quarter)
        << "the advertising picture fills the strip, not its grey placeholder";
    EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(*strip->closeButton(), shot)), 0)
        << "the close button's cross is drawn";

    s.linkManagerLinkSuccess("客厅电视"); // a second connection: no second strip
    advance(1000);
    EXPECT_EQ(s.adBottomView(), strip);
    // The screen's pointer alone can't show a surplus strip, so the ones actually in the page are
    // counted.
    int strips = 0;
    for (const auto& v : s.contentView()->subviews())
        strips += dynamic_cast<MediaLinkHorAdBottomView*>(v.get()) ? 1 : 0;
    EXPECT_EQ(strips, 1);

    // Closing must also clear the screen's pointer. That lets the next connection bring a new
    // strip, where an open one would have blocked it.
    strip->closeBtnClick();
    EXPECT_EQ(s.adBottomView(), nullptr);
    s.linkManagerLinkSuccess("客厅电视");
    advance(1000);
    EXPECT_NE(s.adBottomView(), nullptr);
}

} // namespace
} // namespace playertest

namespace playertest {
namespace {

TEST_F(PlayActionsTest, ThePlayersOtherMessages) {
    MediaPlaySubViewController& s = openLoaded("1011");
    struct Case {
        const char* name;
        // Every row splits into an action and its check, run in turn on one screen. A row must
        // leave the screen usable for the next, which is why the first one pops what it pushed.
        std::function<void()> send;
        std::function<void()> check;
    };
    // Owned by the test, because the message hands over only a plain pointer.
    auto handed = std::make_shared<kit::ui::ViewController>();
    const Case cases[] = {
        {"a screen handed over is titled and pushed, playback paused",
         [&] {
             last().play();
             s.mediaPlayerViewPresentVc(handed.get());
             advance(1000);
         },
         [&] {
             EXPECT_EQ(nav->topViewController(), handed.get());
             EXPECT_EQ(handed->title(), "playMedia");
             EXPECT_FALSE(last().isPlaying());
             nav->popViewControllerAnimated(false);
             advance(1000);
         }},
        {"the lock inverts each time",
         [&] {
             // Locked after the first click and open again after the second. The sender is null,
             // so the state can't be read from a button.
             s.mediaPlayerViewLockScreenbtnClick(nullptr);
             EXPECT_TRUE(s.isLockScreen());
             s.mediaPlayerViewLockScreenbtnClick(nullptr);
         },
         [&] { EXPECT_FALSE(s.isLockScreen()); }},
        {"the end of play time leaves full screen",
         [&] {
             s.fullScreen(true, true);
             s.mediaPlayerViewPlayTimeEndWithType(1);
         },
         [&] { EXPECT_FALSE(s.fullScreen()); }},
        {"the full-screen picker's choice names the episode",
         [&] { s.mediaPlayerViewVerControlSelectSetPlayTitle("第4集", 3); },
         [&] {
             // The index counts from 0, so the fourth episode is 3. The header must get the title
             // as well, since its mark goes by title.
             EXPECT_EQ(s.curPlayIndex(), 3u);
             EXPECT_EQ(s.mediaHeaderView()->curPlayTitle(), "第4集");
         }},
        {"the play button changes nothing here",
         [&] { s.mediaPlayerViewPlayBtnClick(&s.playView()->playBtn()); },
         [&] { EXPECT_EQ(nav->topViewController(), screen.get()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        c.check();
    }
}

} // namespace
} // namespace playertest
