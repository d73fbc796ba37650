// Orientation control on the kit window: landscape swaps the window's bounds.
#include "app/OrientationControl.h"

#include "app/VazAvaVud.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <vector>

namespace OrientationControl {
namespace {

using namespace kit::ui;

struct Row {
    unsigned bit;
    std::vector<int> device;
    unsigned mask;
};

const std::vector<Row>& table() {
    static const std::vector<Row> rows = {
        {Option::Portrait, {Portrait}, InterfaceOrientationMask::Portrait},
        {Option::LandscapeLeft, {LandscapeLeft}, InterfaceOrientationMask::LandscapeRight},
        {Option::LandscapeRight, {LandscapeRight}, InterfaceOrientationMask::LandscapeLeft},
        {Option::Landscape, {LandscapeLeft, LandscapeRight}, InterfaceOrientationMask::Landscape},
        {Option::UpsideDown, {PortraitUpsideDown}, InterfaceOrientationMask::PortraitUpsideDown},
        {Option::All,
         {Portrait, LandscapeLeft, LandscapeRight, PortraitUpsideDown},
         InterfaceOrientationMask::All},
        {Option::AllButUpsideDown,
         {Portrait, LandscapeLeft, LandscapeRight},
         InterfaceOrientationMask::AllButUpsideDown},
    };
    return rows;
}

int g_device = Portrait;

// The interface mask bit that shows a device orientation (the landscapes are crossed).
unsigned maskForDevice(int orientation) {
    switch (orientation) {
    case Portrait:
        return InterfaceOrientationMask::Portrait;
    case PortraitUpsideDown:
        return InterfaceOrientationMask::PortraitUpsideDown;
    case LandscapeLeft:
        return InterfaceOrientationMask::LandscapeRight;
    case LandscapeRight:
        return InterfaceOrientationMask::LandscapeLeft;
    default:
        return 0;
    }
}

ViewController* visibleOf(ViewController* controller) {
    if (auto* tabs = dynamic_cast<TabBarController*>(controller)) {
        ViewController* selected = tabs->selectedViewController();
        if (auto* nav = dynamic_cast<NavigationController*>(selected))
            return nav->visibleViewController();
        return selected;
    }
    if (auto* nav = dynamic_cast<NavigationController*>(controller))
        return nav->visibleViewController();
    return controller;
}

} // namespace

unsigned getInterfaceMaskFromRotateOrientation(unsigned optionBits) {
    unsigned mask = 0;
    for (const Row& row : table())
        if (optionBits & row.bit)
            mask |= row.mask;
    return mask;
}

int targetDeviceOrientation(unsigned optionBits) {
    std::vector<int> listed;
    for (const Row& row : table())
        if (optionBits & row.bit)
            listed.insert(listed.end(), row.device.begin(), row.device.end());
    std::sort(listed.begin(), listed.end());
    if (listed.empty() || std::find(listed.begin(), listed.end(), int(Portrait)) != listed.end())
        return Portrait;
    return listed.front();
}

int deviceOrientation() {
    return g_device;
}

void setDeviceOrientation(int orientation) {
    const bool changed = g_device != orientation;
    g_device = orientation;
    if (changed)
        kit::NotificationCenter::defaultCenter().post(deviceOrientationDidChange);
    attemptRotationToDeviceOrientation();
}

unsigned supportedOrientationsOf(ViewController* root) {
    ViewController* visible = visibleOf(root);
    return visible ? visible->supportedInterfaceOrientations() : InterfaceOrientationMask::Portrait;
}

bool shouldAutorotateOf(ViewController* root) {
    ViewController* visible = visibleOf(root);
    return visible ? visible->shouldAutorotate() : true;
}

void attemptRotationToDeviceOrientation() {
    Window* window = Window::keyWindow();
    if (!window)
        return;
    const unsigned wanted = maskForDevice(g_device);
    if (wanted == 0) // face up or down: the interface stays as it is
        return;
    auto root = ViewController::rootViewController(window);
    ViewController* top = root ? root.get() : nullptr;
    const unsigned allowed =
        VazAvaVud::defaultObj().qzplayobj_supportedInterfaceOrientationsForWindow() &
        (top ? supportedOrientationsOf(top) : InterfaceOrientationMask::Portrait);
    if (!(allowed & wanted) || (top && !shouldAutorotateOf(top)))
        return;
    window->setLandscape((wanted & InterfaceOrientationMask::Landscape) != 0);
}

} // namespace OrientationControl
