// The shell's state and router.
#include "app/AppShell.h"

#include "app/OrientationControl.h"
#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "app/VazAvaVud.h"

AppShell& AppShell::shared() {
    static AppShell shell;
    return shell;
}

void AppShell::installRouter() {
    VazAvaVud::defaultObj().setScreenRouter(std::make_shared<ShellRouter>());
    OrientationControl::install();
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
