// The privilege-granted alert (slide, backdrop, pictures from web addresses only, close popping
// the given screen's stack), the privilege-expiry notice's buttons and the confirm/cancel alert's
// callbacks and title collapse. Screenshots go to <build>/screenshots/pages/.
#include "app/AppOverlayPresenter.h"
#include "app/CustomAlertView.h"
#include "app/QZAlertView.h"
#include "app/VazAvaVud.h"
#include "app/VipExpireView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TopLeftLabel.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "support/Pixels.h"
#include "support/VirtualClock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kit::ui;

namespace {

// A PNG of `size` filled with `colour` (which may be transparent), with a white ring drawn on it
// so that screenshots show something.
QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Both the pen and the ring scale with the height: a 300x216 picture gets a 10.8 pixel pen and
    // a radius of 216 / 4 = 54.
    p.setPen(QPen(Qt::white, size.height() / 20.0));
    // A transparent picture shows nothing but its ring, so the ring is larger there: 34 / 2.5 =
    // 13.6, which with half the 1.7 pixel pen still fits inside the 17 pixels from centre to edge.
    const double radius = size.height() / (colour.alpha() ? 4.0 : 2.5);
    p.drawEllipse(QRectF(QPointF(0, 0), size).center(), radius, radius);
    // The painter has to finish with the image before the image is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The white page under the alerts' 40 % black backdrop.
const QColor kDimmedBy40(153, 153, 153);
const QColor kButtonOrange("#ffaa1d");

// Gives each test a 375x667 window with a plain white screen as its root and a clock that moves
// only through settle(), so a slide can be stopped halfway and looked at.
class AlertViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The object behind defaultObj() is shared by the whole process, so it is reset on both
        // sides of a test and carries nothing into the next.
        VazAvaVud::resetForTesting();
        window.makeKey();
        ViewController::setRootViewController(window, root);
        root->view()->setBackgroundColor(Qt::white);
    }
    void TearDown() override {
        // Runs out slides and delayed work a test left behind, while the window still has its
        // root; 3000 ms is far more than the 310 ms the tests allow a slide.
        settle(3000);
        ViewController::setRootViewController(window, nullptr);
        VazAvaVud::resetForTesting();
    }
    // Moves virtual time on, then delivers the events this queued on the Qt loop. No real time is
    // waited, and without the second step work posted to the loop would still be pending when a
    // test checks its result.
    void settle(std::int64_t ms) {
        vclock.clock.advance(ms);
        QCoreApplication::processEvents();
    }
    // Saves the window as <build>/screenshots/pages/NAME.png and returns the picture (2x).
    QImage screenshot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/pages";
        // QImage::save does not create folders, so on a fresh build tree it would fail without
        // this.
        QDir().mkpath(folder);
        const QImage image = window.renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }
    // Layout is brought up to date first, because a button whose constraints have not been
    // resolved would give a stale middle and the tap would miss it.
    QPointF centre(View& v) {
        window.view()->layoutIfNeeded();
        return v.convertPointTo(v.bounds().center(), nullptr);
    }
    // Held strongly: a removed overlay is otherwise destroyed, and the tests still ask it where
    // it went.
    template <class T> std::shared_ptr<T> topOverlay() {
        // The overlay added last is the last subview. A view of another type gives null, which the
        // callers catch with ASSERT_NE; the window must have at least one subview, since back() on
        // an empty list is undefined.
        return std::dynamic_pointer_cast<T>(window.view()->subviews().back());
    }

    // Declared before the window and the root screen, so it is built before them and destroyed
    // after them; the views never outlive the clock they are animated by.
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

