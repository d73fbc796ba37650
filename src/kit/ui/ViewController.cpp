// ViewController: see ViewController.h.
#include "kit/ui/ViewController.h"

#include "kit/ui/DismissalHook.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/TabBarItem.h"
#include "kit/ui/Tween.h"
#include "kit/ui/Window.h"

#include <QDebug>

#include <map>

namespace kit::ui {

namespace {
// Runs the life of screens: it loads views on demand, links parents and children, sends paired
// appearance calls and presents or dismisses one screen over another. A map owns each window's
// root screen, and the window's hooks look the current root up there. The begin and end calls of
// an appearance transition move a small state machine and pass on to children whose views are in
// the tree. The topmost parent owns a presented screen; a Tween moves that screen's view, its
// completion closes the appearance calls, and landTransitions ends it early.
std::map<Window*, std::shared_ptr<ViewController>>& roots() {
    static std::map<Window*, std::shared_ptr<ViewController>> map;
    return map;
}

// One handler serves the whole program. The function-local static exists from the first call on,
// whichever code makes it.
std::function<void()>& presentationOrientationHandler() {
    static std::function<void()> handler;
    return handler;
}

void updateOrientationForPresentation() {
    if (auto handler = presentationOrientationHandler()) // a copy: it may turn the window
        handler();
}

std::function<void()>& dismissalHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

ViewController::ViewController() = default;

ViewController::~ViewController() {
    // A running tween keeps itself alive and its step holds a raw pointer to the view. cancel()
    // stops it without running the completion, which would call into this dying screen.
    if (m_presentTween)
        m_presentTween->cancel();
    // Children owned elsewhere live on, so their raw parent pointers are cleared.
    for (auto& child : m_children)
        child->m_parent = nullptr;
}

View* ViewController::view() {
    loadViewIfNeeded();
    return m_view.get();
}

ViewPtr ViewController::viewPtr() {
    loadViewIfNeeded();
    return m_view;
}

void ViewController::loadViewIfNeeded() {
    if (m_view)
        return;
    // An override must set the view through setView(); calling view() in there before that would
    // start loading again.
    loadView();
    // Covers an override of loadView() that leaves no view.
    if (!m_view)
        m_view = std::make_shared<View>(Screen::mainBounds());
    // Runs once m_view is set, so it can use view() freely.
    viewDidLoad();
}

// Does not run viewDidLoad(). A view set before the first access counts as loaded, so
// loadViewIfNeeded() will not run it either.
void ViewController::setView(ViewPtr view) { m_view = std::move(view); }

void ViewController::loadView() { m_view = std::make_shared<View>(Screen::mainBounds()); }

void ViewController::setTitle(const QString& title) {
    m_title = title;
    tabBarItem().setTitle(title); // as on the phone, a screen's title names its tab
    // Only the direct parent is told, so a screen nested deeper does not rename the navigation
    // entry. The tab bar below is looked up through all ancestors.
    if (auto* nav = dynamic_cast<NavigationController*>(m_parent))
        nav->childTitleChanged(this);
    if (auto* tab = tabBarController())
        tab->refreshTabBar();
}

TabBarItem& ViewController::tabBarItem() {
    if (!m_tabBarItem)
        m_tabBarItem = std::make_unique<TabBarItem>();
    return *m_tabBarItem;
}

// --- size and orientation ---

void ViewController::viewWillTransitionToSize(const QSizeF& size) {
    // A view that is not loaded yet is left alone and not loaded for this. Child screens are not
    // told by this base version.
    if (m_view) {
        m_view->setFrame(QRectF(m_view->frame().topLeft(), size));
        // Marked explicitly, because setFrame skips layout when the size is unchanged.
        m_view->setNeedsLayout();
    }
    // A presented screen covers the window whatever screen presents it.
    if (m_presented)
        m_presented->viewWillTransitionToSize(size);
}

bool ViewController::K_automaticallySetModalPresentationStyle() const {
    // A negative value means nobody has chosen, so the default decides; otherwise 1 is yes and 0
    // is no.
    return m_autoFullScreen < 0 ? automaticallySetsModalPresentationStyleByDefault()
                                : m_autoFullScreen == 1;
}

void ViewController::setPresentationOrientationHandler(std::function<void()> handler) {
    presentationOrientationHandler() = std::move(handler);
}

void setDismissalHandler(std::function<void()> handler) {
    dismissalHandler() = std::move(handler);
}

// --- containment ---

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child->m_parent == this)
        return;
    // Leaves the old parent first, so a screen is never in two child lists.
    if (child->m_parent)
        child->removeFromParentViewController();
    // Called before the link is made. No didMoveToParentViewController(this) is sent from here,
    // only the call with nullptr on removal.
    child->willMoveToParentViewController(this);
    child->m_parent = this;
    m_children.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    ViewController* parent = m_parent;
    if (!parent)
        return;
    // The parent's list may hold the last reference; this one keeps the screen alive through the
    // callback below.
    auto keep = shared_from_this();
    m_parent = nullptr;
    std::erase_if(parent->m_children, [this](const auto& c) { return c.get() == this; });
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const {
    // Starts at the parent, so a navigation controller does not find itself.
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const {
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* tab = dynamic_cast<TabBarController*>(p))
            return tab;
    return nullptr;
}

// --- appearance ---

std::vector<ViewController*> ViewController::childrenForAppearance() const {
    std::vector<ViewController*> children;
    // Takes only children whose loaded view sits inside this one, so a screen kept off the tree
    // gets no appearance calls. The loaded check comes first, as the next test reads the child's
    // view.
    for (const auto& child : m_children)
        if (child->isViewLoaded() && m_view && child->m_view->isDescendantOf(m_view.get()))
            children.push_back(child.get());
    return children;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeated begin is dropped. Turning round halfway is allowed: from Disappearing the
        // screen goes to Appearing without a viewDidDisappear.
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        loadViewIfNeeded();
        // Set before the callback, so a nested begin in the same direction returns at once.
        m_appearance = Appearance::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        m_appearance = Appearance::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    // The list is built after the callback, so children added in viewWillAppear are included. The
    // parent is told before its children.
    for (ViewController* child : childrenForAppearance())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // Closes whichever direction was begun, with the animated flag stored then. Without an open
    // transition nothing is sent, to the children either.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        return;
    }
    for (ViewController* child : childrenForAppearance())
        child->endAppearanceTransition();
}

