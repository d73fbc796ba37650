// The main shell: its four stacks with their titles, images and item style, a fresh shell on
// every showMain, the screen on top through presentations, tabs and stacks, the window's
// orientation mask and the per-screen orientation rules, turning the window with every screen in
// it, full-screen presentation, the selected tab tapped again, and screenshots of each tab.
#include "ShellFixture.h"

#include "app/ApplicationHooks.h"
#include "app/OrientationControl.h"
#include "app/ScreenFactory.h"
#include "download/DownloadEnvironment.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Control.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarItem.h"
#include "support/Pixels.h"
#include "util/ToolsHooks.h"
#include "util/UIColor.h"

namespace {

using namespace kit::ui;
using shelltest::ShellTest;

class ShellScreensTest : public ShellTest {};

TEST_F(ShellScreensTest, FourStacksWithTheirItemsAndAFreshShellEachTime) {
    VazAvaVud& app = makeWindow();
    EXPECT_EQ(app.getCurrentVC(), nullptr);
    TabBarController& first = showShell();
    auto firstHome = app.homeVc();
    ASSERT_NE(firstHome, nullptr);

    struct Tab {
        QString title, screen, image, selectedImage;
    };
    const std::vector<Tab> expected = {
        {"首页", "HomeViewController", "ic_home_tabbar_default", "ic_home_tabbar_c"},
        {"专题", "SpecialViewController", "ic_special_tabbar_default", "ic_special_tabbar_c"},
        {"分享", "NewShareIndexViewController", "ic_share_tabbar_default", "ic_share_tabbar_c"},
        {"我的", "UserCenterViewController", "ic_user_tabbar_default", "ic_user_tabbar_c"},
    };
    ASSERT_EQ(first.viewControllers().size(), 4u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        auto* nav = dynamic_cast<NavigationController*>(first.viewControllers()[i].get());
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->title(), expected[i].title);
        TabBarItem& item = nav->tabBarItem();
        EXPECT_EQ(item.title(), expected[i].title);
        EXPECT_EQ(item.image(), Resources::image(expected[i].image));
        EXPECT_EQ(item.selectedImage(), Resources::image(expected[i].selectedImage));
        EXPECT_EQ(item.titleColor(ControlState::Normal), UIColor::hexString("333333"));
        EXPECT_EQ(item.titleColor(ControlState::Selected), UIColor::hexString("ffad43"));
        EXPECT_EQ(*item.titleFont(ControlState::Normal), Fonts::named("PingFangSC-Medium", 10));
        EXPECT_EQ(*item.titleFont(ControlState::Selected), Fonts::named("PingFangSC-Medium", 10));
        EXPECT_EQ(nameOf(nav->viewControllers().front().get()), expected[i].screen);
    }
    auto* mine = dynamic_cast<QRXBaseViewController*>(
        dynamic_cast<NavigationController*>(first.viewControllers()[3].get())
            ->viewControllers()
            .front()
            .get());
    EXPECT_TRUE(mine->whiteNav());
    EXPECT_EQ(first.tabBar().backgroundImage().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(first.selectedIndex(), 0);
    EXPECT_EQ(nameOf(app.getCurrentVC()), "HomeViewController");

    first.setSelectedIndex(2);
    TabBarController& second = showShell();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(second.selectedIndex(), 0);
    EXPECT_NE(app.homeVc(), firstHome);
    EXPECT_EQ(app.homeVc().get(), selectedNav().viewControllers().front().get());
}

TEST_F(ShellScreensTest, CurrentScreenFollowsPresentationsTabsAndStacks) {
    VazAvaVud& app = makeWindow();
    // Before any shell: the launch advertising screen as root is the screen on top.
    auto ad = ScreenFactory::make("AdViewController");
    ViewController::setRootViewController(*window, ad);
    EXPECT_EQ(app.getCurrentVC(), ad.get());
    EXPECT_EQ(VazAvaVud::defaultObj().screenRouter().currentScreenClassName(), "AdViewController");

    showShell();
    tabs().setSelectedIndex(1);
    EXPECT_EQ(nameOf(app.getCurrentVC()), "SpecialViewController");
    auto pushed = ScreenFactory::make("SpecialDetailViewController");
    selectedNav().pushViewController(pushed, false);
    EXPECT_EQ(app.getCurrentVC(), pushed.get());

    // A presented navigation stack: its visible screen.
    auto presentedRoot = ScreenFactory::make("PrivacyViewController");
    auto presentedNav = std::make_shared<NavigationController>(presentedRoot);
    pushed->presentViewController(presentedNav, false);
    settle();
    EXPECT_EQ(app.getCurrentVC(), presentedRoot.get());
}

TEST_F(ShellScreensTest, OrientationMasksAndTurning) {
    struct Case {
        unsigned bits;
        unsigned mask;
        int target;
    };
    const Case cases[] = {
        {0, InterfaceOrientationMask::Portrait, OrientationControl::Portrait},
        {0x01, 2, OrientationControl::Portrait},
        {0x02, 8, OrientationControl::LandscapeLeft},
        {0x04, 16, OrientationControl::LandscapeRight},
        {0x08, 24, OrientationControl::LandscapeLeft},
        {0x10, 4, OrientationControl::PortraitUpsideDown},
        {0x20, 30, OrientationControl::Portrait},
        {0x40, 26, OrientationControl::Portrait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(OrientationControl::getInterfaceMaskFromRotateOrientation(c.bits ? c.bits : 1),
                  c.mask);
        EXPECT_EQ(OrientationControl::targetDeviceOrientation(c.bits), c.target);
    }

    VazAvaVud& app = makeWindow();
    EXPECT_EQ(app.qzplayobj_supportedInterfaceOrientationsForWindow(), 2u);
    app.setOnlyRight(true);
    EXPECT_EQ(app.qzplayobj_supportedInterfaceOrientationsForWindow(), 30u);
    app.setOnlyRight(false);
    app.setAllowRotation(true);
    EXPECT_EQ(app.qzplayobj_supportedInterfaceOrientationsForWindow(), 30u);

    // A play screen that chose both landscapes: the tab bar answers with it, and turning the
    // device swaps the window's bounds while the application allows rotation.
    showShell();
    app.enterMediaPalyerVcWithMediaId("5", app.getCurrentVC());
    settle();
    auto* play = dynamic_cast<QRXBaseViewController*>(app.getCurrentVC());
    ASSERT_NE(play, nullptr);
    // The stand-in turns with the device, as the play screen does.
    EXPECT_EQ(OrientationControl::supportedOrientationsOf(&tabs()), 26u);
    app.setAllowRotation(true); // the play screen sets it after appearing
    play->setOmSupportOrientations(0x08);
    EXPECT_EQ(OrientationControl::supportedOrientationsOf(&tabs()), 24u);
    EXPECT_EQ(OrientationControl::deviceOrientation(), OrientationControl::LandscapeLeft);
    EXPECT_TRUE(window->isLandscape());
    EXPECT_EQ(window->screenSize(), QSize(812, 375));
    EXPECT_EQ(Screen::mainBounds().size(), QSizeF(812, 375));

    play->setOmSupportOrientations(0x01);
    EXPECT_FALSE(window->isLandscape());
    // Without the application's permission the window stays upright.
    app.setAllowRotation(false);
    play->setOmSupportOrientations(0x08);
    EXPECT_FALSE(window->isLandscape());
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
}

// A screen presented over the shell that turns with the device.
class TurningScreen : public ViewController {
public:
    unsigned supportedInterfaceOrientations() const override {
        return InterfaceOrientationMask::AllButUpsideDown;
    }
};

TEST_F(ShellScreensTest, TurningResizesEveryScreenAndTouchesReachTheWholeWidth) {
    VazAvaVud& app = makeWindow();
    showShell();
    for (int i = 3; i >= 0; --i) { // every tab loaded, the first selected again
        tabs().setSelectedIndex(i);
        settle();
    }
    tabs().setSelectedIndex(1);
    selectedNav().pushViewController(
        std::make_shared<PlaceholderScreen>("SpecialDetailViewController", "详情"), false);
    tabs().setSelectedIndex(0);
    app.enterMediaPalyerVcWithMediaId("5", app.getCurrentVC()); // lets the window turn
    settle();
    auto presented = std::make_shared<TurningScreen>();
    app.getCurrentVC()->presentViewController(presented, true);
    settle();

    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeLeft);
    settle();
    ASSERT_EQ(window->screenSize(), QSize(812, 375));
    std::vector<ViewController*> screens = {&tabs(), presented.get()};
    for (const auto& tab : tabs().viewControllers()) {
        screens.push_back(tab.get());
        for (const auto& screen : dynamic_cast<NavigationController&>(*tab).viewControllers())
            screens.push_back(screen.get());
    }
    ASSERT_EQ(screens.size(), 2u + 4u + 6u);
    for (ViewController* screen : screens) {
        SCOPED_TRACE(nameOf(screen).toStdString());
        ASSERT_TRUE(screen->isViewLoaded());
        EXPECT_EQ(screen->view()->frame().size(), QSizeF(812, 375));
    }
    auto reaches = [&](const QPointF& point, ViewController* screen) {
        window->view()->layoutIfNeeded();
        View* hit = window->view()->hitTest(point);
        return hit && hit->isDescendantOf(screen->view());
    };
    EXPECT_TRUE(reaches({700, 200}, presented.get()));

    // Dismissed: the play screen below turns too, so the window stays turned.
    presented->dismissViewControllerAnimated(true);
    settle();
    EXPECT_TRUE(window->isLandscape());
    EXPECT_TRUE(reaches({700, 200}, app.getCurrentVC()));
    EXPECT_EQ(nameOf(app.getCurrentVC()), "play:5");
    // The share tab, chosen in landscape by a touch at the right end of the tab bar: its screen
    // and the last tab's take touches across the whole width.
    tabs().setSelectedIndex(2);
    settle();
    EXPECT_TRUE(reaches({700, 200}, app.getCurrentVC()));
    EXPECT_EQ(tabs().tabBar().frame(), QRectF(0, 375 - TabBarController::tabBarHeight(), 812,
                                              TabBarController::tabBarHeight()));
    window->tap({780, 375 - TabBarController::tabBarHeight() + 20});
    settle();
    EXPECT_EQ(tabs().selectedIndex(), 3);
    EXPECT_TRUE(reaches({700, 200}, app.getCurrentVC()));
    // The picture: the mine screen's bar reaches the right end of the turned window, and of
    // the tab bar's four items only the last, at the right end, is the selected orange.
    const QImage mineShot = screenshot("landscape-mine");
    ASSERT_EQ(mineShot.size(), QSize(1624, 750));
    auto* mine = dynamic_cast<QRXBaseViewController*>(app.getCurrentVC());
    ASSERT_NE(mine, nullptr);
    QRect barEnd = pixels::frameOf(mine->navBar(), mineShot);
    barEnd.setLeft(barEnd.left() + barEnd.width() * 3 / 4);
    EXPECT_GE(pixels::colourIn(mineShot, barEnd, UIColor::hexString("333333")),
              barEnd.width() * barEnd.height() * 3 / 4)
        << "the bar is drawn to the right end";
    const QRect tabBar = pixels::frameOf(tabs().tabBar(), mineShot);
    const int quarter = tabBar.width() / 4;
    const QColor selected = UIColor::hexString("ffad43");
    EXPECT_EQ(pixels::colourIn(mineShot, tabBar.adjusted(0, 0, -quarter, 0), selected), 0)
        << "the first three items are not selected";
    EXPECT_GT(pixels::colourIn(mineShot, tabBar.adjusted(3 * quarter, 0, 0, 0), selected), 0)
        << "the last item, at the right end, is drawn selected";

    // Upright again; a downloaded title plays in a presented screen that supports landscape
    // only: presenting it turns the window, dismissing it turns the window back.
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    settle();
    ASSERT_FALSE(window->isLandscape());
    app.enterMediaPlayerVcWithLocalModel("http://127.0.0.1/local/1.m3u8", "本地片",
                                         app.getCurrentVC());
    settle();
    EXPECT_TRUE(window->isLandscape());
    ViewController* local = app.getCurrentVC();
    EXPECT_EQ(local->view()->frame(), QRectF(0, 0, 812, 375));
    EXPECT_TRUE(reaches({700, 200}, local));
    // The picture: the black video area under the bar spans the turned window, with the
    // title's name in its middle.
    const QImage localShot = screenshot("landscape-local-play");
    ASSERT_EQ(localShot.size(), QSize(1624, 750));
    auto* localScreen = dynamic_cast<QRXBaseViewController*>(local);
    ASSERT_NE(localScreen, nullptr);
    const double barBottom = localScreen->navBar().frame().bottom();
    const QRect video = pixels::inPixels(QRectF(0, barBottom, 812, 375 - barBottom), localShot);
    QRect videoEnd = video;
    videoEnd.setLeft(video.left() + video.width() * 3 / 4);
    EXPECT_EQ(pixels::darkIn(localShot, videoEnd, 16), videoEnd.width() * videoEnd.height())
        << "the video area is black to the right end";
    EXPECT_GT(pixels::lightIn(localShot, video), 0) << "the title's name is drawn on it";
    local->dismissViewControllerAnimated(true);
    settle();
    EXPECT_FALSE(window->isLandscape());
    EXPECT_EQ(tabs().view()->frame().size(), QSizeF(375, 812));
}

TEST_F(ShellScreensTest, TheScreenPresentedOnTopAnswersForTheOrientations) {
    VazAvaVud& app = makeWindow();
    showShell();
    // The home screen below supports portrait only; the screen presented over it turns.
    auto turning = std::make_shared<TurningScreen>();
    app.getCurrentVC()->presentViewController(turning, false);
    app.setAllowRotation(true);
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeLeft);
    settle();
    EXPECT_TRUE(window->isLandscape());
    // Gone: the home screen answers again and the window turns back.
    turning->dismissViewControllerAnimated(false);
    settle();
    EXPECT_FALSE(window->isLandscape());
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);

    // Over the play screen, which turns, a presented upright screen keeps the window upright.
    app.enterMediaPalyerVcWithMediaId("5", app.getCurrentVC());
    settle();
    auto upright = std::make_shared<ViewController>();
    app.getCurrentVC()->presentViewController(upright, false);
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeLeft);
    settle();
    EXPECT_FALSE(window->isLandscape());
    upright->dismissViewControllerAnimated(false);
    OrientationControl::setDeviceOrientation(OrientationControl::LandscapeLeft);
    settle();
    EXPECT_TRUE(window->isLandscape());
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
}

