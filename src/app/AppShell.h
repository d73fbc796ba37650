// AppShell: what the shell keeps between calls: the home screen of the latest tab bar, and the
// router the application controller asks about the screens (installed once at start).
#pragma once

#include "app/ScreenRouter.h"

#include <memory>

namespace kit::ui {
class ViewController;
}

class AppShell {
public:
    static AppShell& shared();

    std::shared_ptr<kit::ui::ViewController> homeVc() const { return m_home.lock(); }
    void setHomeVc(const std::shared_ptr<kit::ui::ViewController>& home) { m_home = home; }

    // Installs the shell's router on VazAvaVud, and on the kit the orientation answers and the
    // opening of links and payloads that waited for a presented screen (a prompt) to go.
    static void installRouter();

private:
    std::weak_ptr<kit::ui::ViewController> m_home;
};

// The router VazAvaVud uses: the class name of the screen on top, the launch advertising
// presented on it, and the main tab bar.
class ShellRouter : public ScreenRouter {
public:
    QString currentScreenClassName() const override;
    void presentLaunchAdvertising() override;
    void showMain() override;
};
