// ScrollView: see ScrollView.h.
#include "kit/ui/ScrollView.h"

#include "kit/ui/PanGestureRecognizer.h"
#include "kit/ui/Tween.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kit::ui {

namespace {
// Scrolls by moving the view's bounds origin, driven by a finger, a deceleration or a programmed
// slide. The pan recognizer feeds handlePan(), which follows the finger and hands the release to
// endDrag(); that picks a resting point, lets the delegate and observers change it, and starts a
// tween towards it. These movements all pass through setOffsetInternal(), which sends the scroll
// notices. Deceleration and programmed slides share m_tween, and stopScrolling() ends either one.
constexpr double kIndicatorThickness = 2.5;
constexpr double kIndicatorInset = 3;
constexpr double kPageFlickVelocity = 300; // points per second that turn a page
} // namespace

ScrollView::ScrollView() { init(); }

ScrollView::ScrollView(const QRectF& frame) : View(frame) { init(); }

ScrollView::~ScrollView() {
    // The tween's callbacks capture this, so it must not run on after the view is gone.
    if (m_tween)
        m_tween->cancel();
    m_pan->setDelegate(nullptr);
}

void ScrollView::init() {
    setClipsToBounds(true);
    m_pan = std::make_shared<PanGestureRecognizer>(
        [this](GestureRecognizer& r) { handlePan(static_cast<PanGestureRecognizer&>(r)); });
    m_pan->setDelegate(this);
    addGestureRecognizer(m_pan);
    // The indicators are ordinary subviews. They ignore touches, so the content under them still
    // gets them, and stay hidden until a drag begins.
    for (ViewPtr* indicator : {&m_verticalIndicator, &m_horizontalIndicator}) {
        *indicator = std::make_shared<View>();
        (*indicator)->setBackgroundColor(QColor(0, 0, 0, 90));
        (*indicator)->setCornerRadius(kIndicatorThickness / 2);
        (*indicator)->setHidden(true);
        (*indicator)->setUserInteractionEnabled(false);
        addSubview(*indicator);
    }
}

void ScrollView::didMoveToWindow() {
    View::didMoveToWindow();
    if (Window* w = window())
        installGestures(*w);
}

void ScrollView::setContentSize(const QSizeF& size) {
    if (m_contentSize == size)
        return;
    m_contentSize = size;
    setNeedsLayout();
}

// Moves the scroll limits but not the offset. A caller that shrinks an inset has to scroll back
// itself, as RefreshHeader::endRefreshing() does.
void ScrollView::setContentInset(const EdgeInsets& inset) {
    m_inset = inset;
    setNeedsLayout();
}

QPointF ScrollView::minimumContentOffset() const { return {-m_inset.left, -m_inset.top}; }

// Content 1000 high with a bottom inset of 34 in a view 812 high ends at 1000 + 34 - 812 = 222.
// Content shorter than the view would give a value below the minimum; taking the larger pins it to
// the start and keeps the range valid for clamp().
QPointF ScrollView::maximumContentOffset() const {
    const QPointF lo = minimumContentOffset();
    return {std::max(lo.x(), m_contentSize.width() + m_inset.right - bounds().width()),
            std::max(lo.y(), m_contentSize.height() + m_inset.bottom - bounds().height())};
}

// The half point of slack keeps a rounding difference from making fitted content scrollable.
bool ScrollView::canScrollHorizontally() const {
    return m_alwaysBounceHorizontal ||
           m_contentSize.width() + m_inset.left + m_inset.right > bounds().width() + 0.5;
}

bool ScrollView::canScrollVertically() const {
    return m_alwaysBounceVertical ||
           m_contentSize.height() + m_inset.top + m_inset.bottom > bounds().height() + 0.5;
}

QPointF ScrollView::clamp(const QPointF& offset) const {
    const QPointF lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(offset.x(), lo.x(), hi.x()), std::clamp(offset.y(), lo.y(), hi.y())};
}

// Takes the offset as given, without clamping, so a drag can pass an edge. An unchanged offset
// sends no notices, which also stops a callback that sets the same offset from looping. The
// contentOffsetChanged() hook runs first, then the delegate, then the observers.
void ScrollView::setOffsetInternal(const QPointF& offset) {
    if (offset == contentOffset())
        return;
    setBoundsOrigin(offset);
    contentOffsetChanged();
    if (delegate())
        delegate()->scrollViewDidScroll(*this);
    notifyObservers([this](ScrollViewDelegate& o) { o.scrollViewDidScroll(*this); });
}

