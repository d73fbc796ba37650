// VazAvaVud's shell operations: the four-tab main shell, the screen on top, the window's
// orientation mask and the play-screen entries.
#include "app/VazAvaVud.h"

#include "app/AppShell.h"
#include "app/MediaPlayScreen.h"
#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "kit/ui/Control.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TabBarItem.h"
#include "kit/ui/Window.h"
#include "model/MediaModel.h"
#include "util/UIColor.h"

#include <QImage>

using namespace kit::ui;

namespace {

// Builds the tab shell, finds the screen the user is looking at and opens play screens on the
// right navigation stack. The shell is a tab controller with one navigation stack for each row of
// a table, and the search for the top screen walks down through that structure. The enter
// operations that push share one order: hold the caller's stack, remove an open play screen, make
// and fill the new one, then push it. A pushed payload leaves the open play screen in place, and a
// local file is presented rather than pushed.
struct TabRow {
    const char* screen;
    QString title;
    const char* image;
    const char* selectedImage;
};

// A plain image of one colour (the tab bar's background).
QImage imageWithColor(const QColor& color) {
    // A new QImage of a given size holds undefined pixels, so the fill is what gives the single
    // pixel its colour.
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A navigation controller counts as its own stack; another screen gives the stack it sits in,
// which may be null. Callers must therefore test the result.
NavigationController* navigationOf(ViewController* controller) {
    if (!controller)
        return nullptr;
    if (auto* nav = dynamic_cast<NavigationController*>(controller))
        return nav;
    return controller->navigationController();
}

} // namespace

void VazAvaVud::showMain() {
    // The order matters: the loop below treats index 0 as the home screen and index 3 as the one
    // with the white navigation bar. Moving a row means changing those two tests as well.
    const std::vector<TabRow> rows = {
        {"HomeViewController", QStringLiteral("首页"), "ic_home_tabbar_default", "ic_home_tabbar_c"},
        {"SpecialViewController", QStringLiteral("专题"), "ic_special_tabbar_default",
         "ic_special_tabbar_c"},
        {"NewShareIndexViewController", QStringLiteral("分享"), "ic_share_tabbar_default",
         "ic_share_tabbar_c"},
        {"UserCenterViewController", QStringLiteral("我的"), "ic_user_tabbar_default",
         "ic_user_tabbar_c"},
    };
    const QFont font = Fonts::named(QStringLiteral("PingFangSC-Medium"), 10);
    const QColor normal = UIColor::hexString("333333");
    const QColor selected = UIColor::hexString("ffad43");

    std::vector<std::shared_ptr<ViewController>> stacks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TabRow& row = rows[i];
        auto root = ScreenFactory::make(QString::fromLatin1(row.screen));
        if (i == 0)
            AppShell::shared().setHomeVc(root);
        if (i == 3 && root)
            root->setWhiteNav(true);
        auto nav = std::make_shared<NavigationController>(root);
        nav->setTitle(row.title);
        TabBarItem& item = nav->tabBarItem();
        item.setImage(Resources::image(QString::fromLatin1(row.image)));
        item.setSelectedImage(Resources::image(QString::fromLatin1(row.selectedImage)));
        item.setTitle(row.title);
        item.setTitleTextAttributes(font, normal, ControlState::Normal);
        item.setTitleTextAttributes(font, selected, ControlState::Selected);
        stacks.push_back(nav);
    }
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers(stacks);
    tabs->tabBar().setUnselectedItemTintColor(normal);
    tabs->tabBar().setTintColor(selected);
    tabs->tabBar().setBackgroundImage(imageWithColor(UIColor::hexString("ffffff")));
    tabs->setSelectedIndex(0);
    // Without a key window the tab controller is not installed as the root.
    if (Window* window = Window::keyWindow())
        ViewController::setRootViewController(*window, tabs);
}

std::shared_ptr<ViewController> VazAvaVud::homeVc() const { return AppShell::shared().homeVc(); }

ViewController* VazAvaVud::getCurrentVC() {
    auto root = ViewController::rootViewController();
    return getCurrentVCFrom(root.get());
}

// Descends one level per call until no rule applies. With a tab controller whose selected stack
// shows screen A, it goes from tabs to stack to A and returns A; if A presents B, the next step
// goes on to B. Presented screens are tested before the container types, because a screen
// presented by a tab or navigation controller covers that container's content. An empty container
// ends the search with null.
ViewController* VazAvaVud::getCurrentVCFrom(ViewController* controller) {
    if (!controller)
        return nullptr;
    if (ViewController* presented = controller->presentedViewController())
        return getCurrentVCFrom(presented);
    if (auto* tabs = dynamic_cast<TabBarController*>(controller))
        return getCurrentVCFrom(tabs->selectedViewController());
    if (auto* nav = dynamic_cast<NavigationController*>(controller))
        return getCurrentVCFrom(nav->visibleViewController());
    return controller;
}

// True also when the top screen is itself a navigation controller, as navigationOf accepts that
// case.
bool VazAvaVud::currentVCHasNavigationStack() {
    return navigationOf(getCurrentVC()) != nullptr;
}

