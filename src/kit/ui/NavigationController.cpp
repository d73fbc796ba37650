// NavigationController: see NavigationController.h.
#include "kit/ui/NavigationController.h"

#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/Label.h"
#include "kit/ui/PercentDrivenInteractiveTransition.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScreenEdgePanGestureRecognizer.h"
#include "kit/ui/TabBarController.h"

#include <algorithm>

namespace kit::ui {

namespace {

// The platform's slide: a pushed screen comes in from the right over the old one, which moves a
// third of the way left; a pop runs the other way.
class SlideAnimator : public ViewControllerAnimatedTransitioning {
public:
    double transitionDuration(TransitionContext&) override {
        return NavigationController::kTransitionDuration;
    }
    void animateTransition(TransitionContext& context) override {
        View& container = context.containerView();
        View* from = context.fromView();
        View* to = context.toView();
        const double w = container.bounds().width();
        const bool push = context.operation() == NavigationOperation::Push;
        // On a pop the coming view goes below the leaving one, which has to stay on top while it
        // slides away.
        if (push)
            container.addSubview(to->sharedFromThis());
        else
            container.insertSubviewBelow(to->sharedFromThis(), from);
        // t runs from 0 to 1. With w = 300, a push at t = 0.5 has the new view at 150 and the old
        // one at -50; at t = 1 they stand at 0 and -100. A pop at t = 0.5 has the leaving view at
        // 150 and the one below at -50.
        auto step = [from, to, w, push](double t) {
            if (push) {
                to->setTransform(View::translation(w * (1 - t), 0));
                from->setTransform(View::translation(-w / 3 * t, 0));
            } else {
                from->setTransform(View::translation(w * t, 0));
                to->setTransform(View::translation(-w / 3 * (1 - t), 0));
            }
        };
        // Sets the start position before the animation's first step, so the coming view isn't seen
        // at its resting place first.
        step(0);
        TransitionContext* ctx = &context;
        // Both transforms are cleared whether the slide finished or was cancelled, because either
        // view may be shown again later and would otherwise stay shifted. The context pointer is
        // raw: the controller's m_transition holds the context until its completion handler has
        // run.
        context.animate(transitionDuration(context), step, [ctx, from, to](bool) {
            from->setTransform(QTransform());
            to->setTransform(QTransform());
            ctx->completeTransition(!ctx->transitionWasCancelled());
        });
    }
};

} // namespace

NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
    if (root) {
        addChildViewController(root);
        m_stack.push_back(root);
        root->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController() {
    // The recognizer is shared through interactivePopGestureRecognizerPtr() and may outlive this
    // controller, which is its delegate from loadView() on.
    if (m_popGesture)
        m_popGesture->setDelegate(nullptr);
}

void NavigationController::loadView() {
    auto view = std::make_shared<View>(Screen::mainBounds());
    view->setBackgroundColor(Qt::white);
    m_container = std::make_shared<View>(view->bounds());
    view->addSubview(m_container);

    const double barHeight = navigationBarHeight();
    m_bar = std::make_shared<View>(QRectF(0, 0, view->bounds().width(), barHeight));
    m_bar->setBackgroundColor(QColor(0xf8, 0xf8, 0xf8));
    m_bar->setShadowOffset(QPointF(0, 0.5));
    m_bar->setShadowColor(QColor(0, 0, 0));
    m_bar->setShadowOpacity(0.3);
    m_bar->setShadowRadius(0);
    // The same 88 points are left free on both sides, so the title stays centred in the bar
    // whatever the back button takes: a width of 320 leaves 144 for the title. Title and button
    // fill the lowest 44 points, under the status band.
    m_barTitle = std::make_shared<Label>(
        QRectF(88, barHeight - 44, view->bounds().width() - 176, 44));
    m_barTitle->setFont(Fonts::systemWithWeight(17, QFont::DemiBold));
    m_barTitle->setTextAlignment(Qt::AlignHCenter);
    m_bar->addSubview(m_barTitle);
    m_backButton = std::make_shared<Button>(QRectF(0, barHeight - 44, 60, 44));
    m_backButton->setTitle(QStringLiteral("‹"));
    m_backButton->setFont(Fonts::system(34));
    m_backButton->setTitleColor(QColor(0x00, 0x7a, 0xff));
    m_backButton->addTarget(ControlEvent::TouchUpInside,
                            [this](Control&) { popViewControllerAnimated(true); });
    m_bar->addSubview(m_backButton);
    // Applies a setNavigationBarHidden() call that came before the bar existed.
    m_bar->setHidden(m_barHidden);
    view->addSubview(m_bar);

    m_popGesture = std::make_shared<ScreenEdgePanGestureRecognizer>(
        [this](GestureRecognizer& r) { handleEdgePan(r); });
    m_popGesture->setDelegate(this);
    view->addGestureRecognizer(m_popGesture);
    setView(view);
    // Comes last because it returns at once without m_container, and updates the bar's title and
    // back button.
    showWithoutTransition();
}

void NavigationController::viewWillTransitionToSize(const QSizeF& size) {
    finishRunningTransition(); // a screen half way in would keep the old size
    ViewController::viewWillTransitionToSize(size);
    // Before loadView() there is nothing to lay out here; the view takes its size from the screen
    // when it loads.
    if (m_container) {
        const double barHeight = navigationBarHeight();
        m_container->setFrame(QRectF(QPointF(0, 0), size));
        m_bar->setFrame(QRectF(0, 0, size.width(), barHeight));
        m_barTitle->setFrame(QRectF(88, barHeight - 44, size.width() - 176, 44));
        m_backButton->setFrame(QRectF(0, barHeight - 44, 60, 44));
    }
    // Screens below the top take the size too: they show it again on a pop.
    for (const auto& child : m_stack)
        child->viewWillTransitionToSize(size);
}

double NavigationController::navigationBarHeight() { return Screen::statusBarHeight() + 44; }

View& NavigationController::navigationBar() {
    // The bar is created in loadView(), so asking for it loads the view. The two accessors for the
    // pop gesture do the same.
    loadViewIfNeeded();
    return *m_bar;
}

GestureRecognizer& NavigationController::interactivePopGestureRecognizer() {
    loadViewIfNeeded();
    return *m_popGesture;
}

std::shared_ptr<GestureRecognizer> NavigationController::interactivePopGestureRecognizerPtr() {
    loadViewIfNeeded();
    return m_popGesture;
}

ViewController* NavigationController::topViewController() const {
    return m_stack.empty() ? nullptr : m_stack.back().get();
}

ViewController* NavigationController::visibleViewController() const {
    // What this controller presents itself goes before what its top screen presents.
    if (presentedViewController())
        return presentedViewController();
    ViewController* top = topViewController();
    return top && top->presentedViewController() ? top->presentedViewController() : top;
}

std::vector<ViewController*> NavigationController::childrenForAppearance() const {
    if (m_transition) // the transition passes appearance on itself
        return {};
    ViewController* top = topViewController();
    return top ? std::vector<ViewController*>{top} : std::vector<ViewController*>{};
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    m_barHidden = hidden;
    if (m_bar)
        m_bar->setHidden(hidden);
}

void NavigationController::childTitleChanged(ViewController*) { updateBar(); }

void NavigationController::updateBar() {
    if (!m_bar)
        return;
    ViewController* top = topViewController();
    m_barTitle->setText(top ? top->title() : QString());
    m_backButton->setHidden(m_stack.size() < 2);
}

void NavigationController::updateTabBar() {
    TabBarController* tab = tabBarController();
    if (!tab)
        return;
    bool hide = false;
    // Starts at 1, so the root's own flag doesn't count. A flag anywhere above it does: with root,
    // A and B on the stack and the flag set on A, the tab bar stays hidden under B and comes back
    // on the pop to the root.
    for (std::size_t i = 1; i < m_stack.size(); ++i)
        hide = hide || m_stack[i]->hidesBottomBarWhenPushed();
    tab->setTabBarHidden(hide);
}

// Shows the top screen's view at once, for a controller that is not on screen.
void NavigationController::showWithoutTransition() {
    if (!m_container)
        return;
    // Loops over a copy, since each removal changes the container's own list of subviews.
    for (const auto& sub : std::vector(m_container->subviews()))
        sub->removeFromSuperview();
    if (ViewController* top = topViewController()) {
        View* v = top->view();
        // A transform left from an earlier transition would show the view out of place.
        v->setTransform(QTransform());
        v->setFrame(m_container->bounds());
        m_container->addSubview(top->viewPtr());
    }
    updateBar();
    updateTabBar();
}

void NavigationController::finishRunningTransition() {
    // Held for the call: the transition's completion drops the controller's own reference.
    if (auto running = m_transition)
        running->finishNow();
}

void NavigationController::landOwnTransition() {
    // A finger drives an interactive pop, or lets it settle back: only the finger ends it.
    if (auto running = m_transition; running && !running->isInteractive())
        running->finishNow();
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller,
                                              bool animated) {
    // A null controller, or one already on the stack, is ignored: the lookups by pointer in this
    // class rely on a screen being there once.
    if (!controller || std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end())
        return;
    // Must come before the stack is copied. Ending a transition runs its completion, and a
    // cancelled one puts its own saved stack back, which would undo a change already made here.
    finishRunningTransition();
    auto previous = m_stack;
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    addChildViewController(controller);
    m_stack.push_back(controller);
    // With no old screen there is nothing to move away, so the first screen is placed directly.
    // Its appearance calls are made by hand here if this controller is already on screen;
    // otherwise they come when it appears.
    if (!from) {
        controller->didMoveToParentViewController(this);
        showWithoutTransition();
        if (appearance() == Appearance::Appeared) {
            controller->beginAppearanceTransition(true, false);
            controller->endAppearanceTransition();
        }
        return;
    }
    transition(NavigationOperation::Push, from, controller, {}, previous, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    finishRunningTransition();
    if (m_stack.size() < 2)
        return nullptr;
    auto previous = m_stack;
    auto from = m_stack.back();
    // The stack shrinks at once, while the screen stays a child until the transition completes. A
    // cancelled pop restores the stack from previous.
    m_stack.pop_back();
    from->willMoveToParentViewController(nullptr);
    transition(NavigationOperation::Pop, from, m_stack.back(), {from}, previous, animated);
    return from;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToViewController(ViewController* controller, bool animated) {
    finishRunningTransition();
    auto it = std::find_if(m_stack.begin(), m_stack.end(),
                           [controller](const auto& c) { return c.get() == controller; });
    // Nothing to do when the target isn't on the stack or is already its top.
    if (it == m_stack.end() || it + 1 == m_stack.end())
        return {};
    auto previous = m_stack;
    // From A, B, C, D back to B, this takes C and D. The former top D slides away over B, and C
    // leaves without being shown.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, m_stack.end());
    m_stack.erase(it + 1, m_stack.end());
    for (auto& r : removed)
        r->willMoveToParentViewController(nullptr);
    transition(NavigationOperation::Pop, removed.back(), m_stack.back(), removed, previous, animated);
    return removed;
}

std::vector<std::shared_ptr<ViewController>>
NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (m_stack.empty())
        return {};
    return popToViewController(m_stack.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> list,
                                              bool animated) {
    finishRunningTransition();
    auto previous = m_stack;
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Sorts the screens into those that go, those that come and, by omission, those that stay.
    // From A, B, C to A, D: B and C go, D comes, and A gets no parent calls.
    for (auto& old : m_stack)
        if (std::find(list.begin(), list.end(), old) == list.end())
            removed.push_back(old);
    std::vector<std::shared_ptr<ViewController>> added;
    for (auto& c : list)
        if (std::find(m_stack.begin(), m_stack.end(), c) == m_stack.end())
            added.push_back(c);
    for (auto& r : removed)
        r->willMoveToParentViewController(nullptr);
    for (auto& a : added)
        addChildViewController(a);
    m_stack = std::move(list);
    std::shared_ptr<ViewController> to = m_stack.empty() ? nullptr : m_stack.back();
    // No transition when the top stays the same, or when the old or the new stack is empty. From
    // A, B, C to just C, the first two leave quietly and C stays in view.
    if (!from || !to || from == to) {
        for (auto& r : removed) {
            // Here the old top is among the removed only when the new list is empty. It alone was
            // on screen, so it alone gets the disappearance calls.
            if (r == from && appearance() == Appearance::Appeared) {
                r->beginAppearanceTransition(false, false);
                r->endAppearanceTransition();
            }
            r->removeFromParentViewController();
        }
        for (auto& a : added)
            a->didMoveToParentViewController(this);
        showWithoutTransition();
        if (to && to != from && appearance() == Appearance::Appeared) {
            to->beginAppearanceTransition(true, false);
            to->endAppearanceTransition();
        }
        return;
    }
    // The direction follows the new top: one that was already on the old stack is returned to with
    // a pop, a new one is pushed.
    const bool wasInStack = std::find(previous.begin(), previous.end(), to) != previous.end();
    // The new top is left out because it is told when its push completes, or at once if this
    // controller is off screen.
    for (auto& a : added)
        if (a != to)
            a->didMoveToParentViewController(this);
    transition(wasInStack ? NavigationOperation::Pop : NavigationOperation::Push, from, to, removed,
               previous, animated);
}

void NavigationController::transition(NavigationOperation op, std::shared_ptr<ViewController> from,
                                      std::shared_ptr<ViewController> to,
                                      std::vector<std::shared_ptr<ViewController>> removed,
                                      std::vector<std::shared_ptr<ViewController>> previous,
                                      bool animated) {
    if (!isViewLoaded() || appearance() != Appearance::Appeared) {
        // Off screen: no animation and no appearance calls; they come when this one appears.
        for (auto& r : removed)
            r->removeFromParentViewController();
        // A screen returned to by a pop is already a child and was told when it was first added.
        if (op == NavigationOperation::Push)
            to->didMoveToParentViewController(this);
        showWithoutTransition();
        return;
    }
    std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
    bool custom = false;
    // The delegate is asked first, and the built-in slide fills in when it gives nothing. Without
    // animation the animator stays null, which leads to the direct swap at the end.
    if (animated && m_delegate) {
        animator = m_delegate->animationControllerForOperation(*this, op, *from, *to);
        custom = animator != nullptr;
    }
    if (!animator && animated)
        animator = std::make_shared<SlideAnimator>();
    std::shared_ptr<PercentDrivenInteractiveTransition> interaction;
    // A custom animator can be driven only by the delegate's own interaction. The built-in pop
    // uses m_edgeInteraction, which is set just while a finger drives the swipe, so a pop from the
    // back button runs on the clock.
    if (animator && custom)
        interaction = m_delegate->interactionControllerForAnimationController(*this, *animator);
    else if (animator && op == NavigationOperation::Pop)
        interaction = m_edgeInteraction;

    to->loadViewIfNeeded(); // the coming screen loads before anyone is told
    if (m_delegate)
        m_delegate->willShowViewController(*this, *to, animated);
    from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
    View* toView = to->view();
    // The frame is set before the animator runs, so the slide's offsets start from the final
    // resting place.
    toView->setFrame(m_container->bounds());
    updateBar();
    updateTabBar();

    auto context = std::make_shared<TransitionContext>(*m_container, *from, *to, op, animated);
    context->setInteraction(interaction);
    if (interaction)
        interaction->attach(context);
    // Set before the animation starts: from here on isTransitioning() is true,
    // childrenForAppearance() returns nothing, and a further push or pop finds a transition to
    // finish.
    m_transition = context;
    m_animator = animator;
    // The handler holds its own references to the screens, so those already off the stack live
    // until the transition has ended either way. It has to be in place before anything can
    // complete the context.
    context->setCompletionHandler([this, op, from, to, removed, previous,
                                   animated](bool completed) {
        // Both members are emptied first, so a push or pop made from didShowViewController() finds
        // no running transition. The locals keep the animator and the context alive until this
        // handler returns.
        auto finished = std::move(m_animator);
        auto keep = std::move(m_transition);
        if (completed) {
            from->view()->removeFromSuperview();
            for (auto& r : removed)
                r->removeFromParentViewController();
            from->endAppearanceTransition();
            to->endAppearanceTransition();
            if (op == NavigationOperation::Push)
                to->didMoveToParentViewController(this);
            if (m_delegate)
                m_delegate->didShowViewController(*this, *to, animated);
        } else {
            to->view()->removeFromSuperview();
            // An animator may have taken the old view out of the container, so a cancelled
            // transition puts it back if needed.
            if (from->view()->superview() != m_container.get())
                m_container->addSubview(from->viewPtr());
            // Undoes the early change to the stack. If a pop took A, B to A, a cancel makes it A,
            // B again, and the bar and tab bar are updated from that below.
            m_stack = previous;
            // A cancelled push takes back the child added for it; after a cancelled pop the lower
            // screen simply remains a child.
            if (op == NavigationOperation::Push)
                to->removeFromParentViewController();
            // The screen that was coming goes away again and the old one comes back.
            to->beginAppearanceTransition(false, animated);
            to->endAppearanceTransition();
            from->beginAppearanceTransition(true, animated);
            from->endAppearanceTransition();
            updateBar();
            updateTabBar();
        }
        if (finished)
            finished->animationEnded(completed);
    });
    // An unanimated change still goes through the context, so the same completion handler does the
    // clean-up and the notifications.
    if (!animator) {
        m_container->addSubview(to->viewPtr());
        context->completeTransition(true);
        return;
    }
    animator->animateTransition(*context);
}

bool NavigationController::gestureRecognizerShouldBegin(GestureRecognizer&) {
    // Keeps the swipe from starting on the root screen, where there is nothing to pop, or during
    // another transition.
    return m_stack.size() > 1 && !m_transition;
}

void NavigationController::handleEdgePan(GestureRecognizer& recognizer) {
    auto& pan = static_cast<ScreenEdgePanGestureRecognizer&>(recognizer);
    // At least 1, so a view without width doesn't lead to a division by zero.
    const double width = std::max(1.0, view()->bounds().width());
    switch (pan.state()) {
    case GestureState::Began:
        // Checked again because another object may have become the gesture's delegate, and then
        // gestureRecognizerShouldBegin() here isn't asked.
        if (m_stack.size() < 2 || m_transition)
            return;
        // Has to exist before the pop, since transition() reads it while the pop is being set up.
        m_edgeInteraction = std::make_shared<PercentDrivenInteractiveTransition>();
        popViewControllerAnimated(true);
        if (!m_transition || !m_transition->isInteractive())
            m_edgeInteraction.reset(); // a custom animator took the pop without interaction
        break;
    case GestureState::Changed:
        // A drag of 100 in a view 400 wide gives a progress of 0.25.
        if (m_edgeInteraction)
            m_edgeInteraction->updateInteractiveTransition(pan.translationInView(view()).x() / width);
        break;
    case GestureState::Ended:
    case GestureState::Cancelled:
        // Moving the pointer out empties the member, so the next pop isn't taken for a
        // finger-driven one. If no interaction started, the lift does nothing.
        if (auto interaction = std::move(m_edgeInteraction)) {
            const double progress = pan.translationInView(view()).x() / width;
            // In a view 400 wide, a lift at 210 (0.525) finishes the pop; a lift at 100 finishes
            // it only with a rightward velocity above 500. A cancelled gesture goes back however
            // far it came.
            const bool finish = pan.state() == GestureState::Ended &&
                                (progress > 0.5 || pan.velocityInView(view()).x() > 500);
            if (finish)
                interaction->finishInteractiveTransition();
            else
                interaction->cancelInteractiveTransition();
        }
        break;
    default:
        break;
    }
}

} // namespace kit::ui
