// What the application controller needs of the screens: the class name of the screen on top,
// presenting the launch advertising on it, and the main tab bar. The shell installs the real
// router; until then every operation does nothing.
#pragma once

#include <QString>

class ScreenRouter {
public:
    virtual ~ScreenRouter() = default;

    // Class name of the screen now on top (empty when there is none).
    virtual QString currentScreenClassName() const { return {}; }
    // Presents a new launch advertising screen, animated, on the screen on top.
    virtual void presentLaunchAdvertising() {}
    virtual void showMain() {}
};
