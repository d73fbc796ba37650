// GestureRecognizer and the arbiter that runs recognisers from the window's touch filter.
#include "kit/ui/GestureRecognizer.h"

#include "kit/ui/Control.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

#include <algorithm>

namespace kit::ui {

namespace {
bool tracking(GestureState s) {
    return s == GestureState::Possible || s == GestureState::Began || s == GestureState::Changed;
}
bool finalState(GestureState s) {
    return s == GestureState::Ended || s == GestureState::Cancelled || s == GestureState::Failed;
}
bool inProgress(GestureState s) { return s == GestureState::Began || s == GestureState::Changed; }
} // namespace

// One arbiter for the process: there is one finger (the mouse).
class GestureArbiter {
public:
    static GestureArbiter& shared() {
        static GestureArbiter arbiter;
        return arbiter;
    }

    bool filter(const Touch& touch) {
        if (touch.phase == TouchPhase::Began)
            collect(touch);
        const auto snapshot = m_active;
        for (const auto& r : snapshot) {
            if (r->viewIsGone()) {
                r->endWithoutActions();
                continue;
            }
            if (!tracking(r->m_state) || r->m_heldState != GestureState::Possible)
                continue;
            r->m_lastTouch = touch;
            switch (touch.phase) {
            case TouchPhase::Began:
                r->touchesBegan(touch);
                break;
            case TouchPhase::Moved:
                r->touchesMoved(touch);
                break;
            case TouchPhase::Ended:
                r->touchesEnded(touch);
                break;
            case TouchPhase::Cancelled:
                r->touchesCancelled(touch);
                break;
            }
        }
        const bool consumed = m_consumed;
        if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled) {
            m_touchDown = false;
            cleanUp();
        }
        return consumed;
    }

    // A recogniser asks to leave Possible for Began or Recognized.
    void request(GestureRecognizer& r, GestureState state) {
        if (waitsForFailure(r)) {
            r.m_heldState = state;
            return;
        }
        begin(r, state);
        settle();
    }

    // A recogniser failed or ended on its own: let the ones waiting for it go on.
    void changed() {
        settle();
        if (!m_touchDown)
            cleanUp();
    }

    bool isActive(const GestureRecognizer& r) const {
        return std::any_of(m_active.begin(), m_active.end(),
                           [&](const auto& a) { return a.get() == &r; });
    }

private:
    void collect(const Touch& touch) {
        m_touchDown = true;
        m_consumed = false;
        std::vector<std::shared_ptr<GestureRecognizer>> chain;
        // As on the phone, a control handles its own single tap: the single-tap recognisers of
        // the views around it do not see the touch (the control's own recognisers still do).
        const Control* control = nullptr;
        for (View* v = touch.view.lock().get(); v; v = v->superview()) {
            for (const auto& r : v->gestureRecognizers()) {
                if (!r->m_enabled)
                    continue;
                if (control && isSingleTap(*r))
                    continue;
                r->m_view = v->weak_from_this();
                chain.push_back(r);
            }
            if (!control)
                control = dynamic_cast<const Control*>(v);
        }
        // A recogniser left waiting by the last touch (the first tap of a double tap) fails when
        // the next touch lands elsewhere.
        for (const auto& r : std::vector(m_active)) {
            if (std::find(chain.begin(), chain.end(), r) == chain.end() &&
                r->m_state == GestureState::Possible && r->m_heldState == GestureState::Possible)
                r->applyState(GestureState::Failed);
        }
        settle();
        cleanUp();
        std::vector<std::shared_ptr<GestureRecognizer>> next;
        for (const auto& r : chain) {
            if (isActive(*r)) {
                next.push_back(r);
                continue;
            }
            if (r->delegate() && !r->delegate()->gestureRecognizerShouldReceiveTouch(*r, touch))
                continue;
            next.push_back(r);
        }
        // Keep recognisers that still wait for others (a held single tap) even off the chain.
        for (const auto& r : m_active)
            if (std::find(next.begin(), next.end(), r) == next.end())
                next.push_back(r);
        m_active = std::move(next);
    }

    static bool isSingleTap(const GestureRecognizer& r) {
        const auto* tap = dynamic_cast<const TapGestureRecognizer*>(&r);
        return tap && tap->numberOfTapsRequired() == 1;
    }

    // A tap recogniser is not stopped by one that asks for fewer taps: the first tap of a double
    // tap is also a single tap, and the double tap goes on waiting for its second tap. Only a
    // single tap made to wait for the double tap to fail is held back
    // (requireGestureRecognizerToFail).
    static bool needsMoreTaps(const GestureRecognizer& candidate, const GestureRecognizer& winner) {
        const auto* more = dynamic_cast<const TapGestureRecognizer*>(&candidate);
        const auto* fewer = dynamic_cast<const TapGestureRecognizer*>(&winner);
        return more && fewer && more->numberOfTapsRequired() > fewer->numberOfTapsRequired();
    }

    bool waitsForFailure(const GestureRecognizer& r) const {
        for (const auto& weak : r.m_requiredToFail) {
            auto other = weak.lock();
            if (other && isActive(*other) && other->m_state == GestureState::Possible)
                return true;
        }
        return false;
    }

