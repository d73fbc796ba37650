// NavigationController: a stack of screens with push and pop (animated or not), a simple system
// bar (title and back button) that screens usually hide, the edge swipe that pops interactively,
// and a delegate that may supply custom push and pop animators and an interaction controller for
// them. A pushed screen that hides the bottom bar hides the tab bar while it is in the stack.
// A push or pop that arrives during a transition first ends the running one.
#pragma once

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/TransitionContext.h"
#include "kit/ui/ViewController.h"

#include <memory>
#include <vector>

namespace kit::ui {

class Button;
class Label;
class NavigationController;
class PercentDrivenInteractiveTransition;
class ScreenEdgePanGestureRecognizer;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void willShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    virtual void didShowViewController(NavigationController&, ViewController&, bool /*animated*/) {}
    // nullptr: the platform's own slide.
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning>
    animationControllerForOperation(NavigationController&, NavigationOperation, ViewController&,
                                    ViewController&) {
        return nullptr;
    }
    // nullptr: the transition runs on the clock.
    virtual std::shared_ptr<PercentDrivenInteractiveTransition>
    interactionControllerForAnimationController(NavigationController&,
                                                ViewControllerAnimatedTransitioning&) {
        return nullptr;
    }
};

class NavigationController : public ViewController, private GestureRecognizerDelegate {
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = nullptr);
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* controller,
                                                                     bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers,
                            bool animated = false);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }
    ViewController* topViewController() const;
    // The top screen, or what it (or this controller) presents.
    ViewController* visibleViewController() const;

    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    View& navigationBar();
    static double navigationBarHeight(); // status band + 44

    // The edge swipe that pops; screens may become its delegate.
    GestureRecognizer& interactivePopGestureRecognizer();
    std::shared_ptr<GestureRecognizer> interactivePopGestureRecognizerPtr();

    // Not owned; clear it before the delegate goes away.
    NavigationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }
    bool isTransitioning() const { return m_transition != nullptr; }
    static constexpr double kTransitionDuration = 0.35;

    void loadView() override;
    void viewWillTransitionToSize(const QSizeF& size) override;
    // A child's title changed: the bar shows the top screen's.
    void childTitleChanged(ViewController* child);

protected:
    std::vector<ViewController*> childrenForAppearance() const override;
    void landOwnTransition() override;

private:
    void transition(NavigationOperation op, std::shared_ptr<ViewController> from,
                    std::shared_ptr<ViewController> to,
                    std::vector<std::shared_ptr<ViewController>> removed,
                    std::vector<std::shared_ptr<ViewController>> previous, bool animated);
    void finishRunningTransition();
    void showWithoutTransition();
    void updateBar();
    void updateTabBar();
    void handleEdgePan(GestureRecognizer& recognizer);
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    std::vector<std::shared_ptr<ViewController>> m_stack;
    NavigationControllerDelegate* m_delegate = nullptr;
    ViewPtr m_container;
    ViewPtr m_bar;
    std::shared_ptr<Label> m_barTitle;
    std::shared_ptr<Button> m_backButton;
    bool m_barHidden = false;
    std::shared_ptr<ScreenEdgePanGestureRecognizer> m_popGesture;
    std::shared_ptr<PercentDrivenInteractiveTransition> m_edgeInteraction;
    std::shared_ptr<TransitionContext> m_transition;
    std::shared_ptr<ViewControllerAnimatedTransitioning> m_animator;
};

} // namespace kit::ui
