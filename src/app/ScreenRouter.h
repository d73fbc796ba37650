// What the application controller needs of the screens: the class name of the screen on top,
// presenting the launch advertising on it, and the main tab bar. The shell installs the real
// router (every operation is pure, so it cannot leave one out); until then NoScreenRouter serves,
// which knows no screen and does nothing.
#pragma once

#include <QString>

class ScreenRouter {
public:
    virtual ~ScreenRouter() = default;

    // Class name of the screen now on top (empty when there is none).
    virtual QString currentScreenClassName() const = 0;
    // Presents a new launch advertising screen, animated, on the screen on top.
    virtual void presentLaunchAdvertising() = 0;
    virtual void showMain() = 0;
};

class NoScreenRouter final : public ScreenRouter {
public:
    QString currentScreenClassName() const override { return {}; }
    void presentLaunchAdvertising() override {}
    void showMain() override {}
};
