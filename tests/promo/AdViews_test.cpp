// The downloads header advertising, the casting strip in a small host that follows the play
// screen's rules, and the notice ticker, on the virtual clock against the local backend's pictures.
#include "PromoFixture.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "promo/ADManager.h"
#include "promo/CacheHomeAdHeaderView.h"
#include "promo/MediaLinkHorAdBottomView.h"
#include "promo/QZAdScrollView.h"
#include "promo/QZAdScrollViewCell.h"
#include "support/screens/MediaPlayStandIn.h"
#include "util/UIView.h"

namespace {

using namespace kit::ui;
using promotest::PromoTest;
using promotest::textInk;

// The colour of the backend's advertising pictures.
const QColor kBlue(0x3a, 0x7b, 0xd5);

// Each test hangs its view on a plain page in a real window and moves time by hand with settle(),
// whose argument is virtual milliseconds. Pictures load through the real image cache, so a test
// first calls waitForPicture() and only then checks frames, state or screenshot pixels. The hosts
// that own the header, strip and ticker are small recording classes declared beside their tests.
class AdViewsTest : public PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        makeWindow();
        host = std::make_shared<QRXBaseViewController>();
        ViewController::setRootViewController(*window, host);
        // The page is a light grey far from kBlue, so blue pixels counted in a screenshot come
        // from the advertising picture.
        host->view()->setBackgroundColor(QColor(0xf5, 0xf5, 0xf5));
        settle(10);
    }
    // Until the image cache has answered for `address`.
    void waitForPicture(const QString& address) {
        // The callback ignores both arguments, so the flag is set by a failed load as well as a
        // good one. That lets the broken-picture tests use the same wait.
        bool ended = false;
        auto probe = ImageCache::shared().load(
            QUrl(address), [&](const AnimatedImage&, const QString&) { ended = true; });
        waitFor([&] { return ended; });
        // A turn with no time added lets work queued by the end of the load reach the view before
        // the test looks at it.
        settle(0);
    }
    std::shared_ptr<QRXBaseViewController> host;
};

class ClosingHeaderOwner : public CacheHomeAdHeaderDeleagte {
public:
    // Counts the request and leaves the header in place, so the test can go on to call adClick()
    // on the same header after the close tap.
    void cacheHomeAdHeaderCloseBtnClick() override { ++closes; }
    int closes = 0;
};

TEST_F(AdViewsTest, HeaderShowsItsPlaceholderAtOnceAndItsCloseButtonAfterTheLoad) {
    auto owner = std::make_shared<ClosingHeaderOwner>();
    auto header = View::make<CacheHomeAdHeaderView>(QRectF(0, 0, 375, 86));
    header->setDelegate(owner);
    header->setDataDic(
        QJsonObject{{"cache_pic", picture("blue.jpeg")}, {"type", "1"}, {"vod_id", "1002"}});
    host->view()->addSubview(header);
    // Checked before any settle(), so this is the state that setDataDic() leaves synchronously.
    // The width is 375 less 12 on each side, 351.
    EXPECT_EQ(header->adImageView().frame(), QRectF(12, 12, 351, 59));
    EXPECT_EQ(header->adImageView().backgroundColor(), QColor(0xf2, 0xf2, 0xf2));
    EXPECT_EQ(header->closeButton(), nullptr);
    EXPECT_FALSE(header->adImageView().isUserInteractionEnabled());

    waitForPicture(picture("blue.jpeg"));
    ASSERT_NE(header->closeButton(), nullptr);
    // The button starts at x = 329 and is 30 wide, so it ends at 359 and leaves 16 to the header's
    // right edge.
    EXPECT_EQ(header->closeButton()->frame(), QRectF(375 - 46, 16, 30, 30));
    EXPECT_TRUE(header->adImageView().isUserInteractionEnabled());
    header->setFrame(QRectF(0, 88, 375, 86));
    const QImage image = promoShot("downloads-header");
    const QRect ad = pixels::frameOf(header->adImageView(), image);
    // Half the area within a tolerance of 16 is enough: the grey placeholder has no such blue,
    // while the button and edges may hide some of the picture.
    EXPECT_GE(pixels::colourIn(image, ad, kBlue, 16), pixels::areaOf(ad) / 2)
        << "the advertising picture replaced the grey placeholder";
    // The close icon is a disc about half the button's width.
    const QRect close = pixels::frameOf(*header->closeButton(), image);
    EXPECT_GT(pixels::inkIn(image, close, kBlue), pixels::areaOf(close) / 8)
        << "the close button is drawn over the picture";
    // Converting to a null view gives window coordinates, which tap() takes. (15, 15) is the
    // middle of the 30 x 30 button.
    window->tap(header->closeButton()->convertPointTo(QPointF(15, 15), nullptr));
    EXPECT_EQ(owner->closes, 1);

    // A tap routes the record: a title opens the play screen with its id.
    showShell();
    header->adClick();
    settle();
    // The part after the colon is the record's "vod_id", which shows that the tap used this
    // header's own record.
    EXPECT_EQ(nameOf(VazAvaVud::defaultObj().getCurrentVC()), "play:1002");
}

