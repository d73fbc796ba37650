// PercentDrivenInteractiveTransition: drives a transition's progress by hand (a finger's share
// of the screen width), then lets it run on to the end (finish) or back to the start (cancel)
// in the remaining share of its duration on the kit clock.
#pragma once

#include <memory>

namespace kit::ui {

class TransitionContext;

class PercentDrivenInteractiveTransition {
public:
    void updateInteractiveTransition(double percentComplete);
    void finishInteractiveTransition();
    void cancelInteractiveTransition();
    double percentComplete() const { return m_percent; }

    // Called by the context when the animator starts its step.
    void attach(const std::shared_ptr<TransitionContext>& context);
    void started();

private:
    enum class Pending { None, Finish, Cancel };
    std::weak_ptr<TransitionContext> m_context;
    double m_percent = 0;
    Pending m_pending = Pending::None;
};

} // namespace kit::ui