TEST_F(AlertViewsTest, PrivilegeAlertSlidesDownThenDarkensWithItsPicturesAndTime) {
    const QUrl picture("http://127.0.0.1:9/exchange/granted.png");
    const QUrl closePicture("https://127.0.0.1:9/exchange/close.png");
    // Storing the pictures under the very addresses the alert is given lets it show them without a
    // server. One address is http and the other https, so both accepted schemes are covered.
    ImageCache::shared().store(picture, png(QSize(300, 216), QColor("#e55151")));
    ImageCache::shared().store(closePicture, png(QSize(34, 34), Qt::transparent));

    VazAvaVud::defaultObj().alertWithUrl(picture.toString(), closePicture.toString(), "3个月",
                                         nullptr);
    auto alert = topOverlay<QZAlertView>();
    ASSERT_NE(alert, nullptr);
    // presentationCenter() is where the moving view is now, whereas frame() already holds the
    // place it is moving to.
    EXPECT_LT(alert->presentationCenter().y(), 0) << "starts above the screen";
    EXPECT_FALSE(alert->backgroundColor().isValid()) << "no backdrop while sliding";
    settle(150);
    EXPECT_FALSE(alert->backgroundColor().isValid());
    // The time since the alert appeared is now 150 + 160 = 310 ms. The backdrop was missing at 150
    // ms and is there now, with the alert at rest, so it belongs to the end of the slide and not
    // to its start.
    settle(160);
    EXPECT_EQ(alert->frame(), QRectF(0, 0, 375, 667));
    EXPECT_EQ(alert->presentationCenter(), QPointF(187.5, 333.5));
    EXPECT_EQ(alert->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.4));

    EXPECT_EQ(alert->vipTimeLabel().text(), "3个月");
    EXPECT_EQ(alert->vipTitleLabel().text(), "恭喜您获得特权会员");
    // The pixel (5, 5) is clear of the white ring, which reaches about 59 pixels from the centre
    // at (150, 108), so it shows the plain fill.
    EXPECT_EQ(alert->imageView().image().pixelColor(5, 5), QColor("#e55151"));
    EXPECT_EQ(alert->closeBtn().image().size(), QSize(34, 34));
    EXPECT_EQ(alert->curVc(), nullptr);
    const QImage shot = screenshot("privilege-alert");
    const QRect top = pixels::frameOf(alert->imageView(), shot);
    // Half the area is asked for, not all of it, because the white ring covers part of the fill.
    EXPECT_GE(pixels::colourIn(shot, top, QColor("#e55151")), pixels::areaOf(top) / 2)
        << "the fetched picture fills the top of the card";
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(alert->vipTitleLabel(), shot)), 0)
        << "the title's text is drawn";
    EXPECT_GT(pixels::colourIn(shot, pixels::frameOf(alert->vipTimeLabel(), shot), kButtonOrange),
              0)
        << "the time is drawn in orange";

    window.tap(centre(alert->closeBtn()));
    EXPECT_FALSE(alert->backgroundColor().isValid()) << "backdrop cleared at once";
    // The frame jumps to its end value, one window height down, although the clock has not moved
    // since the tap. The alert stays in the window until the slide is over, so the superview and
    // not the frame tells whether it has gone.
    EXPECT_EQ(alert->frame(), QRectF(0, 667, 375, 667));
    ASSERT_NE(alert->superview(), nullptr) << "still sliding";
    settle(310);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(AlertViewsTest, AlertClosedWhileSlidingInLeavesWithoutABackdrop) {
    VazAvaVud::defaultObj().alertWithUrl("", "", "1个月", nullptr);
    auto alert = topOverlay<QZAlertView>();
    ASSERT_NE(alert, nullptr);
    settle(100);
    alert->closeBtnCLick();
    settle(230); // the slide in has ended, the slide out has not
    ASSERT_NE(alert->superview(), nullptr);
    // At 100 + 230 = 330 ms the slide in is over, which is the moment an open alert gets its
    // backdrop. One that was closed at 100 ms must not darken the page while it leaves.
    EXPECT_FALSE(alert->backgroundColor().isValid());
    settle(100);
    EXPECT_EQ(alert->superview(), nullptr);
}

TEST_F(AlertViewsTest, PrivilegeAlertFetchesPicturesFromWebAddressesOnly) {
    const QImage builtInPicture = Resources::image("pic_vip_granted");
    const QImage builtInClose = Resources::image("ic_alert_close");
    // Two null images compare equal, so without these checks a missing resource would let the
    // comparisons in the loop pass for nothing.
    ASSERT_FALSE(builtInPicture.isNull());
    ASSERT_FALSE(builtInClose.isNull());
    // Each entry breaks the rule in its own way: another scheme, no scheme, a web scheme without a
    // host, or no address at all.
    const char* refused[] = {"file:///etc/velmora-picture.png",
                             "qrc:/images/picture.png",
                             "data:image/png;base64,AAAA",
                             "ftp://127.0.0.1/picture.png",
                             "//127.0.0.1/no-scheme.png",
                             "http:///no-host.png",
                             "not a url at all",
                             ""};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        // Were the address handed to the loader, this cached image would show at once.
        const QUrl url(QString::fromUtf8(text));
        if (url.isValid() && !url.isEmpty())
            ImageCache::shared().store(url, png(QSize(20, 20), Qt::green));
        // A new alert for each address, so a picture let in by one entry cannot colour the result
        // of the next.
        auto alert = View::make<QZAlertView>(QRectF(0, 0, 375, 667));
        alert->setImageUrl(text);
        alert->setBtnUrl(text);
        // The setter keeps the text as it was given even when it refuses to load it; only the
        // image view's own address stays empty.
        EXPECT_EQ(alert->imageUrl(), text);
        EXPECT_TRUE(alert->imageView().imageURL().isEmpty());
        EXPECT_TRUE(alert->imageView().image() == builtInPicture) << "built-in picture kept";
        EXPECT_TRUE(alert->closeBtn().image() == builtInClose) << "built-in close image kept";
    }
}