// Held weakly: registering does not keep the observer alive, so something else must own it.
void ScrollView::addScrollObserver(const std::shared_ptr<ScrollViewDelegate>& observer) {
    m_observers.push_back(observer);
}

template <class F> void ScrollView::notifyObservers(F&& f) {
    // A copy: an observer may add another, or go away, while it is told.
    const auto observers = m_observers;
    // The locked pointer keeps an observer alive for the length of its own call.
    for (const auto& weak : observers)
        if (auto o = weak.lock())
            f(*o);
    std::erase_if(m_observers, [](const auto& weak) { return weak.expired(); });
}

void ScrollView::contentOffsetChanged() { setNeedsLayout(); }

// Leaves the content where it is at this moment. A new drag and setContentOffset() call this
// first, so an old tween does not go on writing the offset against them.
void ScrollView::stopScrolling() {
    if (m_tween) {
        m_tween->cancel();
        m_tween.reset();
    }
    m_decelerating = false;
    m_animating = false;
}

// The offset is not clamped here; callers that need the limits clamp first, as
// scrollRectToVisible() does.
void ScrollView::setContentOffset(const QPointF& offset, bool animated) {
    stopScrolling();
    if (!animated) {
        setOffsetInternal(offset);
        return;
    }
    const QPointF from = contentOffset();
    m_animating = true;
    m_tween = Tween::run(
        0.3, Tween::Curve::EaseInOut,
        [this, from, offset](double t) { setOffsetInternal(from + (offset - from) * t); },
        [this](bool) {
            // Cleared before the delegate is told, so a new animated scroll started from that
            // callback keeps its own flag and tween.
            m_animating = false;
            m_tween.reset();
            if (delegate())
                delegate()->scrollViewDidEndScrollingAnimation(*this);
        });
}

// Scrolls by the least amount that shows the rect. With 0 to 800 visible, a rect from 900 to 1000
// gives min(900, 200) = 200. One from 900 to 1900 does not fit, and min(900, 1100) = 900 shows its
// top.
void ScrollView::scrollRectToVisible(const QRectF& rect, bool animated) {
    const QRectF visible = bounds();
    QPointF offset = contentOffset();
    if (rect.left() < visible.left())
        offset.setX(rect.left());
    else if (rect.right() > visible.right())
        offset.setX(std::min(rect.left(), rect.right() - visible.width()));
    if (rect.top() < visible.top())
        offset.setY(rect.top());
    else if (rect.bottom() > visible.bottom())
        offset.setY(std::min(rect.top(), rect.bottom() - visible.height()));
    setContentOffset(clamp(offset), animated);
}

// Only the view's own pan is judged. A drag whose main direction cannot scroll is refused, so a
// vertical list does not take a sideways swipe; an exact diagonal counts as vertical.
bool ScrollView::gestureRecognizerShouldBegin(GestureRecognizer& recognizer) {
    if (&recognizer != m_pan.get())
        return true;
    if (!m_scrollEnabled)
        return false;
    const QPointF t = m_pan->translationInView(this);
    const bool horizontal = std::abs(t.x()) > std::abs(t.y());
    return horizontal ? canScrollHorizontally() : canScrollVertically();
}

void ScrollView::handlePan(PanGestureRecognizer& pan) {
    switch (pan.state()) {
    case GestureState::Began: {
        const bool wasMoving = m_decelerating || m_animating;
        stopScrolling();
        (void)wasMoving;
        m_tracking = true;
        m_dragging = true;
        // Start from here: the hysteresis the finger travelled does not jump the content.
        pan.setTranslation({}, this);
        // Each Changed step works from this fixed start and the total translation, so rounding and
        // the edge resistance do not build up from step to step.
        m_dragStartOffset = contentOffset();
        if (delegate())
            delegate()->scrollViewWillBeginDragging(*this);
        notifyObservers([this](ScrollViewDelegate& o) { o.scrollViewWillBeginDragging(*this); });
        showIndicators(true);
        break;
    }
    case GestureState::Changed: {
        const QPointF t = pan.translationInView(this);
        // The offset runs against the finger: from 100, a finger moving up 30 gives a translation
        // of -30 and an offset of 130.
        QPointF proposed = m_dragStartOffset - t;
        if (!canScrollHorizontally())
            proposed.setX(m_dragStartOffset.x());
        if (!canScrollVertically())
            proposed.setY(m_dragStartOffset.y());
        // With a minimum of 0, a proposed -40 is bounded to 0 and then eased to -20; inside the
        // limits both values agree and nothing changes.
        const QPointF bounded = clamp(proposed);
        if (m_bounces) // past an edge the content follows the finger at half speed
            proposed = bounded + (proposed - bounded) * 0.5;
        else
            proposed = bounded;
        setOffsetInternal(proposed);
        break;
    }
    case GestureState::Ended:
        endDrag(-pan.velocityInView(this));
        break;
    case GestureState::Cancelled:
        // A cancelled drag still takes the normal ending with no speed, so content pulled past an
        // edge returns and the end notices are sent.
        endDrag({});
        break;
    default:
        break;
    }
}

