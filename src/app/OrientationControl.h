// Orientation control: the option bits a screen chooses for its orientations and their interface
// masks, the device orientation (on this platform, what the window was last turned to), turning
// the window into an orientation when the application's mask and the screen on top allow it,
// and the orientation answers of containers (a navigation stack answers with its visible screen,
// the tab bar with its selected one).
#pragma once

#include <QString>

namespace kit::ui {
class ViewController;
class Window;
} // namespace kit::ui

namespace OrientationControl {

// Device orientations with the platform's values.
enum DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// Option bits stored per screen.
namespace Option {
constexpr unsigned Portrait = 0x01;
constexpr unsigned LandscapeLeft = 0x02;  // device turned left
constexpr unsigned LandscapeRight = 0x04; // device turned right
constexpr unsigned Landscape = 0x08;
constexpr unsigned UpsideDown = 0x10;
constexpr unsigned All = 0x20;
constexpr unsigned AllButUpsideDown = 0x40;
} // namespace Option

// The OR of the interface mask bits of every option bit set.
unsigned getInterfaceMaskFromRotateOrientation(unsigned optionBits);
// The device orientation option bits turn to: portrait when they list portrait or nothing,
// else the smallest device orientation listed.
int targetDeviceOrientation(unsigned optionBits);

// Posted (no object) by setDeviceOrientation() when the orientation changes, and when the window
// is about to turn to an unchanged one (a lock released since), before the window turns; read the
// new value from deviceOrientation().
inline const QString deviceOrientationDidChange =
    QStringLiteral("UIDeviceOrientationDidChangeNotification");

int deviceOrientation();
// Sets the device orientation (tests, and turning the device), posts deviceOrientationDidChange
// when it changed or the window is about to turn, and re-evaluates the key window.
void setDeviceOrientation(int orientation);
// The window's keys for turning the device: Ctrl+Left and Ctrl+Right landscape (left, right),
// Ctrl+Up portrait, Ctrl+Down face up. Returns whether the key was one of them (then the device
// has been turned with setDeviceOrientation). Fits Window::setKeyHook.
bool handleTurnKey(int key, int modifiers);
// Turns the key window to the device orientation when the application's mask and the screen
// on top support it.
void attemptRotationToDeviceOrientation();

// The orientations the window's root screen answers for (containers ask their visible screen).
unsigned supportedOrientationsOf(kit::ui::ViewController* root);
bool shouldAutorotateOf(kit::ui::ViewController* root);

// The screen that answers for the window's orientations: the top-most screen presented full
// screen over the root, else the root.
kit::ui::ViewController* orientationOwnerOf(kit::ui::ViewController* root);
// After a full-screen presentation begins or a dismissal ends: when the screen now answering
// does not support the window's orientation, turns the window to its preferred orientation for
// presentation (or the first it supports within the application's mask).
void updateForPresentation();
// Installs updateForPresentation as the kit's presentation hook (once, at start).
void install();

// Generation of device-orientation notices, counted: every begin needs its end, and the device
// generates them while more begins than ends were asked for (an end without a begin does
// nothing).
void beginGeneratingDeviceOrientationNotifications();
void endGeneratingDeviceOrientationNotifications();
bool isGeneratingDeviceOrientationNotifications();
int deviceOrientationNotificationRequests();

} // namespace OrientationControl
