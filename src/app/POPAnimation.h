// POPAnimation: the custom pop of the base screen's swipe-back. The leaving screen slides off to
// the right over 0.3 s while the screen below stays in place.
#pragma once

#include "kit/ui/TransitionContext.h"

class POPAnimation : public kit::ui::ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(kit::ui::TransitionContext&) override { return 0.3; }
    void animateTransition(kit::ui::TransitionContext& context) override;
};