void ScrollView::endDrag(const QPointF& velocityIn) {
    QPointF velocity = velocityIn;
    if (!canScrollHorizontally())
        velocity.setX(0);
    if (!canScrollVertically())
        velocity.setY(0);
    const QPointF current = contentOffset();
    QPointF target;
    if (m_paging && bounds().width() > 0 && bounds().height() > 0) {
        const QSizeF page = bounds().size();
        // A flick counts from the page where the drag started, so it turns one page however far
        // the finger went. With pages of 375 and a start at 375, a forward flick gives 750 and a
        // backward one 0. A slow release at 600 rounds 1.6 to page 2, which is 750.
        auto pageTarget = [](double start, double now, double v, double size) {
            double index = std::round(start / size);
            if (v > kPageFlickVelocity)
                index = std::floor(start / size) + 1;
            else if (v < -kPageFlickVelocity)
                index = std::ceil(start / size) - 1;
            else
                index = std::round(now / size);
            return index * size;
        };
        target = {pageTarget(m_dragStartOffset.x(), current.x(), velocity.x(), page.width()),
                  pageTarget(m_dragStartOffset.y(), current.y(), velocity.y(), page.height())};
    } else {
        // Where an exponential slow-down at the deceleration rate comes to rest.
        const double rate = std::clamp(m_decelerationRate, 0.5, 0.9999);
        // The rate applies per millisecond and the velocity is per second, hence the 1000. At a
        // rate of 0.998 the factor is 0.499, so 1000 points per second travel 499 points. The
        // clamp above keeps the divisor from reaching zero.
        const double travel = rate / (1 - rate) / 1000;
        target = current + velocity * travel;
    }
    // Clamped before the callbacks and not after, so a target they set is used as it stands.
    // RefreshHeader raises the inset first, which puts its target within the new limits.
    target = clamp(target);
    if (delegate())
        delegate()->scrollViewWillEndDragging(*this, velocity / 1000, &target);
    // Observers come after the delegate and see its target, so the last one to write it decides.
    notifyObservers([&](ScrollViewDelegate& o) {
        o.scrollViewWillEndDragging(*this, velocity / 1000, &target);
    });
    const bool willDecelerate = std::abs(target.x() - current.x()) > 0.5 ||
                                std::abs(target.y() - current.y()) > 0.5;
    // Cleared only after the callbacks that may change the target, but before the notices that the
    // drag has ended.
    m_tracking = false;
    m_dragging = false;
    if (delegate())
        delegate()->scrollViewDidEndDragging(*this, willDecelerate);
    notifyObservers([this, willDecelerate](ScrollViewDelegate& o) {
        o.scrollViewDidEndDragging(*this, willDecelerate);
    });
    // Within half a point there is nothing worth animating: the offset is set directly and no
    // deceleration notices follow.
    if (!willDecelerate) {
        setOffsetInternal(target);
        showIndicators(false);
        return;
    }
    m_decelerating = true;
    if (delegate())
        delegate()->scrollViewWillBeginDecelerating(*this);
    const double distance = std::hypot(target.x() - current.x(), target.y() - current.y());
    const double speed = std::hypot(velocity.x(), velocity.y());
    // An ease-out cubic starts at three times its mean speed: match the finger's speed.
    double seconds = speed > 1 ? 3 * distance / speed : 0.3;
    // 499 points at 1000 points per second take about 1.5 seconds. If an edge cuts the distance to
    // 100, that becomes 0.3. The limits stop a tiny correction from snapping and a slow release
    // from crawling.
    seconds = m_paging ? 0.3 : std::clamp(seconds, 0.2, 2.5);
    m_tween = Tween::run(
        seconds, Tween::Curve::EaseOut,
        [this, current, target](double t) { setOffsetInternal(current + (target - current) * t); },
        [this](bool) {
            m_tween.reset();
            m_decelerating = false;
            showIndicators(false);
            if (delegate())
                delegate()->scrollViewDidEndDecelerating(*this);
        });
}