// The wait ends on the failure, after which the header must still look as it did before loading.
// Interaction stays off too, so the bare placeholder does not take taps.
TEST_F(AdViewsTest, AHeaderWhosePictureFailsKeepsItsPlaceholderAndHasNoCloseButton) {
    auto header = View::make<CacheHomeAdHeaderView>(QRectF(0, 0, 375, 86));
    header->setDataDic(QJsonObject{{"cache_pic", brokenPicture()}});
    waitForPicture(brokenPicture());
    EXPECT_EQ(header->closeButton(), nullptr);
    EXPECT_FALSE(header->adImageView().isUserInteractionEnabled());
}

// The play screen's side of the strip: one second after a connection, a record from the store,
// a 0.3 s slide from above over the content area, one strip at a time, slid out and forgotten
// when it asks to close.
class StripHost : public MediaLinkHorAdBottomDelegate,
                  public std::enable_shared_from_this<StripHost> {
public:
    // The content view is held by reference and not owned, so it must outlive the host. The tests
    // create it first.
    explicit StripHost(View& content) : m_content(content) {}
    void castingConnected() {
        // The delayed call holds only a weak reference, so a host destroyed during the second is
        // not kept alive or touched. weak_from_this() needs the host to be owned by a shared_ptr,
        // hence make_shared in the tests.
        std::weak_ptr<StripHost> weak = weak_from_this();
        m_wait = kit::OneShot::after(1000, kit::mainQueue(), [weak] {
            if (auto self = weak.lock())
                self->addBottomAdView();
        });
    }
    void addBottomAdView() {
        // The record is read before the check for a showing strip, so the store is asked even when
        // no new strip can appear.
        const QJsonObject record = ADManager::manager().mediaPlayBottomAdDic();
        if (record.isEmpty() || strip)
            return;
        const QRectF area = m_content.bounds();
        // The strip starts a full screen height above the content, at y = -812 on a 375 x 812
        // screen, and already has its final size. The animation therefore changes only its
        // position.
        strip = View::make<MediaLinkHorAdBottomView>(
            QRectF(0, -Screen::mainBounds().height(), area.width(), area.height()));
        strip->setDelegate(weak_from_this());
        strip->setDataDic(record);
        m_content.addSubview(strip);
        // The animation captures its own shared reference, because `strip` may be reset by a close
        // while the slide is still running.
        auto view = strip;
        Animator::animate(
            0.3, [view, area] { view->setFrame(QRectF(0, 0, area.width(), area.height())); });
        ++shown;
    }
    void mediaLinkHorAdBottomCloseBtnClick() override {
        // A second request for a strip already forgotten is dropped here, so `closed` rises at
        // most once for each strip shown.
        if (!strip)
            return;
        // Removal must come before the reset, since it dereferences the pointer.
        UIView::removeSelf(*strip);
        strip.reset();
        ++closed;
    }
    // Also serves as the "showing" flag: while it is set, addBottomAdView() adds nothing.
    std::shared_ptr<MediaLinkHorAdBottomView> strip;
    int shown = 0;
    int closed = 0;

private:
    View& m_content;
    std::shared_ptr<kit::OneShot> m_wait;
};