    bool requiredSucceeded(const GestureRecognizer& r) const {
        for (const auto& weak : r.m_requiredToFail) {
            auto other = weak.lock();
            if (other && isActive(*other) &&
                (inProgress(other->m_state) || other->m_state == GestureState::Ended))
                return true;
        }
        return false;
    }

    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b) {
        return (a.delegate() &&
                a.delegate()->gestureRecognizerShouldRecognizeSimultaneously(a, b)) ||
               (b.delegate() && b.delegate()->gestureRecognizerShouldRecognizeSimultaneously(b, a));
    }

    void begin(GestureRecognizer& r, GestureState state) {
        r.m_heldState = GestureState::Possible;
        auto keep = r.shared_from_this();
        if (r.delegate() && !r.delegate()->gestureRecognizerShouldBegin(r)) {
            r.applyState(GestureState::Failed);
            return;
        }
        for (const auto& o : m_active) {
            if (o.get() != &r && inProgress(o->m_state) && !simultaneous(r, *o)) {
                r.applyState(GestureState::Failed);
                return;
            }
        }
        // Others that could still begin lose, before this one's actions run.
        for (const auto& o : std::vector(m_active)) {
            if (o.get() != &r && o->m_state == GestureState::Possible && !simultaneous(r, *o) &&
                !needsMoreTaps(*o, r)) {
                o->m_heldState = GestureState::Possible;
                o->applyState(GestureState::Failed);
            }
        }
        if (r.m_cancelsTouchesInView && m_touchDown)
            m_consumed = true;
        r.applyState(state);
    }

    void settle() {
        for (bool progress = true; progress;) {
            progress = false;
            for (const auto& r : std::vector(m_active)) {
                if (r->m_heldState == GestureState::Possible ||
                    r->m_state != GestureState::Possible || waitsForFailure(*r))
                    continue;
                progress = true;
                if (requiredSucceeded(*r)) {
                    r->m_heldState = GestureState::Possible;
                    r->applyState(GestureState::Failed);
                } else {
                    begin(*r, r->m_heldState);
                }
            }
        }
    }

    void cleanUp() {
        auto it = std::remove_if(m_active.begin(), m_active.end(), [](const auto& r) {
            if (!finalState(r->m_state))
                return false;
            r->reset();
            return true;
        });
        m_active.erase(it, m_active.end());
    }

    std::vector<std::shared_ptr<GestureRecognizer>> m_active; // deepest first
    bool m_touchDown = false;
    bool m_consumed = false;
};

GestureRecognizer::GestureRecognizer(Action action) {
    if (action)
        m_actions.push_back(std::move(action));
}

GestureRecognizer::~GestureRecognizer() = default;

void GestureRecognizer::addTarget(Action action) { m_actions.push_back(std::move(action)); }

void GestureRecognizer::attach(View& view) {
    m_view = view.weak_from_this();
    view.addGestureRecognizer(shared_from_this());
}

void GestureRecognizer::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (!enabled && GestureArbiter::shared().isActive(*this)) {
        if (inProgress(m_state))
            applyState(GestureState::Cancelled);
        else if (m_state == GestureState::Possible)
            applyState(GestureState::Failed);
        GestureArbiter::shared().changed();
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other) {
    m_requiredToFail.push_back(other);
}

QPointF GestureRecognizer::locationInView(const View* view) const {
    return view ? m_lastTouch.locationIn(view) : m_lastTouch.windowLocation;
}

void GestureRecognizer::touchesBegan(const Touch&) {}
void GestureRecognizer::touchesMoved(const Touch&) {}
void GestureRecognizer::touchesEnded(const Touch&) {}
void GestureRecognizer::touchesCancelled(const Touch&) { setState(GestureState::Failed); }

void GestureRecognizer::reset() {
    m_state = GestureState::Possible;
    m_heldState = GestureState::Possible;
}

void GestureRecognizer::setState(GestureState state) {
    auto& arbiter = GestureArbiter::shared();
    if (m_state == GestureState::Possible &&
        (state == GestureState::Began || state == GestureState::Recognized)) {
        if (!arbiter.isActive(*this))
            return; // not part of a touch: nothing to recognise
        arbiter.request(*this, state);
        return;
    }
    if (finalState(m_state) || (m_state == state && state != GestureState::Changed))
        return;
    if (state == GestureState::Failed)
        m_heldState = GestureState::Possible;
    applyState(state);
    if (finalState(state))
        arbiter.changed();
}

bool GestureRecognizer::viewIsGone() const {
    // Expired, yet not empty: the recogniser had a view, and it was destroyed.
    const std::weak_ptr<View> none;
    return m_view.expired() && (m_view.owner_before(none) || none.owner_before(m_view));
}

void GestureRecognizer::endWithoutActions() {
    m_heldState = GestureState::Possible;
    if (tracking(m_state))
        m_state = inProgress(m_state) ? GestureState::Cancelled : GestureState::Failed;
}

void GestureRecognizer::applyState(GestureState state) {
    if (viewIsGone()) {
        // Its targets may have gone with the view: nobody is called.
        endWithoutActions();
        return;
    }
    m_state = state;
    if (state != GestureState::Failed && state != GestureState::Possible)
        sendActions();
}

void GestureRecognizer::sendActions() {
    auto keep = shared_from_this();
    const auto actions = m_actions;
    for (const auto& action : actions)
        action(*this);
}

void installGestures(Window& window) {
    window.setTouchFilter([](const Touch& touch) { return GestureArbiter::shared().filter(touch); });
}

} // namespace kit::ui