TEST_F(AlertViewsTest, PrivilegeAlertClosePopsTheGivenScreensStackToItsRoot) {
    auto first = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(first);
    ViewController::setRootViewController(window, nav);
    auto second = std::make_shared<ViewController>();
    auto third = std::make_shared<ViewController>();
    // Pushed without animation, so the stack holds all three screens at once and the clock need
    // not move.
    nav->pushViewController(second, false);
    nav->pushViewController(third, false);
    ASSERT_EQ(nav->viewControllers().size(), 3u);

    AppOverlayPresenter presenter;
    presenter.presentPrivilegeAlert("", "", "12个月", third.get());
    settle(310);
    auto alert = topOverlay<QZAlertView>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->curVc(), third.get());
    // No pictures given: the built-in artwork and close button.
    const QImage shot = screenshot("privilege-alert-built-in");
    const QRect picture = pixels::frameOf(alert->imageView(), shot);
    // inkIn counts the pixels that differ from the colour given, so a white card with nothing on
    // it would score zero.
    EXPECT_GE(pixels::inkIn(shot, picture, Qt::white), pixels::areaOf(picture) / 2)
        << "the built-in artwork is drawn, not a blank card";
    EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(alert->closeBtn(), shot)), 0)
        << "the built-in close button is drawn over the backdrop";
    window.tap(centre(alert->closeBtn()));
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "popped at once, not after the slide";
    EXPECT_EQ(nav->topViewController(), first.get());
    settle(500);
    EXPECT_EQ(alert->superview(), nullptr);

    // A screen that has gone away, or one outside any stack, is simply not popped.
    presenter.presentPrivilegeAlert("", "", "1个月", second.get());
    settle(310);
    auto orphaned = topOverlay<QZAlertView>();
    ASSERT_NE(orphaned, nullptr);
    // The stack has already popped both screens, so these were the last strong references. That
    // curVc() turns null shows that the alert does not keep its screen alive.
    second.reset();
    third.reset();
    EXPECT_EQ(orphaned->curVc(), nullptr);
    orphaned->closeBtnCLick();
    auto loose = std::make_shared<ViewController>();
    presenter.presentPrivilegeAlert("", "", "1个月", loose.get());
    // The orphaned alert is still sliding out at this point; the new one was added after it and is
    // therefore the one found on top.
    auto unstacked = topOverlay<QZAlertView>();
    ASSERT_NE(unstacked, nullptr);
    unstacked->closeBtnCLick();
    settle(310);
    EXPECT_EQ(orphaned->superview(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(AlertViewsTest, VipExpireNoticeSlidesInAndEitherButtonRemovesIt) {
    struct Case {
        const char* name;
        // A pointer to the accessor, so that one loop body can serve both buttons.
        Button& (VipExpireView::*button)();
    };
    const Case cases[] = {{"recharge", &VipExpireView::rechargeBtn},
                          {"close", &VipExpireView::closeBtn}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VazAvaVud::defaultObj().alertVipExpireViewWithCurVc(root.get());
        auto notice = topOverlay<VipExpireView>();
        ASSERT_NE(notice, nullptr);
        EXPECT_FALSE(notice->backgroundColor().isValid());
        settle(310);
        EXPECT_EQ(notice->frame(), QRectF(0, 0, 375, 667));
        EXPECT_EQ(notice->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.4));
        EXPECT_EQ(notice->curVc(), root.get());
        EXPECT_EQ(notice->rechargeBtn().title(), "去续费");
        // Both passes look alike up to the tap, so the picture is taken and checked in the first
        // one only.
        if (c.button == &VipExpireView::rechargeBtn) {
            const QImage shot = screenshot("vip-expire");
            const QRect recharge = pixels::frameOf(notice->rechargeBtn(), shot);
            EXPECT_GE(pixels::colourIn(shot, recharge, kButtonOrange), pixels::areaOf(recharge) / 2)
                << "the renew button is drawn orange";
            EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(notice->titleLabel(), shot)), 0)
                << "the notice's title is drawn";
        }

        // The outer parentheses are needed because a call binds tighter than the .* operator.
        window.tap(centre(((*notice).*c.button)()));
        EXPECT_FALSE(notice->backgroundColor().isValid());
        settle(310);
        EXPECT_EQ(notice->superview(), nullptr);
        // The root screen is in no navigation stack, so both buttons are also shown to cope with a
        // screen that has none.
        EXPECT_EQ(root->navigationController(), nullptr);
    }
}