TEST_F(AdViewsTest, StripSlidesInASecondAfterTheConnectionAndClosesFiveSecondsAfterItsLoad) {
    // The end time lies far ahead, so the store hands the record out. The next test uses an end
    // time of 1 to get an expired one.
    ADManager::manager().setMediaPlayBottomAdDic(
        QJsonObject{{"end_time", 4102444800LL}, {"screen_pic", picture("blue.png")}});
    auto content = View::make<View>(QRectF(0, 88 + 211, 375, 812 - 299));
    content->setBackgroundColor(Qt::white);
    host->view()->addSubview(content);
    auto owner = std::make_shared<StripHost>(*content);

    owner->castingConnected();
    // 999 ms and then 1 ms pin the delay to the full second: nothing a moment before, one strip
    // exactly on it.
    settle(999);
    EXPECT_EQ(owner->shown, 0);
    settle(1);
    ASSERT_EQ(owner->shown, 1);
    // A reference of the test's own, because the host drops its pointer on closing and the last
    // check still needs the view.
    auto strip = owner->strip;
    owner->castingConnected(); // a second connection while it shows: no second strip
    waitForPicture(picture("blue.png"));
    settle(300);
    // The 300 ms just passed equal the slide's length, so the strip has reached y = 0. Its height
    // is 812 - 299 = 513.
    EXPECT_EQ(strip->frame(), QRectF(0, 0, 375, content->frame().height()));
    ASSERT_NE(strip->closeButton(), nullptr);
    EXPECT_EQ(strip->caption()->text(), "广告是为了我们提供更好的高清观影");
    EXPECT_EQ(strip->closeButton()->frame(), QRectF(375 - 34, 12, 22, 22));
    const QImage image = promoShot("casting-strip");
    const QRect shown = pixels::frameOf(strip->adImageView(), image);
    EXPECT_GE(pixels::colourIn(image, shown, kBlue, 16), pixels::areaOf(shown) / 2)
        << "the strip's picture covers the content area";
    const QRect caption = pixels::frameOf(*strip->caption(), image);
    EXPECT_GT(pixels::lightIn(image, caption, 160), textInk(caption))
        << "the caption is written over the dark band at the top";
    // With the 300 ms above, 1300 ms have passed since the second connection, so its one-second
    // delay has run out and found the strip still showing.
    settle(1000);
    EXPECT_EQ(owner->shown, 1);
    // 300 + 1000 + 3690 = 4990 ms after the load, just short of five seconds. The next 20 ms cross
    // the limit.
    settle(3690);
    EXPECT_EQ(owner->closed, 0);
    settle(20); // five seconds after the load
    EXPECT_EQ(owner->closed, 1);
    // The host forgets the strip at once, but the view leaves its parent only after sliding out,
    // for which 400 ms is enough.
    settle(400);
    EXPECT_EQ(strip->superview(), nullptr);
}

