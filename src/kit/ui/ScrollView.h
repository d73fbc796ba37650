// ScrollView: a view whose bounds origin is the content offset. A pan recogniser drags the
// content (rubber-banding past the edges when it bounces), a release decelerates it on the kit
// clock (or settles on a page when paging), and scroll indicators show while it moves. The pan
// refuses a drag along an axis the view cannot scroll, so a horizontal drag on a vertical list
// goes to whatever lies behind it; when the pan begins it cancels the touch of the view under
// the finger (a cell or a button inside stops tracking).
#pragma once

#include "kit/core/WeakReference.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/View.h"

#include <memory>
#include <vector>

namespace kit::ui {

class PanGestureRecognizer;
class ScrollView;
class Tween;

// Optional reports of a scroll view; the defaults do nothing.
class ScrollViewDelegate : public kit::WeaklyReferable {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    // Velocity in points per millisecond, as on the phone; the target may be changed.
    virtual void scrollViewWillEndDragging(ScrollView&, const QPointF& /*velocity*/,
                                           QPointF* /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
};

class ScrollView : public View, private GestureRecognizerDelegate {
public:
    ScrollView();
    explicit ScrollView(const QRectF& frame);
    ~ScrollView() override;

    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF& size);
    QPointF contentOffset() const { return bounds().topLeft(); }
    void setContentOffset(const QPointF& offset, bool animated = false);
    EdgeInsets contentInset() const { return m_inset; }
    void setContentInset(const EdgeInsets& inset);

    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool isPagingEnabled() const { return m_paging; }
    void setPagingEnabled(bool paging) { m_paging = paging; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool b) { m_alwaysBounceVertical = b; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool b) { m_alwaysBounceHorizontal = b; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVertical = shows; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontal = shows; }
    // Share of velocity kept per millisecond: 0.998 normal, 0.99 fast.
    double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    // An animated setContentOffset is under way.
    bool isAnimatingOffset() const { return m_animating; }

    // Held weakly: a delegate that is destroyed is no longer called.
    ScrollViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ScrollViewDelegate* delegate) { m_delegate = delegate; }
    // Further listeners (pull-to-refresh headers, load-more footers) that hear of scrolling and
    // dragging after the delegate; held weakly, so one that goes away simply stops hearing.
    void addScrollObserver(const std::shared_ptr<ScrollViewDelegate>& observer);
    PanGestureRecognizer& panGestureRecognizer() { return *m_pan; }
    std::shared_ptr<PanGestureRecognizer> panGestureRecognizerPtr() const { return m_pan; }

    // Scrolls the least distance that shows `rect` (content coordinates).
    void scrollRectToVisible(const QRectF& rect, bool animated);
    QPointF minimumContentOffset() const;
    QPointF maximumContentOffset() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    // Stops a deceleration or scrolling animation where it is.
    void stopScrolling();

    void layoutSubviews() override;
    // While the content decelerates the scroll view itself takes a touch, as on the phone: the
    // touch stops it and reaches nothing inside.
    View* hitTest(const QPointF& point) override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    void didMoveToWindow() override;
    // For a touch that begins on the scroll view: stops a deceleration and then answers true,
    // and that touch then selects or presses nothing.
    bool stopDecelerationOnTouch();
    // After every change of the content offset (the table and collection tile here).
    virtual void contentOffsetChanged();

private:
    void init();
    void handlePan(PanGestureRecognizer& pan);
    void endDrag(const QPointF& velocity);
    void setOffsetInternal(const QPointF& offset);
    QPointF clamp(const QPointF& offset) const;
    void showIndicators(bool show);
    bool gestureRecognizerShouldBegin(GestureRecognizer& recognizer) override;

    QSizeF m_contentSize;
    EdgeInsets m_inset;
    bool m_scrollEnabled = true;
    bool m_paging = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_showsVertical = true;
    bool m_showsHorizontal = true;
    double m_decelerationRate = 0.998;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_touchStopped = false; // the touch under way stopped a deceleration
    bool m_animating = false;
    kit::WeakReference<ScrollViewDelegate> m_delegate;
    std::vector<std::weak_ptr<ScrollViewDelegate>> m_observers;
    template <class F> void notifyObservers(F&& f);
    std::shared_ptr<PanGestureRecognizer> m_pan;
    std::shared_ptr<Tween> m_tween;
    QPointF m_dragStartOffset;
    ViewPtr m_verticalIndicator;
    ViewPtr m_horizontalIndicator;
};

} // namespace kit::ui
