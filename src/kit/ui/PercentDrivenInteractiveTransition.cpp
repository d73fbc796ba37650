// PercentDrivenInteractiveTransition: see PercentDrivenInteractiveTransition.h.
#include "kit/ui/PercentDrivenInteractiveTransition.h"

#include "kit/ui/TransitionContext.h"
#include "kit/ui/Tween.h"

#include <algorithm>

namespace kit::ui {

// Steers the tween of a transition context that it holds only weakly, so it never keeps the
// transition alive. A finish or cancel that comes before the tween exists is parked in m_pending,
// and started() replays it once the tween is there.
void PercentDrivenInteractiveTransition::attach(const std::shared_ptr<TransitionContext>& context) {
    m_context = context;
}

void PercentDrivenInteractiveTransition::started() {
    auto context = m_context.lock();
    if (!context || !context->m_tween)
        return;
    // The tween is known to exist here, so these calls act at once instead of parking the request
    // again.
    if (m_pending == Pending::Finish)
        finishInteractiveTransition();
    else if (m_pending == Pending::Cancel)
        cancelInteractiveTransition();
    m_pending = Pending::None;
}

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete) {
    m_percent = std::clamp(percentComplete, 0.0, 1.0);
    if (auto context = m_context.lock(); context && context->m_tween)
        context->m_tween->setFraction(m_percent);
}

void PercentDrivenInteractiveTransition::finishInteractiveTransition() {
    auto context = m_context.lock();
    if (!context || !context->m_tween) {
        // There is one slot, so the latest request before the start wins.
        m_pending = Pending::Finish;
        return;
    }
    context->m_cancelled = false;
    context->m_tween->continueForward();
}

void PercentDrivenInteractiveTransition::cancelInteractiveTransition() {
    auto context = m_context.lock();
    if (!context || !context->m_tween) {
        m_pending = Pending::Cancel;
        return;
    }
    // Set before the tween runs back, so whatever that run triggers already sees the outcome.
    context->m_cancelled = true;
    context->m_tween->continueBackward();
}

} // namespace kit::ui