// Either flag alone is enough to open all orientations; portrait applies only when both are off.
unsigned VazAvaVud::qzplayobj_supportedInterfaceOrientationsForWindow() const {
    if (m_onlyRight || m_allowRotation)
        return InterfaceOrientationMask::All;
    return InterfaceOrientationMask::Portrait;
}

// Works on the stack of the screen now on top, which need not be the stack of the curVc given to
// the enter operations. A stack of home, player, detail becomes home, detail, so the player goes
// even when it is not the top entry.
void VazAvaVud::removePlayerVc() {
    NavigationController* nav = navigationOf(getCurrentVC());
    if (!nav)
        return;
    auto stack = nav->viewControllers();
    for (auto it = stack.begin(); it != stack.end(); ++it) {
        if (dynamic_cast<MediaPlayScreen*>(it->get())) {
            // Erasing invalidates the iterator, so the loop must stop here and not step on.
            stack.erase(it);
            break; // at most one
        }
    }
    // Set back also when nothing was removed, as the stack's owner expects.
    nav->setViewControllers(stack, true);
}

namespace {

// The navigation stack of a screen, held: removing a play screen may release the screen itself
// (a title opened from a play screen), and the new one still goes on that stack.
std::shared_ptr<NavigationController> heldNavigationOf(ViewController* controller) {
    // The cast back is sound because nav already has that type; shared_from_this only hands it out
    // as its base. The controller must be owned by a shared pointer, as those built in showMain
    // are.
    NavigationController* nav = navigationOf(controller);
    return nav ? std::static_pointer_cast<NavigationController>(nav->shared_from_this()) : nullptr;
}

// The one place where a missing stack is dealt with: a null curVc gives a null nav, and the new
// screen is dropped without being shown.
void pushPlayScreen(const std::shared_ptr<MediaPlayScreen>& screen,
                    const std::shared_ptr<NavigationController>& nav) {
    if (!nav || !screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(screen, true);
}

} // namespace

void VazAvaVud::enterMediaPalyerVcWithMediaId(const QString& mediaId, ViewController* curVc) {
    // Taken before the removal, since curVc may no longer exist after it and must not be used from
    // then on.
    auto nav = heldNavigationOf(curVc);
    removePlayerVc();
    auto screen = ScreenFactory::makePlayScreen();
    if (!screen)
        return;
    screen->setMediaId(mediaId);
    pushPlayScreen(screen, nav);
}

void VazAvaVud::enterMediaPalyerVcWithMediaModel(const model::MediaModel& media,
                                                 ViewController* curVc) {
    auto nav = heldNavigationOf(curVc);
    removePlayerVc();
    auto screen = ScreenFactory::makePlayScreen();
    if (!screen)
        return;
    screen->setMediaId(media.vod_id);
    // The pid is optional: an empty one leaves the screen's own value untouched.
    if (!media.pid.isEmpty())
        screen->setPid(media.pid);
    pushPlayScreen(screen, nav);
}

void VazAvaVud::enterMediaPalyerVcWithModel(std::shared_ptr<model::MediaModel> history,
                                            ViewController* curVc) {
    auto nav = heldNavigationOf(curVc);
    removePlayerVc();
    auto screen = ScreenFactory::makePlayScreen();
    if (!screen)
        return;
    screen->setHistroyModel(std::move(history));
    pushPlayScreen(screen, nav);
}

void VazAvaVud::enterMediaPalyerVcIndexWithModel(const model::MediaModel& media,
                                                 ViewController* curVc) {
    auto nav = heldNavigationOf(curVc);
    removePlayerVc();
    auto screen = ScreenFactory::makePlayScreen();
    if (!screen)
        return;
    // The progress and the id are both set before the push, so the screen has them by the time it
    // is shown.
    screen->setLastPlayProgress(media.historyPalySeconds);
    screen->setMediaId(media.vod_id);
    pushPlayScreen(screen, nav);
}

void VazAvaVud::presentMediaPalyerVcWithMediaId(const QString& mediaId) {
    // Push payloads open a second play screen over an open one: no removal here.
    auto screen = ScreenFactory::makePlayScreen();
    if (!screen)
        return;
    screen->setMediaId(mediaId);
    ViewController* current = getCurrentVC();
    // The new screen lays itself out for the window it finds: one in full screen below turns it
    // upright first, as leaving it would.
    if (auto* playing = dynamic_cast<MediaPlayScreen*>(current))
        playing->leaveFullScreen();
    pushPlayScreen(screen, heldNavigationOf(current));
}

void VazAvaVud::enterMediaPlayerVcWithLocalModel(const QString& localPlayUrl,
                                                 const QString& vodTitle, ViewController* curVc) {
    // Nothing is removed here and no stack is needed: the screen is presented over curVc, so only
    // a null curVc or a failed creation stops it.
    auto screen = ScreenFactory::makePlayScreen();
    if (!curVc || !screen)
        return;
    screen->setLocalPlayUrl(localPlayUrl);
    screen->setLocalMediaName(vodTitle);
    curVc->presentViewController(screen, true);
}
