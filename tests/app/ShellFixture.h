// The fixture of the shell's tests: a fresh controller over clean settings, a key window of a
// chosen size with the shell's router, the browser, toast and alert hooks recorded, and helpers
// that read the screens on top.
#pragma once

#include "ControllerFixture.h"

#include "app/AppShell.h"
#include "support/screens/MediaPlayStandIn.h"
#include "support/screens/PlaceholderScreen.h"
#include "app/QRXBaseViewController.h"
#include "app/ShellServices.h"
#include "app/VazAvaVud.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>

#include <memory>

namespace shelltest {

class ShellTest : public apptest::ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        kit::ui::Resources::setMissingHandler(
            [](const QString& name) { ADD_FAILURE() << "missing image " << name.toStdString(); });
        ShellServices::setHooks(
            {[this](const QString& url) { browserUrls << url; },
             [this](const QString& text) { toasts << text; },
             [this](const QString& message, const QString& title, const QString& sure) {
                 tips << (title + "|" + message + "|" + sure);
             }});
    }

    void TearDown() override {
        if (window)
            kit::ui::ViewController::setRootViewController(*window, nullptr);
        window.reset();
        ShellServices::setHooks({});
        kit::ui::Resources::setMissingHandler({});
        ControllerTest::TearDown();
    }

    // A key window of `size` and the shell's router on the controller.
    VazAvaVud& makeWindow(QSize size = QSize(375, 812)) {
        // A replaced window leaves no root behind in the kit's table of windows.
        if (window)
            kit::ui::ViewController::setRootViewController(*window, nullptr);
        kit::ui::Screen::setDefaultSize(size);
        window = std::make_unique<kit::ui::Window>(size);
        window->makeKey();
        VazAvaVud& app = VazAvaVud::defaultObj();
        AppShell::installRouter();
        return app;
    }

    // The main shell in the window, with its screens settled.
    kit::ui::TabBarController& showShell() {
        VazAvaVud& app = makeWindowIfNeeded();
        app.showMain();
        settle();
        return tabs();
    }

    VazAvaVud& makeWindowIfNeeded() { return window ? VazAvaVud::defaultObj() : makeWindow(); }

    kit::ui::TabBarController& tabs() {
        auto* t = dynamic_cast<kit::ui::TabBarController*>(
            kit::ui::ViewController::rootViewController(window.get()).get());
        EXPECT_NE(t, nullptr);
        return *t;
    }

    kit::ui::NavigationController& selectedNav() {
        return *dynamic_cast<kit::ui::NavigationController*>(tabs().selectedViewController());
    }

    // Lets animations on the kit clock finish.
    void settle(std::int64_t ms = 1000) {
        QCoreApplication::processEvents();
        clock.clock.advance(ms);
        QCoreApplication::processEvents();
        if (window)
            window->view()->layoutIfNeeded();
    }

    // The class names of the selected stack, bottom first.
    QStringList stackNames() {
        QStringList names;
        for (auto& c : selectedNav().viewControllers())
            names << nameOf(c.get());
        return names;
    }

    static QString nameOf(kit::ui::ViewController* c) {
        if (auto* play = dynamic_cast<MediaPlayScreen*>(c))
            return "play:" + play->mediaId();
        if (auto* base = dynamic_cast<QRXBaseViewController*>(c))
            return base->className();
        if (dynamic_cast<kit::ui::NavigationController*>(c))
            return "nav";
        return c ? "screen" : "none";
    }

    // Saves the window as <build>/screenshots/app/NAME.png and returns the picture (2x).
    QImage screenshot(const QString& name) {
        QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
        if (base.isEmpty())
            base = QDir::currentPath();
        const QString folder = base + "/screenshots/app";
        QDir().mkpath(folder);
        settle();
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }

    testsupport::ScopedVirtualClock clock;
    std::unique_ptr<kit::ui::Window> window;
    QStringList browserUrls;
    QStringList toasts;
    QStringList tips;
};

} // namespace shelltest
