// Orientation control on the kit window: landscape swaps the window's bounds.
#include "app/OrientationControl.h"

#include "app/VazAvaVud.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <optional>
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

namespace {
// Whether the key window would be landscape once turned to the device orientation; nothing when
// the device's orientation does not turn it (face up or down, not allowed, no window).
std::optional<bool> landscapeForDevice() {
    Window* window = Window::keyWindow();
    if (!window)
        return std::nullopt;
    const unsigned wanted = maskForDevice(g_device);
    if (wanted == 0) // face up or down: the interface stays as it is
        return std::nullopt;
    auto root = ViewController::rootViewController(window);
    ViewController* top = orientationOwnerOf(root.get());
    const unsigned allowed =
        VazAvaVud::defaultObj().qzplayobj_supportedInterfaceOrientationsForWindow() &
        (top ? supportedOrientationsOf(top) : InterfaceOrientationMask::Portrait);
    if (!(allowed & wanted) || (top && !shouldAutorotateOf(top)))
        return std::nullopt;
    return (wanted & InterfaceOrientationMask::Landscape) != 0;
}

bool windowWouldTurn() {
    const std::optional<bool> landscape = landscapeForDevice();
    return landscape && *landscape != Window::keyWindow()->isLandscape();
}
} // namespace

int deviceOrientation() {
    return g_device;
}

void setDeviceOrientation(int orientation) {
    const bool changed = g_device != orientation;
    g_device = orientation;
    // The screens lay themselves out from the notice alone: a turn of the window that follows
    // an orientation they were already told of (one refused then, by a lock, and allowed now)
    // is announced too, or the window would turn under a screen that kept its layout.
    if (changed || windowWouldTurn())
        kit::NotificationCenter::defaultCenter().post(deviceOrientationDidChange);
    attemptRotationToDeviceOrientation();
}

bool handleTurnKey(int key, int modifiers) {
    if (!(modifiers & Qt::ControlModifier))
        return false;
    int orientation = Unknown;
    switch (key) {
    case Qt::Key_Left:
        orientation = LandscapeLeft;
        break;
    case Qt::Key_Right:
        orientation = LandscapeRight;
        break;
    case Qt::Key_Up:
        orientation = Portrait;
        break;
    case Qt::Key_Down:
        orientation = FaceUp;
        break;
    default:
        return false;
    }
    setDeviceOrientation(orientation);
    return true;
}

ViewController* orientationOwnerOf(ViewController* root) {
    ViewController* owner = root;
    while (owner && owner->presentedViewController() &&
           owner->presentedViewController()->modalPresentationStyle() ==
               ModalPresentationStyle::FullScreen)
        owner = owner->presentedViewController();
    return owner;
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
    if (const std::optional<bool> landscape = landscapeForDevice())
        Window::keyWindow()->setLandscape(*landscape);
}

void updateForPresentation() {
    Window* window = Window::keyWindow();
    if (!window)
        return;
    auto root = ViewController::rootViewController(window);
    ViewController* owner = orientationOwnerOf(root.get());
    if (!owner)
        return;
    const unsigned screen = supportedOrientationsOf(owner);
    unsigned allowed =
        VazAvaVud::defaultObj().qzplayobj_supportedInterfaceOrientationsForWindow() & screen;
    // The platform refuses a screen with no orientation in common with the application; here
    // the screen's own answer wins, so a landscape-only screen is never shown upright.
    if (allowed == 0)
        allowed = screen;
    if (allowed == 0)
        return;
    const unsigned current = window->isLandscape()
                                 ? unsigned(InterfaceOrientationMask::Landscape)
                                 : unsigned(InterfaceOrientationMask::Portrait |
                                            InterfaceOrientationMask::PortraitUpsideDown);
    if (allowed & current)
        return;
    int target = owner->preferredInterfaceOrientationForPresentation();
    if (ViewController* visible = visibleOf(owner);
        target == InterfaceOrientation::Unknown && visible)
        target = visible->preferredInterfaceOrientationForPresentation();
    if (target <= InterfaceOrientation::Unknown || !(allowed & (1u << target))) {
        target = InterfaceOrientation::Unknown;
        for (int o :
             {InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight,
              InterfaceOrientation::LandscapeLeft, InterfaceOrientation::PortraitUpsideDown})
            if (allowed & (1u << o)) {
                target = o;
                break;
            }
    }
    const bool landscape = target == InterfaceOrientation::LandscapeLeft ||
                           target == InterfaceOrientation::LandscapeRight;
    window->setLandscape(landscape);
    // The device reports the screen now shown: a landscape-only screen that turned the device
    // (a downloaded copy) and has gone leaves it upright with the window, or the next turn to
    // that same side would be no change and nothing would answer it; the screens that follow
    // the device hear of it. A turn into landscape is left to the screen that asks for it,
    // which sets the device itself.
    if (!landscape && (maskForDevice(g_device) & InterfaceOrientationMask::Landscape) != 0)
        setDeviceOrientation(Portrait);
}

void install() {
    ViewController::setPresentationOrientationHandler(&updateForPresentation);
}

namespace {
int g_generationRequests = 0;
} // namespace

void beginGeneratingDeviceOrientationNotifications() {
    ++g_generationRequests;
}

void endGeneratingDeviceOrientationNotifications() {
    if (g_generationRequests > 0)
        --g_generationRequests;
}

bool isGeneratingDeviceOrientationNotifications() {
    return g_generationRequests > 0;
}

int deviceOrientationNotificationRequests() {
    return g_generationRequests;
}

} // namespace OrientationControl
