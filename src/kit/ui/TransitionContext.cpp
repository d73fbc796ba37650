// TransitionContext: see TransitionContext.h.
#include "kit/ui/TransitionContext.h"

#include "kit/ui/PercentDrivenInteractiveTransition.h"
#include "kit/ui/Tween.h"
#include "kit/ui/ViewController.h"

#include <algorithm>

namespace kit::ui {

// Carries one screen transition from the animator's step function to a single completion report.
// Without an interaction, animate() starts an eased tween; with one, it makes a paused tween that
// the interaction moves, so setInteraction() has to come before animate(). The container and both
// screens are held by reference and must outlive the context.
TransitionContext::TransitionContext(View& container, ViewController& from, ViewController& to,
                                     NavigationOperation operation, bool animated)
    : m_container(container), m_from(from), m_to(to), m_operation(operation),
      m_animated(animated) {}

TransitionContext::~TransitionContext() {
    // An unfinished tween is kept alive elsewhere and would go on calling the step; cancelling
    // stops it without calling its completion.
    if (m_tween)
        m_tween->cancel();
}

View* TransitionContext::fromView() const { return m_from.view(); }
View* TransitionContext::toView() const { return m_to.view(); }

QRectF TransitionContext::finalFrameForViewController(const ViewController*) const {
    return m_container.bounds();
}

void TransitionContext::setInteraction(
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction) {
    m_interaction = std::move(interaction);
}

void TransitionContext::animate(double seconds, std::function<void(double)> step,
                                std::function<void(bool)> completion) {
    if (m_interaction) {
        m_tween = Tween::paused(seconds, Tween::Curve::Linear, std::move(step), std::move(completion));
        // Starts from the progress the interaction has already made.
        m_tween->setFraction(m_interaction->percentComplete());
        m_interaction->started();
    } else {
        m_tween = Tween::run(seconds, Tween::Curve::EaseInOut, std::move(step), std::move(completion));
    }
}

void TransitionContext::completeTransition(bool didComplete) {
    if (m_completed)
        return;
    // Set before the handler runs, so a report made from inside it is ignored.
    m_completed = true;
    if (auto handler = std::move(m_onComplete))
        handler(didComplete);
}

void TransitionContext::finishNow() {
    if (m_completed)
        return;
    // Cleared first, so an animator reporting !transitionWasCancelled() reports success.
    m_cancelled = false;
    if (m_tween && !m_tween->isFinished())
        m_tween->complete(); // the animator's completion reports the end
    // Covers a transition with no tween, or an animator that has not reported.
    if (!m_completed)
        completeTransition(true);
}

} // namespace kit::ui
