// The base screen: the bar's geometry on notched and other screens, the light bar and the
// status-bar style, the no-network placeholder's frame rule and life, the retry button, the
// system and the custom swipe-back, the routing observers, and screenshots of the bars and
// the placeholder.
#include "ShellFixture.h"

#include "app/AppNotifications.h"
#include "app/NetworkSolutionViewController.h"
#include "app/OrientationControl.h"
#include "app/ScreenFactory.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PercentDrivenInteractiveTransition.h"
#include "kit/ui/Screen.h"
#include "support/Pixels.h"
#include "util/UIColor.h"

namespace {

using namespace kit::ui;
using shelltest::ShellTest;

class BaseScreenTest : public ShellTest {
protected:
    // A stack of the home placeholder and one base screen above it, in the window.
    std::shared_ptr<QRXBaseViewController> pushedScreen(QSize size) {
        makeWindow(size);
        auto root = ScreenFactory::make("HomeViewController");
        nav = std::make_shared<NavigationController>(root);
        ViewController::setRootViewController(*window, nav);
        auto top = ScreenFactory::make("SpecialDetailViewController");
        nav->pushViewController(top, false);
        settle();
        return top;
    }
    std::shared_ptr<NavigationController> nav;
};

TEST_F(BaseScreenTest, BarGeometryOnEachScreenKind) {
    struct Case {
        QSize size;
        double barHeight, buttonY, titleCenterY;
    };
    const Case cases[] = {
        {{375, 812}, 88, 44, 67},
        {{320, 568}, 64, 20, 43},
        {{812, 375}, 88, 44, 67}, // notched, landscape
        {{375, 667}, 64, 20, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.width());
        makeWindow(c.size);
        auto screen = ScreenFactory::make("SpecialViewController");
        screen->loadViewIfNeeded();
        const double w = c.size.width();
        EXPECT_EQ(screen->navBar().frame(), QRectF(0, 0, w, c.barHeight));
        EXPECT_EQ(screen->navBar().backgroundColor(), UIColor::hexString("333333"));
        EXPECT_TRUE(screen->navBar().isUserInteractionEnabled());
        EXPECT_EQ(screen->navBar().shadow().offset, QPointF(0, 5));
        EXPECT_EQ(screen->titleLable().frame(),
                  QRectF(44, c.titleCenterY - 12.5, w - 88, 25));
        EXPECT_EQ(screen->titleLable().textColor(), QColor(Qt::white));
        EXPECT_EQ(screen->leftBtn().frame(), QRectF(10, c.buttonY, 44, 44));
        EXPECT_EQ(screen->leftBtnBack().frame(), QRectF(55, c.buttonY, 60, 44));
        EXPECT_EQ(screen->rightBtn().frame(), QRectF(w - 57, c.buttonY, 44, 44));
        EXPECT_EQ(screen->subRightBtn().frame(), QRectF(w - 101, c.buttonY, 44, 44));
        EXPECT_FALSE(screen->leftBtn().isHidden());
        EXPECT_TRUE(screen->leftBtnBack().isHidden());
        EXPECT_TRUE(screen->rightBtn().isHidden());
        EXPECT_TRUE(screen->subRightBtn().isHidden());
        EXPECT_EQ(screen->leftBtnBack().title(), "关闭");
        // The bar sits above the background image view, which is at the bottom.
        EXPECT_EQ(screen->view()->subviews().front().get(), &screen->bgImageView());
        EXPECT_EQ(screen->bgImageView().frame(), QRectF(QPointF(0, 0), QSizeF(c.size)));
        window.reset();
    }
}

TEST_F(BaseScreenTest, LightBarAndStatusBarStyle) {
    makeWindow();
    // Before the view loads only the flag and the text are kept; the bar is built dark.
    auto early = ScreenFactory::make("UserCenterViewController");
    early->setWhiteNav(true);
    early->setQztitle("我的");
    EXPECT_EQ(early->preferredStatusBarStyle(), StatusBarStyle::DarkContent);
    early->loadViewIfNeeded();
    EXPECT_EQ(early->navBar().backgroundColor(), UIColor::hexString("333333"));
    EXPECT_EQ(early->titleLable().text(), "我的");

    auto screen = ScreenFactory::make("SpecialViewController");
    screen->loadViewIfNeeded();
    EXPECT_EQ(screen->preferredStatusBarStyle(), StatusBarStyle::LightContent);
    screen->setWhiteNav(true);
    EXPECT_EQ(screen->navBar().backgroundColor(), UIColor::hexString("fefffe"));
    EXPECT_EQ(screen->titleLable().textColor(), UIColor::hexString("333333"));
    EXPECT_EQ(screen->leftBtn().image(), Resources::image("ic_nav_back_new"));
    EXPECT_EQ(screen->preferredStatusBarStyle(), StatusBarStyle::DarkContent);
    // Back to NO: the colours stay light, the status bar turns light again.
    screen->setWhiteNav(false);
    EXPECT_EQ(screen->navBar().backgroundColor(), UIColor::hexString("fefffe"));
    EXPECT_EQ(screen->preferredStatusBarStyle(), StatusBarStyle::LightContent);
}

TEST_F(BaseScreenTest, NoNetworkPlaceholderFrameRuleAndLife) {
    auto screen = pushedScreen({375, 812});
    // No area: nothing, both ways.
    screen->showNoneNetViewWithError("offline");
    EXPECT_EQ(screen->hasNONetWorkSubView(), nullptr);

    screen->setContentFrame(QRectF(30, 64, 200, 300));
    screen->showNoneNetViewWithError("offline");
    View* placeholder = screen->hasNONetWorkSubView();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->frame(), QRectF(175, 64, 200, 300)); // right-aligned, x unused
    EXPECT_EQ(screen->view()->subviews().back().get(), placeholder);
    View* tip = screen->tipSubview();
    EXPECT_EQ(tip->frame().size(), QSizeF(375, 180));
    EXPECT_EQ(tip->center(), QPointF(100, 150 - 100));
    ASSERT_EQ(tip->subviews().size(), 3u);
    EXPECT_EQ(tip->subviews()[0]->frame(), QRectF(187.5 - 45.5, 0, 91, 91));
    auto* link = dynamic_cast<Button*>(tip->subviews()[1].get());
    auto* retry = dynamic_cast<Button*>(tip->subviews()[2].get());
    ASSERT_TRUE(link && retry);
    EXPECT_EQ(link->frame().y(), 91 + 19);
    EXPECT_EQ(link->frame().height(), 14);
    EXPECT_EQ(retry->frame(), QRectF(187.5 - 45, 91 + 19 + 14 + 24, 90, 30));
    EXPECT_EQ(retry->title(), "轻击重试");
    EXPECT_EQ(retry->cornerRadius(), 15);
    EXPECT_EQ(retry->titleColor(ControlState::Highlighted), UIColor::hexString("333333"));

