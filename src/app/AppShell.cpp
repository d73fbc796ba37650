// The shell's state and router.
#include "app/AppShell.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/DismissalHook.h"

namespace {

// A link or payload that came while the screen on top had no navigation stack (a prompt, a
// presented page) is announced again once a presented screen has gone, after the current block,
// as when it arrived: the screens open it when the screen then on top has a navigation stack,
// else it waits on. A prompt gives the screen under it no appearance callback to open it in.
void announcePendingRoutes() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    if (app.urlVodid().isEmpty() && app.remoteData().isEmpty())
        return;
    kit::onMain([] {
        const VazAvaVud& later = VazAvaVud::defaultObj();
        kit::NotificationCenter& center = kit::NotificationCenter::defaultCenter();
        if (!later.urlVodid().isEmpty())
            center.post(AppNotification::UrlSchemesVodid);
        if (!later.remoteData().isEmpty())
            center.post(AppNotification::remotentfreceive);
    });
}

} // namespace

AppShell& AppShell::shared() {
    static AppShell shell;
    return shell;
}

void AppShell::installRouter() {
    VazAvaVud::defaultObj().setScreenRouter(std::make_shared<ShellRouter>());
    OrientationControl::install();
    kit::ui::setDismissalHandler(&announcePendingRoutes);
}

QString ShellRouter::currentScreenClassName() const {
    auto* top = dynamic_cast<QRXBaseViewController*>(VazAvaVud::defaultObj().getCurrentVC());
    return top ? top->className() : QString();
}

void ShellRouter::presentLaunchAdvertising() {
    kit::ui::ViewController* top = VazAvaVud::defaultObj().getCurrentVC();
    if (!top)
        return;
    if (auto ad = ScreenFactory::make(QStringLiteral("AdViewController")))
        top->presentViewController(ad, true);
}

void ShellRouter::showMain() { VazAvaVud::defaultObj().showMain(); }
