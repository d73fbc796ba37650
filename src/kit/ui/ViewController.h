// ViewController: a screen. It loads its view on first access (loadView, then viewDidLoad), is
// told when it appears and disappears, holds child screens, and presents other screens modally.
//
// Appearance order, as on the phone (A the screen below, B the one that comes):
//   push:    A willDisappear, B willAppear, A didDisappear, B didAppear
//   pop:     B willDisappear, A willAppear, B didDisappear, A didAppear
//   present: A willDisappear, B willAppear, B didAppear, A didDisappear
//   dismiss: B willDisappear, A willAppear, A didAppear, B didDisappear
//   cancelled interactive pop: B willDisappear, A willAppear, then A willDisappear,
//            A didDisappear, B willAppear, B didAppear
// A screen presented over the full screen (alerts) leaves the one below on screen: only the
// presented screen's callbacks run. Callbacks never repeat: a screen that has appeared is not
// told again until it has disappeared. Containers pass them on to the children on screen.
//
// Presenting goes through the root-most container of the screen (as on the phone, the tab bar
// shell presents for a screen inside it); a screen that already presents another refuses a
// second presentation (nothing is shown, the completion does not run).
#pragma once

#include "kit/ui/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kit::ui {

class NavigationController;
class TabBarController;
class TabBarItem;
class Tween;
class Window;

enum class ModalPresentationStyle { FullScreen, OverFullScreen };
enum class ModalTransitionStyle { CoverVertical, CrossDissolve };
enum class StatusBarStyle { Default, LightContent, DarkContent };
enum class StatusBarAnimation { None, Fade, Slide };

// Orientation masks with the platform's bit values.
namespace InterfaceOrientationMask {
constexpr unsigned Portrait = 1u << 1;
constexpr unsigned PortraitUpsideDown = 1u << 2;
constexpr unsigned LandscapeRight = 1u << 3;
constexpr unsigned LandscapeLeft = 1u << 4;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned All = Portrait | PortraitUpsideDown | Landscape;
constexpr unsigned AllButUpsideDown = Portrait | Landscape;
} // namespace InterfaceOrientationMask

// Interface orientations with the platform's values (mask bit = 1 << orientation).
namespace InterfaceOrientation {
constexpr int Unknown = 0;
constexpr int Portrait = 1;
constexpr int PortraitUpsideDown = 2;
constexpr int LandscapeRight = 3;
constexpr int LandscapeLeft = 4;
} // namespace InterfaceOrientation

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // --- view ---
    View* view();      // loads the view on first access
    ViewPtr viewPtr(); // the same, shared
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadViewIfNeeded();
    void setView(ViewPtr view);
    // Makes the view; the default is a plain view the size of the main screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}

    QString title() const { return m_title; }
    virtual void setTitle(const QString& title);
    TabBarItem& tabBarItem();
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBar = hides; }

    // --- containment ---
    ViewController* parentViewController() const { return m_parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
        return m_children;
    }
    // Calls willMoveToParentViewController(this) on the child; the container adds the child's
    // view and then calls didMoveToParentViewController itself.
    void addChildViewController(std::shared_ptr<ViewController> child);
    // Calls didMoveToParentViewController(nullptr) after the removal.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController*) {}
    virtual void didMoveToParentViewController(ViewController*) {}
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;

    // --- modal presentation ---
    void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the screen this one presents, or, when it presents none, this screen itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return m_presented.get(); }
    ViewController* presentingViewController() const { return m_presenting; }
    ModalPresentationStyle modalPresentationStyle() const { return m_presentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_presentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_transitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_transitionStyle = style; }
    static constexpr double kPresentDuration = 0.35;
    // Whether presenting this screen makes it full screen: the value set on the screen, else
    // its class's default (yes; alerts say no and keep their own style).
    bool K_automaticallySetModalPresentationStyle() const;
    void setK_automaticallySetModalPresentationStyle(bool value) {
        m_autoFullScreen = value ? 1 : 0;
    }
    // Called when a full-screen presentation begins (before the presented view takes its size)
    // and when a dismissal has ended: the application turns the window there when the screen
    // now on top does not support its orientation. Set once at start.
    static void setPresentationOrientationHandler(std::function<void()> handler);

    // --- status bar and orientation (answers the window asks) ---
    virtual unsigned supportedInterfaceOrientations() const {
        return InterfaceOrientationMask::Portrait;
    }
    virtual bool shouldAutorotate() const { return true; }
    // The orientation to turn to when this screen is presented full screen and does not support
    // the current one (Unknown: the first it supports).
    virtual int preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::Unknown;
    }
    // The window changed size (it turned): the screen's view takes the new size and what the
    // screen presents follows; containers place their children anew. Overrides call this first.
    virtual void viewWillTransitionToSize(const QSizeF& size);
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarAnimation preferredStatusBarUpdateAnimation() const {
        return StatusBarAnimation::Fade;
    }
    // Whether the home indicator may hide. Nothing draws an indicator here; the answer is kept
    // for the screens that give one, and read again after setNeedsUpdateOfHomeIndicatorAutoHidden.
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    void setNeedsUpdateOfHomeIndicatorAutoHidden() {
        m_homeIndicatorAutoHidden = prefersHomeIndicatorAutoHidden();
        ++m_homeIndicatorUpdates;
    }
    // The answer read at the latest request, and how many requests there were.
    bool homeIndicatorAutoHidden() const { return m_homeIndicatorAutoHidden; }
    int homeIndicatorUpdates() const { return m_homeIndicatorUpdates; }

    // --- appearance forwarding, for containers ---
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return m_appearance; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // Ends at once, in their final places, the transitions still running in this screen and
    // everything it holds or presents (pushes, pops, presentations, dismissals), except those a
    // finger drives. A touch that begins meanwhile then reaches the screen the user sees coming,
    // never a button of the screen going away.
    void landTransitions();

    // --- the window's root screen ---
    static void setRootViewController(Window& window, std::shared_ptr<ViewController> root);
    static std::shared_ptr<ViewController> rootViewController(Window* window = nullptr);

protected:
    // The children whose appearance follows this screen's; the default is every child whose
    // view is inside this screen's view.
    virtual std::vector<ViewController*> childrenForAppearance() const;
    virtual bool automaticallySetsModalPresentationStyleByDefault() const { return true; }
    // A container's own running transition, for landTransitions().
    virtual void landOwnTransition() {}

private:
    void finishPresent(bool animated, std::function<void()> completion);
    void finishDismiss(bool animated, std::function<void()> completion);
    ViewController* presentationHost();

    ViewPtr m_view;
    QString m_title;
    std::unique_ptr<TabBarItem> m_tabBarItem;
    bool m_hidesBottomBar = false;
    ViewController* m_parent = nullptr;
    std::vector<std::shared_ptr<ViewController>> m_children;
    std::shared_ptr<ViewController> m_presented;
    ViewController* m_presenting = nullptr;
    ModalPresentationStyle m_presentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_transitionStyle = ModalTransitionStyle::CoverVertical;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    std::shared_ptr<Tween> m_presentTween;
    int m_autoFullScreen = -1; // -1: the class default
    bool m_homeIndicatorAutoHidden = false;
    int m_homeIndicatorUpdates = 0;
};

} // namespace kit::ui
