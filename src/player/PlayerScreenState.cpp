// What the player view reads of its play screen, from the screens and views themselves.
#include "player/PlayerScreenState.h"

#include "app/OrientationControl.h"
#include "app/VazAvaVud.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "promo/MediaPlayingAdSubview.h"

namespace PlayerScreenState {
namespace {

using kit::ui::ViewController;

// Answers three questions about a player, starting from its delegate. When that delegate is a
// MediaPlaySubViewController, the answers come from that screen and its views; otherwise they come
// from the shared VazAvaVud object or are a fixed true. Nothing is cached here, so each call reads
// the state at that moment.
MediaPlaySubViewController* screenOf(const MediaPlayerView& player) {
    return dynamic_cast<MediaPlaySubViewController*>(player.delegate());
}

// A tab's or a stack's visible screen, as the window's turns ask it.
ViewController* visibleOf(ViewController* controller) {
    // The tab step comes before the stack step because the selected tab may itself be a navigation
    // stack. A null controller fails both casts and comes back as null.
    if (auto* tabs = dynamic_cast<kit::ui::TabBarController*>(controller))
        controller = tabs->selectedViewController();
    if (auto* nav = dynamic_cast<kit::ui::NavigationController*>(controller))
        return nav->visibleViewController();
    return controller;
}

bool inTree(const MediaPlayingAdSubview* view) {
    return view && view->superview();
}

} // namespace

bool screenIsSeen(const MediaPlayerView& player) {
    MediaPlaySubViewController* screen = screenOf(player);
    kit::ui::Window* window = kit::ui::Window::keyWindow();
    // Without a play screen or a key window there is nothing to compare, so the player counts as
    // seen.
    if (!screen || !window)
        return true;
    auto root = ViewController::rootViewController(window);
    return visibleOf(OrientationControl::orientationOwnerOf(root.get())) == screen;
}

bool preRollShows(const MediaPlayerView& player) {
    if (inTree(player.adFullSubview()))
        return true;
    // A play screen's answer is final; the shared flag is read only when the delegate is not one.
    if (MediaPlaySubViewController* screen = screenOf(player))
        return inTree(screen->adFullSubview());
    return VazAvaVud::defaultObj().fullAdShowing();
}

bool pauseAdShows(const MediaPlayerView& player) {
    // Being in the tree is not enough here: a pause advertisement that is attached but hidden does
    // not count.
    if (MediaPlaySubViewController* screen = screenOf(player))
        return inTree(screen->adCenterSubview()) && !screen->adCenterSubview()->isHidden();
    return VazAvaVud::defaultObj().centerAdShowing();
}

} // namespace PlayerScreenState