    // The retry button leaves the placeholder up without a network.
    VazAvaVud::defaultObj().setNetType(0);
    screen->refreshBtnClick();
    EXPECT_EQ(screen->hasNONetWorkSubView(), placeholder);
    VazAvaVud::defaultObj().setNetType(3);
    screen->refreshBtnClick();
    EXPECT_EQ(screen->hasNONetWorkSubView(), nullptr);

    // Hidden, then shown again: a freshly built one.
    screen->showNoneNetView();
    // Held, so a new placeholder cannot be built at the freed one's address.
    const std::shared_ptr<View> second = screen->hasNONetWorkSubView()->sharedFromThis();
    screen->hiddenNoneNetView();
    EXPECT_EQ(screen->hasNONetWorkSubView(), nullptr);
    screen->showNoneNetView();
    EXPECT_NE(screen->hasNONetWorkSubView(), nullptr);
    EXPECT_NE(screen->hasNONetWorkSubView(), second.get());
    // The usual area: everything below the bar.
    screen->hiddenNoneNetView();
    screen->setContentFrame(QRectF(0, 88, 375, 812 - 88));
    screen->showNoneNetView();
    const QImage shot = screenshot("no-network");
    link = dynamic_cast<Button*>(screen->tipSubview()->subviews()[1].get());
    // The picture's pale disc differs from the white page by only a few levels.
    const QRect picture = pixels::frameOf(*screen->tipSubview()->subviews()[0], shot);
    EXPECT_GE(pixels::inkIn(shot, picture, Qt::white, 4), picture.width() * picture.height() / 2)
        << "the no-network picture is drawn";
    const QColor orange = UIColor::hexString("ffad43");
    EXPECT_GT(pixels::colourIn(shot, pixels::frameOf(*link, shot), orange), 0)
        << "the help link's orange words are drawn";
    EXPECT_GT(
        pixels::colourIn(shot, pixels::frameOf(*screen->tipSubview()->subviews()[2], shot), orange),
        0)
        << "the retry button is drawn";

    // The help link pushes the solution page.
    link->sendActions(ControlEvent::TouchUpInside);
    settle();
    EXPECT_EQ(nameOf(nav->topViewController()), "NetworkSolutionViewController");
    EXPECT_EQ(dynamic_cast<QRXBaseViewController*>(nav->topViewController())->qztitle(), "解决方案");
}

