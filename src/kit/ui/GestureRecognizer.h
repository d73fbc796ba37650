// GestureRecognizer: the base of the tap, pan, long-press, swipe and edge-pan recognisers, and
// the arbiter that runs them. The arbiter is the window's touch filter (installGestures): on a
// press it collects the enabled recognisers of the hit view and its ancestors (deepest first),
// feeds them every phase before the hit view sees it, and settles which may begin:
//   - a recogniser that requires another to fail waits while that one is still possible;
//   - its delegate's "should begin" may refuse;
//   - once one begins (or recognises), every other possible one fails, unless either delegate
//     allows both at once, or it is a tap recogniser asking for more taps than the one that
//     recognised (a double tap is also two single taps);
//   - when a recogniser with cancelsTouchesInView begins, the hit view's touch is cancelled;
//   - a control under the finger keeps its single tap: its ancestors' single-tap recognisers
//     do not take part;
//   - a recogniser whose view has been destroyed ends without calling its targets.
// Timed parts (the double-tap window, the long press) run on the kit clock.
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/View.h"

#include <QPointF>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace kit::ui {

class GestureRecognizer;
class Window;

// Recognised is the same state as Ended, as on the phone.
enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

// Optional answers of a recogniser's delegate; the defaults are the platform's.
class GestureRecognizerDelegate : public kit::WeaklyReferable {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) {
        return true;
    }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                                GestureRecognizer&) {
        return false;
    }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;
    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run on Began, Changed, Ended (Recognized) and Cancelled.
    void addTarget(Action action);
    // A target and its action, the target held weakly as on the phone: once the target is gone
    // the action no longer runs. For targets owned by a shared_ptr (views, screens) ...
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(GestureRecognizer&)) {
        addTarget([weak = std::weak_ptr<T>(target), action](GestureRecognizer& recognizer) {
            if (auto strong = weak.lock())
                ((*strong).*action)(recognizer);
        });
    }
    // ... and for objects that others refer to weakly (delegates and the like).
    template <class T>
    requires std::is_base_of_v<kit::WeaklyReferable, T>
    void addTarget(T* target, void (T::*action)(GestureRecognizer&)) {
        addTarget([ref = kit::WeakReference<T>(target), action](GestureRecognizer& recognizer) {
            if (T* alive = ref.get())
                (alive->*action)(recognizer);
        });
    }
    GestureState state() const { return m_state; }
    // The view the recogniser is attached to (set when it first receives a touch, or by attach()).
    View* view() const { return m_view.lock().get(); }
    void attach(View& view); // addGestureRecognizer and remember the view

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool cancels) { m_cancelsTouchesInView = cancels; }
    // Held weakly: a delegate that is destroyed is no longer asked.
    GestureRecognizerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }
    // This recogniser begins only after `other` has failed.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // Where the touch is (the last one seen), in `view`'s coordinates (nullptr: window).
    QPointF locationInView(const View* view) const;

    // Touch input from the arbiter; subclasses override and call setState().
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);
    // Back to Possible after a gesture ends or fails; subclasses clear their own state too.
    virtual void reset();

    // Discrete recognisers go straight from Possible to Recognized.
    virtual bool isContinuous() const { return false; }

protected:
    // Asks for a state change. Leaving Possible for Began or Recognized goes through the arbiter,
    // which may hold the change (a recogniser this one requires to fail is still possible), or
    // turn it into Failed (delegate refusal, or another recogniser already began).
    void setState(GestureState state);
    const Touch& lastTouch() const { return m_lastTouch; }

private:
    friend class GestureArbiter;
    void applyState(GestureState state); // sets and runs the actions; used by the arbiter
    // The view it was attached to has been destroyed (not merely never set).
    bool viewIsGone() const;
    // Ends the gesture (Cancelled, or Failed while still possible) without calling anyone.
    void endWithoutActions();
    void sendActions();

    GestureState m_state = GestureState::Possible;
    GestureState m_heldState = GestureState::Possible; // a change waiting for failures
    std::weak_ptr<View> m_view;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    kit::WeakReference<GestureRecognizerDelegate> m_delegate;
    std::vector<std::weak_ptr<GestureRecognizer>> m_requiredToFail;
    std::vector<Action> m_actions;
    Touch m_lastTouch;
};

// Makes the arbiter the touch filter of `window` (idempotent). Views of the kit that carry
// recognisers call it when they move into a window; screens call it through setRootViewController.
void installGestures(Window& window);

} // namespace kit::ui