void ViewController::landTransitions() {
    auto self = weak_from_this().lock(); // a landing may drop the last other reference
    // Held in a copy, because completing a dismissal resets m_presented while this block still
    // uses the screen.
    if (auto presented = m_presented) {
        if (auto tween = presented->m_presentTween) // coming in or going away
            tween->complete();
        presented->landTransitions();
    }
    landOwnTransition();
    // Works on a copy, as landing a transition may change the list of children.
    for (const auto& child : std::vector(m_children))
        child->landTransitions();
}

// --- root ---

void ViewController::setRootViewController(Window& window, std::shared_ptr<ViewController> root) {
    installGestures(window);
    auto& map = roots();
    // Checks with count first, since operator[] alone would add an empty entry.
    std::shared_ptr<ViewController> old = map.count(&window) ? map[&window] : nullptr;
    if (old == root)
        return;
    if (old) {
        // Whatever the old root presented goes with it.
        if (old->m_presented)
            old->finishDismiss(false, {});
        // The old root starts to disappear while its view is still in the window and finishes
        // after the new view is in place. The local `old` keeps it alive until then.
        old->beginAppearanceTransition(false, false);
    }
    if (root)
        map[&window] = root;
    else
        map.erase(&window);
    window.setRootView(root ? root->viewPtr() : nullptr);
    // Looks the root up at the time of the touch, so the hook owns no screen and follows later
    // root changes. Landing running transitions puts the views in their final places.
    window.setTouchBeganHook([w = &window] {
        if (auto current = rootViewController(w))
            current->landTransitions();
    });
    // A turn of the window resizes the root screen and, through it, every screen inside.
    window.setSizeChangeHandler([w = &window](const QSizeF& size) {
        if (auto current = rootViewController(w))
            current->viewWillTransitionToSize(size);
    });
    if (old)
        old->endAppearanceTransition();
    // The new root begins and ends at once, after the old one has finished, so the two sequences
    // do not mix.
    if (root) {
        root->beginAppearanceTransition(true, false);
        root->endAppearanceTransition();
    }
}