TEST_F(BaseScreenTest, SystemSwipeBackRules) {
    auto top = pushedScreen({375, 812});
    GestureRecognizer& edge = nav->interactivePopGestureRecognizer();
    EXPECT_EQ(edge.delegate(), top.get());
    EXPECT_TRUE(top->gestureRecognizerShouldBegin(edge));
    for (int orientation : {OrientationControl::FaceUp, OrientationControl::FaceDown,
                            OrientationControl::PortraitUpsideDown}) {
        OrientationControl::setDeviceOrientation(orientation);
        EXPECT_FALSE(top->gestureRecognizerShouldBegin(edge)) << orientation;
    }
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    nav->popViewControllerAnimated(false);
    settle();
    auto* root = dynamic_cast<QRXBaseViewController*>(nav->topViewController());
    EXPECT_EQ(edge.delegate(), root);
    EXPECT_FALSE(root->gestureRecognizerShouldBegin(edge)); // the first screen of its stack
}

TEST_F(BaseScreenTest, CustomSwipeCancelsAtHalfAndFinishesAboveIt) {
    auto top = pushedScreen({375, 812});
    top->registarget();
    EXPECT_EQ(nav->delegate(), top.get());
    const double w = top->view()->bounds().width();

    auto swipe = [&](double share) {
        top->customControllerPopHandle(GestureState::Began, 0);
        ASSERT_NE(top->interactiveTransition(), nullptr);
        top->customControllerPopHandle(GestureState::Changed, w * share);
        EXPECT_DOUBLE_EQ(top->interactiveTransition()->percentComplete(), share);
        top->customControllerPopHandle(GestureState::Ended, w * share);
        EXPECT_EQ(top->interactiveTransition(), nullptr);
        settle();
    };
    swipe(0.50);
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController(), top.get());
    EXPECT_EQ(top->view()->transform(), QTransform());
    swipe(0.51);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(BaseScreenTest, TheCustomSwipeOfAReleasedScreenDoesNothing) {
    auto top = pushedScreen({375, 812});
    top->registarget();
    // The screen leaves and is released while something else still holds its view (and with
    // it the swipe's recognizer); that view is then dragged across.
    ViewPtr view = top->viewPtr();
    nav->popViewControllerAnimated(false);
    nav->setDelegate(nullptr);
    std::weak_ptr<QRXBaseViewController> gone = top;
    top.reset();
    settle();
    ASSERT_TRUE(gone.expired());
    window->addOverlay(view);
    window->sendTouch(TouchPhase::Began, {100, 300});
    window->sendTouch(TouchPhase::Moved, {200, 300});
    window->sendTouch(TouchPhase::Moved, {300, 300});
    window->sendTouch(TouchPhase::Ended, {300, 300});
    settle();
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    view->removeFromSuperview();
}

TEST_F(BaseScreenTest, RoutingObserversOpenTheTitleOnceAndRoutePayloadsOnce) {
    showShell();
    auto second = ScreenFactory::make("SpecialDetailViewController");
    selectedNav().pushViewController(second, false);
    settle();
    // Two live screens (and the other tabs' loaded roots), one notice: one play screen.
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setUrlVodid("42");
    kit::NotificationCenter::defaultCenter().post(AppNotification::UrlSchemesVodid);
    settle();
    EXPECT_EQ(stackNames(), QStringList({"HomeViewController", "SpecialDetailViewController",
                                         "play:42"}));
    EXPECT_EQ(app.urlVodid(), "");
    // An empty id does nothing.
    kit::NotificationCenter::defaultCenter().post(AppNotification::UrlSchemesVodid);
    settle();
    EXPECT_EQ(stackNames().size(), 3);

    app.setRemoteData(QJsonObject{{"type", 1}, {"vod_id", "43"}});
    kit::NotificationCenter::defaultCenter().post(AppNotification::remotentfreceive);
    settle();
    EXPECT_EQ(stackNames().last(), "play:43");
    EXPECT_EQ(stackNames().size(), 4); // push payloads keep the earlier play screen
    EXPECT_TRUE(app.remoteData().isEmpty());
}

TEST_F(BaseScreenTest, ScreenshotsOfTheDarkAndTheLightBar) {
    auto top = pushedScreen({375, 812});
    top->setQztitle("专题详情");
    // A point of the bar left of its title, below the status bar.
    const QPoint inBar(2 * 70, int(2 * (kit::ui::Screen::statusBarHeight() + 8)));
    const QImage dark = screenshot("bar-dark");
    top->setWhiteNav(true);
    const QImage light = screenshot("bar-light");
    EXPECT_GT(qGray(light.pixel(inBar)), qGray(dark.pixel(inBar)) + 100)
        << "the light bar is lighter than the dark one";
    EXPECT_GT(qGray(light.pixel(inBar)), 230);
}

} // namespace