TEST_F(AlertViewsTest, CustomAlertRunsTheTappedButtonsCallbackOnceThenRemovesItself) {
    struct Case {
        const char* name;
        bool tapSure;
        bool withCallbacks;
    };
    const Case cases[] = {{"confirm", true, true},
                          {"cancel", false, true},
                          {"confirm without callbacks", true, false},
                          {"cancel without callbacks", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = View::make<CustomAlertView>(QRectF(0, 0, 375, 667));
        int sures = 0;
        int cancels = 0;
        CustomAlertView::Callback sure;
        CustomAlertView::Callback cancel;
        // In the other two cases the callbacks stay empty, and a tap must remove the alert without
        // calling them.
        if (c.withCallbacks) {
            sure = [&] { ++sures; };
            cancel = [&] { ++cancels; };
        }
        // The titles go confirm then cancel, but the callbacks go cancel then confirm. Mixing them
        // up would still compile; the two counters below would show it.
        alert->alertCustomWithTitle("提示", "是否删除所选的缓存？", "删除", "取消", cancel, sure);
        // Here the caller sets the backdrop, and the alert stands in place as soon as it is added,
        // so it can be tapped without moving the clock.
        alert->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.4));
        window.addOverlay(alert);
        EXPECT_EQ(alert->sureBtn().title(), "删除");
        EXPECT_EQ(alert->cancelBtn().title(), "取消");
        if (c.tapSure && c.withCallbacks) {
            const QImage shot = screenshot("custom-alert");
            // The picture is at 2x, so (20, 20) is the point (10, 10), outside the card. White
            // under 40 % black gives 255 * 0.6 = 153 in each channel.
            EXPECT_TRUE(pixels::near(pixels::at(shot, {20, 20}), kDimmedBy40))
                << "the backdrop dims the page around the alert";
            EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(alert->alertTitleLabel(), shot)), 0)
                << "the title is drawn";
            EXPECT_GT(
                pixels::colourIn(shot, pixels::frameOf(alert->sureBtn(), shot), kButtonOrange), 0)
                << "the confirm button's orange title is drawn";
        }

        window.tap(centre(c.tapSure ? alert->sureBtn() : alert->cancelBtn()));
        // The second tap comes before the clock moves, while the alert is still leaving, and must
        // not run the callback again.
        window.tap(centre(c.tapSure ? alert->sureBtn() : alert->cancelBtn()));
        EXPECT_EQ(sures, c.withCallbacks && c.tapSure ? 1 : 0);
        EXPECT_EQ(cancels, c.withCallbacks && !c.tapSure ? 1 : 0);
        EXPECT_FALSE(alert->backgroundColor().isValid());
        settle(310);
        EXPECT_EQ(alert->superview(), nullptr);
    }
}

TEST_F(AlertViewsTest, CustomAlertLooksAndTitleCollapse) {
    auto alert = View::make<CustomAlertView>(QRectF(0, 0, 375, 667));
    window.addOverlay(alert);
    EXPECT_EQ(alert->InfoSubView().cornerRadius(), 4);
    EXPECT_TRUE(alert->InfoSubView().clipsToBounds());
    EXPECT_EQ(alert->alertTitleLabel().textColor(), QColor("#000000"));
    EXPECT_EQ(alert->alertContentLabel().textColor(), QColor("#888888"));
    EXPECT_EQ(alert->cancelBtn().titleColor(), QColor("#444444"));
    EXPECT_EQ(alert->sureBtn().titleColor(), QColor("#ffaa1d"));

    // The layout with a title is the baseline. The same alert is then given an empty title, which
    // also shows that the collapse works on an alert already laid out.
    alert->alertCustomWithTitle("提示", "内容", "确定", "取消", {}, {});
    window.view()->layoutIfNeeded();
    const QRectF titled = alert->alertContentLabel().frame();
    EXPECT_GT(alert->alertTitleLabel().frame().height(), 0);
    EXPECT_GE(titled.top(), alert->alertTitleLabel().frame().bottom());

    alert->alertCustomWithTitle("", "内容", "确定", "取消", {}, {});
    // Frames follow the changed height constant only after a layout pass; read earlier, they would
    // still be those of the titled alert.
    window.view()->layoutIfNeeded();
    EXPECT_EQ(alert->titleLabelHeightConst(), 0);
    EXPECT_EQ(alert->alertTitleLabel().frame().height(), 0);
    const QRectF untitled = alert->alertContentLabel().frame();
    EXPECT_LT(untitled.top(), titled.top()) << "the text moves up into the title's place";
    // With the top higher and the bottom unchanged, the text's label grows by the space the title
    // gave up, and the card's lower part stays where it was.
    EXPECT_EQ(untitled.bottom(), titled.bottom());
    EXPECT_EQ(untitled.width(), titled.width());
}

} // namespace