std::shared_ptr<ViewController> ViewController::rootViewController(Window* window) {
    // Null stands for the key window. A window without a root gives a null result.
    if (!window)
        window = Window::keyWindow();
    auto& map = roots();
    auto it = map.find(window);
    return it == map.end() ? nullptr : it->second;
}

// --- presentation ---

ViewController* ViewController::presentationHost() {
    // Climbs to the outermost container so the new screen covers its bars too: from a screen
    // inside a navigation controller inside a tab controller, the tab controller is the host.
    ViewController* host = this;
    while (host->m_parent)
        host = host->m_parent;
    return host;
}

void ViewController::presentViewController(std::shared_ptr<ViewController> controller,
                                           bool animated, std::function<void()> completion) {
    if (!controller)
        return;
    ViewController* host = presentationHost();
    // A host presents one screen at a time; to stack another, present it from the screen on top. A
    // refused presentation does not run its completion.
    if (host->m_presented) {
        qWarning() << "ViewController: already presenting a screen; the presentation is dropped";
        return;
    }
    if (controller->m_presenting || controller->m_parent) {
        qWarning() << "ViewController: the screen to present is already shown elsewhere";
        return;
    }
    // Reads m_view directly, so asking for the window does not load a view.
    Window* window = host->isViewLoaded() ? host->m_view->window() : nullptr;
    if (!window) {
        qWarning() << "ViewController: cannot present from a screen that is not in a window";
        return;
    }
    if (controller->K_automaticallySetModalPresentationStyle())
        controller->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
    // The host owns the presented screen, which points back with a raw pointer. Both links are in
    // place before the orientation handler runs.
    host->m_presented = std::move(controller);
    host->m_presented->m_presenting = host;
    ViewController* b = host->m_presented.get();
    // A full-screen screen that does not support the window's orientation turns it first.
    if (b->m_presentationStyle == ModalPresentationStyle::FullScreen)
        updateOrientationForPresentation();
    // Read after the possible turn, so it is the size the screen will really have.
    const QRectF screen(QPointF(0, 0), QSizeF(window->screenSize()));
    // Built before a turn (its own presentation's included): laid out for the window it shows
    // in, as a turn while it shows would lay it out.
    if (b->isViewLoaded() && b->view()->frame().size() != screen.size())
        b->viewWillTransitionToSize(screen.size());
    // Also undoes the offset that an earlier slide-out left on this view.
    b->view()->setFrame(screen);
    window->addOverlay(b->viewPtr());
    const bool full = b->m_presentationStyle == ModalPresentationStyle::FullScreen;
    // Only a full-screen presentation hides the host, so with another style the host stays
    // Appeared and gets no calls.
    if (full)
        host->beginAppearanceTransition(false, animated);
    b->beginAppearanceTransition(true, animated);
    host->finishPresent(animated, std::move(completion));
}

