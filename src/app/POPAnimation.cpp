// The custom pop transition.
#include "app/POPAnimation.h"

#include "kit/ui/Screen.h"
#include "kit/ui/View.h"

using namespace kit::ui;

void POPAnimation::animateTransition(TransitionContext& context) {
    View& container = context.containerView();
    View* from = context.fromView();
    View* to = context.toView();
    container.insertSubviewBelow(to->sharedFromThis(), from);
    const double width = Screen::mainBounds().width();
    TransitionContext* ctx = &context;
    context.animate(
        transitionDuration(context),
        [from, width](double t) { from->setTransform(View::translation(width * t, 0)); },
        [ctx, from](bool) {
            // A cancelled swipe leaves the screen where it was; a finished one leaves the stack.
            from->setTransform(QTransform());
            ctx->completeTransition(!ctx->transitionWasCancelled());
        });
}