TEST_F(ShellScreensTest, PresentingMakesScreensFullScreenUnlessTheyOptOut) {
    VazAvaVud& app = makeWindow();
    showShell();
    struct Case {
        const char* name;
        std::shared_ptr<ViewController> screen;
        int flag; // -1: the class default
        ModalPresentationStyle expected;
    };
    auto over = [](std::shared_ptr<ViewController> c) {
        c->setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
        return c;
    };
    const std::vector<Case> cases = {
        {"a plain screen", over(std::make_shared<ViewController>()), -1,
         ModalPresentationStyle::FullScreen},
        {"an alert", AlertController::make("t", "m"), -1, ModalPresentationStyle::OverFullScreen},
        {"a screen that opts out", over(std::make_shared<ViewController>()), 0,
         ModalPresentationStyle::OverFullScreen},
        {"an alert that opts in", AlertController::make("t", "m"), 1,
         ModalPresentationStyle::FullScreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.flag >= 0)
            c.screen->setK_automaticallySetModalPresentationStyle(c.flag == 1);
        EXPECT_EQ(c.screen->K_automaticallySetModalPresentationStyle(),
                  c.flag < 0 ? c.expected == ModalPresentationStyle::FullScreen : c.flag == 1);
        app.getCurrentVC()->presentViewController(c.screen, false);
        EXPECT_EQ(c.screen->modalPresentationStyle(), c.expected);
        c.screen->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(ShellScreensTest, TappingTheSelectedTabTakesItsStackBackToTheRoot) {
    VazAvaVud& app = makeWindow();
    showShell();
    selectedNav().pushViewController(
        std::make_shared<PlaceholderScreen>("SpecialDetailViewController", "详情"), false);
    app.enterMediaPalyerVcWithMediaId("5", app.getCurrentVC());
    settle();
    ASSERT_EQ(stackNames(),
              QStringList({"HomeViewController", "SpecialDetailViewController", "play:5"}));
    auto tapTab = [&](int index) {
        const double w = 375.0 / 4;
        window->tap({w * index + w / 2, 812 - TabBarController::tabBarHeight() + 20});
        settle();
    };
    tabs().setTabBarHidden(false); // the play screen hides it; the tab stays selectable in code
    tapTab(0);
    EXPECT_EQ(stackNames(), QStringList({"HomeViewController"}));
    // Another tab's stack is left as it is when that tab is chosen.
    tabs().setSelectedIndex(3);
    selectedNav().pushViewController(
        std::make_shared<PlaceholderScreen>("SettingViewController", "设置"), false);
    settle();
    tapTab(0);
    EXPECT_EQ(tabs().selectedIndex(), 0);
    tabs().setSelectedIndex(3);
    EXPECT_EQ(stackNames().size(), 2);
}

TEST_F(ShellScreensTest, ScreenshotsOfEachTab) {
    showShell();
    const QStringList names = {"tab-home", "tab-special", "tab-share", "tab-mine"};
    std::vector<QImage> shots;
    for (int i = 0; i < names.size(); ++i) {
        tabs().setSelectedIndex(i);
        shots.push_back(screenshot(names[i]));
        EXPECT_EQ(shots.back().size(), QSize(750, 1624));
    }
    // Each tab shows its own screen and its own selected item in the bar.
    for (std::size_t a = 0; a < shots.size(); ++a)
        for (std::size_t b = a + 1; b < shots.size(); ++b)
            EXPECT_NE(shots[a], shots[b]) << names[int(a)].toStdString() << " "
                                          << names[int(b)].toStdString();
}

// "去设置" of the cellular download notice: the program's download environment presents the
// Settings screen over the screen on top.
TEST_F(ShellScreensTest, GoToSettingsPresentsTheSettingsScreenOverTheCurrentOne) {
    VazAvaVud& app = makeWindow();
    showShell();
    installApplicationHooks();
    RequestFeedback::setCurrent(feedback);
    kit::ui::ViewController* before = app.getCurrentVC();
    ASSERT_NE(before, nullptr);
    DownloadEnvironment::current().presentSettings();
    settle();
    auto* settings = dynamic_cast<PlaceholderScreen*>(app.getCurrentVC());
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings, before);
    EXPECT_EQ(settings->className(), "SettingViewController");
    EXPECT_EQ(settings->qztitle(), "设置");
    // The picture: the settings screen covers the shell, its title in the bar and its own
    // page where the tab bar was.
    const QImage shot = screenshot("settings_presented");
    EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(settings->titleLable(), shot)), 0)
        << "the settings title is drawn in the bar";
    const double tabTop = 812 - TabBarController::tabBarHeight();
    const QRect bottom = pixels::inPixels(QRectF(0, tabTop, 375, 812 - tabTop), shot);
    EXPECT_EQ(pixels::colourIn(shot, bottom, settings->view()->backgroundColor(), 3),
              bottom.width() * bottom.height())
        << "no tab bar shows under the settings screen";
    DownloadEnvironment::setCurrent(nullptr);
    ToolsHooks::setCurrent(nullptr);
}

} // namespace