TEST_F(AdViewsTest, AStripTheUserClosedIsLeftAloneWhenItsCountdownEnds) {
    ADManager::manager().setMediaPlayBottomAdDic(
        QJsonObject{{"end_time", 4102444800LL}, {"screen_pic", picture("blue.png")}});
    auto content = View::make<View>(QRectF(0, 300, 375, 500));
    host->view()->addSubview(content);
    auto owner = std::make_shared<StripHost>(*content);
    // Called directly, without castingConnected(), so there is no one-second delay to wait out.
    owner->addBottomAdView();
    waitForPicture(picture("blue.png"));
    settle(2000);
    owner->strip->closeBtnClick();
    EXPECT_EQ(owner->closed, 1);
    // Runs well past the point, five seconds after the load, where the strip would have closed by
    // itself.
    settle(10'000);
    EXPECT_EQ(owner->closed, 1);

    // An expired record: no strip, one fetch; a failing picture closes nothing by itself.
    ADManager::manager().setMediaPlayBottomAdDic(QJsonObject{{"end_time", 1}});
    // The fetch set off by the expired record is made to fail, so it cannot bring a fresh record
    // that would show a strip.
    server->setFault("/App/Index/screenYInfo", backend::Fault{backend::Fault::Kind::Code, 500});
    // Compared as a difference, so requests made earlier in the test do not matter.
    const int before = requestsTo("/App/Index/screenYInfo");
    owner->addBottomAdView();
    EXPECT_EQ(owner->strip, nullptr);
    EXPECT_EQ(requestsTo("/App/Index/screenYInfo"), before + 1);

    // A picture that fails to load closes the strip through its owner.
    ADManager::manager().setMediaPlayBottomAdDic(
        QJsonObject{{"end_time", 4102444800LL}, {"screen_pic", brokenPicture()}});
    owner->addBottomAdView();
    ASSERT_NE(owner->strip, nullptr);
    waitForPicture(brokenPicture());
    EXPECT_EQ(owner->strip, nullptr);
    // One close by the user and one by the failed load.
    EXPECT_EQ(owner->closed, 2);
}

// Keeps the reported rows in order, so a list comparison catches a repeated report as well as a
// wrong row.
class SelectionOwner : public QZAdScrollViewDelegate {
public:
    void qzAdScrollViewSelectIndex(int index) override { selected << index; }
    QList<int> selected;
};

TEST_F(AdViewsTest, TickerStepsEveryThreeSecondsAndJumpsBackToTheFirst) {
    auto ticker = View::make<QZAdScrollView>(QRectF(0, 0, 375, 43));
    auto owner = std::make_shared<SelectionOwner>();
    ticker->setDelegate(owner);
    auto holder = View::make<View>(QRectF(0, 100, 375, 43));
    holder->addSubview(ticker);
    host->view()->addSubview(holder);
    QJsonArray notices;
    // Three notices in rows 43 high give the offsets 0, 43 and 86 checked below.
    for (int i = 1; i <= 3; ++i)
        notices.append(QJsonObject{{"notice_pic", picture("blue.png")},
                                   {"notice_cont", QString("第%1条公告").arg(i)}});
    ticker->setDataArray(notices);
    auto offset = [&] { return ticker->collectionView().contentOffset().y(); };

    settle(0); // the first step comes at once, animated
    // curIndex() moves when a step starts, while the offset follows its animation. That is why the
    // offset is read 400 ms later.
    EXPECT_EQ(ticker->curIndex(), 1);
    settle(400);
    EXPECT_EQ(offset(), 43);
    // 400 + 2600 = 3000 ms since the first step, so the second one has just begun.
    settle(2600);
    EXPECT_EQ(ticker->curIndex(), 2);
    settle(400);
    EXPECT_EQ(offset(), 86);
    settle(2600); // back to the first at once, without animation
    EXPECT_EQ(ticker->curIndex(), 0);
    // Read with no extra 400 ms, which would fail if the jump back were animated.
    EXPECT_EQ(offset(), 0);
    waitForPicture(picture("blue.png"));
    const QImage image = promoShot("notice-ticker");
    auto* first = dynamic_cast<QZAdScrollViewCell*>(
        ticker->collectionView().cellForItemAtIndexPath({0, 0}).get());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(pixels::near(pixels::centreOf(first->leftImageView(), image), kBlue, 16))
        << "the first notice's picture is drawn";
    const QRect text = pixels::frameOf(first->adTextLabel(), image);
    EXPECT_GT(pixels::darkIn(image, text, 160), textInk(text))
        << "the first notice's text is written";

    // A tap reports the showing row.
    window->tap(ticker->convertPointTo(QPointF(200, 20), nullptr));
    EXPECT_EQ(owner->selected, QList<int>{0});

    // A new list restarts at once from the first; one notice stays put.
    ticker->setDataArray(QJsonArray{notices[2]});
    // A fresh list of three moved to row 1 on this same turn. With a single notice there is no
    // next row, so the index stays 0 now and after a whole interval.
    settle(0);
    EXPECT_EQ(ticker->curIndex(), 0);
    settle(3000);
    EXPECT_EQ(ticker->curIndex(), 0);
    EXPECT_EQ(offset(), 0);
}

// The second record names a picture but has an empty text. The expectation is that neither is
// shown, so the old text is gone and no address is left on the image view.
TEST_F(AdViewsTest, AReusedTickerCellShowsNothingOfItsPreviousNotice) {
    QZAdScrollViewCell cell(QStringLiteral("QZAdScrollViewCell"));
    cell.setFrame(QRectF(0, 0, 375, 43));
    cell.setDataDic(QJsonObject{{"notice_pic", picture("blue.png")}, {"notice_cont", "上一条"}});
    cell.prepareForReuse();
    cell.setDataDic(QJsonObject{{"notice_pic", picture("blue.png")}, {"notice_cont", ""}});
    EXPECT_EQ(cell.adTextLabel().text(), QString());
    EXPECT_TRUE(cell.leftImageView().imageURL().isEmpty());
    // The cell belongs to no table or window here, so the test asks for the layout itself.
    cell.layoutSubviews();
    // The text starts at 99 and stops 12 short of the right edge, which gives a width of 264.
    EXPECT_EQ(cell.adTextLabel().frame(), QRectF(99, 2.5, 375 - 12 - 99, 40));
}

} // namespace
