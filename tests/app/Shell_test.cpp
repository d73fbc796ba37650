// The main shell: its four stacks with their titles, images and item style, a fresh shell on
// every showMain, the screen on top through presentations, tabs and stacks, the window's
// orientation mask and the per-screen orientation rules, and screenshots of each tab.
#include "ShellFixture.h"

#include "app/ApplicationHooks.h"
#include "app/OrientationControl.h"
#include "app/ScreenFactory.h"
#include "download/DownloadEnvironment.h"
#include "kit/ui/Control.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarItem.h"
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
    EXPECT_EQ(OrientationControl::supportedOrientationsOf(&tabs()), 2u);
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

TEST_F(ShellScreensTest, ScreenshotsOfEachTab) {
    showShell();
    const QStringList names = {"tab-home", "tab-special", "tab-share", "tab-mine"};
    for (int i = 0; i < names.size(); ++i) {
        tabs().setSelectedIndex(i);
        screenshot(names[i]);
    }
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
    screenshot("settings_presented");
    DownloadEnvironment::setCurrent(nullptr);
    ToolsHooks::setCurrent(nullptr);
}

} // namespace