void ViewController::finishPresent(bool animated, std::function<void()> completion) {
    ViewController* b = m_presented.get();
    auto done = [this, b, completion = std::move(completion)](bool) {
        // Dropped before the callbacks, so a dismissal started from one of them finds no tween to
        // land.
        b->m_presentTween.reset();
        b->endAppearanceTransition();
        if (b->m_presentationStyle == ModalPresentationStyle::FullScreen)
            endAppearanceTransition();
        if (completion)
            completion();
    };
    View* v = b->view();
    // The resting frame, saved before the first step moves the view.
    const QRectF screen = v->frame();
    const bool dissolve = b->m_transitionStyle == ModalTransitionStyle::CrossDissolve;
    // Each step works from the saved frame, so errors do not add up. At a height of 800 the top is
    // at 800 for t = 0, 600 for t = 0.25 and 0 for t = 1.
    auto step = [v, screen, dissolve](double t) {
        if (dissolve)
            v->setAlpha(t);
        else
            v->setFrame(screen.translated(0, screen.height() * (1 - t)));
    };
    // Without animation the final step and the completion both run before this call returns.
    if (!animated) {
        step(1);
        done(true);
        return;
    }
    // Puts the view at its start now; otherwise it could show in its final place until the tween's
    // first step.
    step(0);
    // Needs a duration above zero: with zero, `done` would run inside run() and the finished tween
    // would be stored afterwards.
    b->m_presentTween = Tween::run(kPresentDuration, Tween::Curve::EaseInOut, step, done);
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    // What this screen presents goes first; only without one is the screen itself, or the
    // container around it, dismissed. If no parent up the chain was presented either, nothing
    // happens and the completion is not called.
    if (m_presented) {
        finishDismiss(animated, std::move(completion));
        return;
    }
    // A screen inside a presented container dismisses that container.
    for (ViewController* c = this; c; c = c->m_parent) {
        if (c->m_presenting) {
            c->m_presenting->finishDismiss(animated, std::move(completion));
            return;
        }
    }
}

void ViewController::finishDismiss(bool animated, std::function<void()> completion) {
    std::shared_ptr<ViewController> b = m_presented;
    if (!b)
        return;
    // For a screen coming in, complete() runs the `done` of finishPresent before returning, so its
    // appearance calls are closed before the opposite ones begin.
    if (b->m_presentTween) // still coming in: land it first
        b->m_presentTween->complete();
    if (b->m_presented) // screens it presents go first, at once
        b->finishDismiss(false, {});
    // Read once and captured, so the begin and end calls on the host match even if the style
    // changes meanwhile.
    const bool full = b->m_presentationStyle == ModalPresentationStyle::FullScreen;
    b->beginAppearanceTransition(false, animated);
    if (full)
        beginAppearanceTransition(true, animated);
    // Holds the screen strongly until it is fully closed. The screen holds the tween and the tween
    // holds this lambda, a ring that the reset on the next line breaks.
    auto done = [this, b, full, completion = std::move(completion)](bool) {
        b->m_presentTween.reset();
        if (full)
            endAppearanceTransition();
        b->endAppearanceTransition();
        b->m_view->removeFromSuperview();
        // Restored only after the view has left the tree, so a dissolved screen does not flash
        // back and can be shown again later with either style.
        b->m_view->setAlpha(1);
        b->m_presenting = nullptr;
        if (m_presented == b)
            m_presented.reset();
        // Comes after m_presented is cleared, so the handler and the completion find the host
        // free, and the completion can present another screen.
        if (full)
            updateOrientationForPresentation();
        if (completion)
            completion();
        if (auto handler = dismissalHandler()) // a copy: it may present or dismiss
            handler();
    };
    View* v = b->view();
    const QRectF screen = v->frame();
    const bool dissolve = b->m_transitionStyle == ModalTransitionStyle::CrossDissolve;
    // The reverse of the way in: at a height of 800, t = 0.5 puts the top at 400, and a dissolve
    // has alpha 0.5.
    auto step = [v, screen, dissolve](double t) {
        if (dissolve)
            v->setAlpha(1 - t);
        else
            v->setFrame(screen.translated(0, screen.height() * t));
    };
    // No step is needed here, since `done` takes the view out of the tree.
    if (!animated) {
        done(true);
        return;
    }
    b->m_presentTween = Tween::run(kPresentDuration, Tween::Curve::EaseInOut, step, done);
}

} // namespace kit::ui
