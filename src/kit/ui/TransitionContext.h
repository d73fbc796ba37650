// TransitionContext and ViewControllerAnimatedTransitioning: how a screen transition is animated.
// The navigation controller makes a context (container view, source and destination screens) and
// hands it to an animator, which places the views and calls animate() with a step function that
// sets the views for a progress from 0 to 1; when the step finishes, the animator reports
// completeTransition(!transitionWasCancelled()). When the transition is interactive, a
// PercentDrivenInteractiveTransition holds the progress instead of the clock, and may run it on
// to the end or back to the start.
#pragma once

#include "kit/ui/View.h"

#include <functional>
#include <memory>

namespace kit::ui {

class PercentDrivenInteractiveTransition;
class Tween;
class ViewController;

enum class NavigationOperation { None, Push, Pop };

class TransitionContext {
public:
    TransitionContext(View& container, ViewController& from, ViewController& to,
                      NavigationOperation operation, bool animated);
    ~TransitionContext();

    View& containerView() const { return m_container; }
    ViewController* fromViewController() const { return &m_from; }
    ViewController* toViewController() const { return &m_to; }
    View* fromView() const;
    View* toView() const;
    QRectF finalFrameForViewController(const ViewController*) const;
    NavigationOperation operation() const { return m_operation; }
    bool isAnimated() const { return m_animated; }
    bool isInteractive() const { return m_interaction != nullptr; }

    // Runs `step` from 0 to 1 over `seconds` (eased), or under the interaction controller's hand
    // (linear) when interactive. `completion` gets true when the step reached 1, false when a
    // cancelled interaction brought it back to 0.
    void animate(double seconds, std::function<void(double)> step,
                 std::function<void(bool)> completion);
    // Reported by the animator once its views are in their final places.
    void completeTransition(bool didComplete);
    bool transitionWasCancelled() const { return m_cancelled; }
    bool isCompleted() const { return m_completed; }
    // Ends the transition at once, as completed (a new push or pop arrived meanwhile).
    void finishNow();

    // Set up by the navigation controller.
    void setInteraction(std::shared_ptr<PercentDrivenInteractiveTransition> interaction);
    void setCompletionHandler(std::function<void(bool)> handler) { m_onComplete = std::move(handler); }

private:
    friend class PercentDrivenInteractiveTransition;
    View& m_container;
    ViewController& m_from;
    ViewController& m_to;
    NavigationOperation m_operation;
    bool m_animated;
    bool m_cancelled = false;
    bool m_completed = false;
    std::shared_ptr<PercentDrivenInteractiveTransition> m_interaction;
    std::shared_ptr<Tween> m_tween;
    std::function<void(bool)> m_onComplete;
};

// An animator of screen transitions (push, pop).
class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(TransitionContext& context) = 0;
    virtual void animateTransition(TransitionContext& context) = 0;
    virtual void animationEnded(bool /*transitionCompleted*/) {}
};

} // namespace kit::ui