// While the content decelerates the scroll view claims the touch itself, so a finger that stops
// the list does not also press a button passing under it.
View* ScrollView::hitTest(const QPointF& point) {
    View* hit = View::hitTest(point);
    return hit && m_decelerating ? this : hit;
}

// The result is kept in m_touchStopped for the rest of this touch, since its later events must be
// swallowed as well.
bool ScrollView::stopDecelerationOnTouch() {
    m_touchStopped = m_decelerating;
    if (!m_touchStopped)
        return false;
    stopScrolling();
    showIndicators(false);
    return true;
}

void ScrollView::touchesBegan(const Touch& touch) {
    if (!stopDecelerationOnTouch())
        View::touchesBegan(touch);
}

void ScrollView::touchesMoved(const Touch& touch) {
    if (!m_touchStopped)
        View::touchesMoved(touch);
}

void ScrollView::touchesEnded(const Touch& touch) {
    // exchange() swallows this last event and clears the flag in one step, so the next touch is
    // handled normally.
    if (!std::exchange(m_touchStopped, false))
        View::touchesEnded(touch);
}

void ScrollView::touchesCancelled(const Touch& touch) {
    if (!std::exchange(m_touchStopped, false))
        View::touchesCancelled(touch);
}

// The layout request is needed because layoutSubviews() positions only the visible indicators, so
// one just shown may have an old frame.
void ScrollView::showIndicators(bool show) {
    m_verticalIndicator->setHidden(!(show && m_showsVertical && canScrollVertically()));
    m_horizontalIndicator->setHidden(!(show && m_showsHorizontal && canScrollHorizontally()));
    setNeedsLayout();
}

// The bounds origin moves with the content, so the indicators must be placed again from the
// current bounds after each scroll to look fixed. contentOffsetChanged() asks for that layout.
void ScrollView::layoutSubviews() {
    View::layoutSubviews();
    const QRectF b = bounds();
    const QSizeF content(std::max(1.0, m_contentSize.width() + m_inset.left + m_inset.right),
                         std::max(1.0, m_contentSize.height() + m_inset.top + m_inset.bottom));
    if (!m_verticalIndicator->isHidden()) {
        const double track = b.height() - 2 * kIndicatorInset;
        // In a view 812 high the track is 806; content of 1624 gives a length of 806 * 812 / 1624
        // = 403. Without insets, an offset of 406 is half of the 812 range, so the bar starts
        // 201.5 down the track.
        const double length = std::clamp(track * b.height() / content.height(), 36.0, track);
        const double range = std::max(1.0, content.height() - b.height());
        // The clamp holds the bar at the end of its track while the content is pulled past an
        // edge.
        const double progress = std::clamp((b.top() + m_inset.top) / range, 0.0, 1.0);
        m_verticalIndicator->setFrame(QRectF(b.right() - kIndicatorInset - kIndicatorThickness,
                                             b.top() + kIndicatorInset + (track - length) * progress,
                                             kIndicatorThickness, length));
    }
    if (!m_horizontalIndicator->isHidden()) {
        const double track = b.width() - 2 * kIndicatorInset;
        const double length = std::clamp(track * b.width() / content.width(), 36.0, track);
        const double range = std::max(1.0, content.width() - b.width());
        const double progress = std::clamp((b.left() + m_inset.left) / range, 0.0, 1.0);
        m_horizontalIndicator->setFrame(QRectF(
            b.left() + kIndicatorInset + (track - length) * progress,
            b.bottom() - kIndicatorInset - kIndicatorThickness, length, kIndicatorThickness));
    }
    // Indicators stay above whatever content was added since.
    bringSubviewToFront(m_horizontalIndicator.get());
    bringSubviewToFront(m_verticalIndicator.get());
}

} // namespace kit::ui
