// View: tree, geometry, layout, coordinate conversion, hit testing and the responder chain.
#include "kit/ui/View.h"

#include "kit/ui/Animator.h"
#include "kit/ui/Constraint.h"
#include "kit/ui/ViewPresentation.h"
#include "kit/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace kit::ui {

// Stores a view's geometry as a centre, a bounds rectangle and a transform, and derives the frame,
// coordinate conversion and hit testing from them. Setters of animated values tell the Animator
// before they change anything, then ask for a repaint; a new size also marks layout as pending.
// Tree edits go through insertSubview and detachChild, which keep the child list and the raw back
// pointer in step and send the notifications. Conversions go through window space by multiplying
// the transforms up the superview chain, and touches left unhandled climb that same chain.
QPointF Touch::locationIn(const View* v) const {
    return v ? v->convertPointFrom(windowLocation, nullptr) : windowLocation;
}

QPointF Touch::previousLocationIn(const View* v) const {
    return v ? v->convertPointFrom(previousWindowLocation, nullptr) : previousWindowLocation;
}

View::View() = default;

View::View(const QRectF& frame) {
    setFrame(frame);
}

// Children held by someone else outlive this view, so their raw back pointers are cleared here.
// They get no notification.
View::~View() {
    for (auto& child : m_subviews)
        child->m_superview = nullptr;
}

// --- geometry ---

QRectF View::frame() const {
    // Centred on the origin because the transform turns and scales about the centre. The bounds
    // origin plays no part, so scrolling leaves the frame alone. Bounds of 100x40 with centre (60,
    // 30) give the frame (10, 10, 100, 40).
    const QRectF local(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(),
                       m_bounds.height());
    if (m_transform.isIdentity())
        return local.translated(m_center);
    // mapRect returns the bounding box: 100x40 turned by a quarter becomes 40x100 about the same
    // centre.
    return m_transform.mapRect(local).translated(m_center);
}

void View::setFrame(const QRectF& frame) {
    // A negative width or height is turned round first: (10, 0, -10, 5) becomes (0, 0, 10, 5).
    const QRectF f = frame.normalized();
    // Reported before the assignments, while the view still holds its old values.
    if (Animator::isRecording()) {
        Animator::willChange(*this, AnimatedProperty::Center);
        Animator::willChange(*this, AnimatedProperty::BoundsSize);
    }
    const bool resized = f.size() != m_bounds.size();
    m_center = f.center();
    // The size goes to the untransformed bounds and the bounds origin stays. With a scale set,
    // frame() therefore gives a different size from the one passed here.
    m_bounds.setSize(f.size());
    // A plain move needs no layout, because subviews are placed in this view's bounds coordinates.
    if (resized)
        setNeedsLayout();
    setNeedsDisplay();
}

void View::setBounds(const QRectF& bounds) {
    if (Animator::isRecording()) {
        Animator::willChange(*this, AnimatedProperty::BoundsSize);
        Animator::willChange(*this, AnimatedProperty::BoundsOrigin);
    }
    const bool resized = bounds.size() != m_bounds.size();
    // The centre stays put, so the view grows on both sides: going from 100 to 120 wide moves the
    // left edge of an untransformed view 10 points left.
    m_bounds = bounds;
    if (resized)
        setNeedsLayout();
    setNeedsDisplay();
}

void View::setBoundsOrigin(const QPointF& origin) {
    if (Animator::isRecording())
        Animator::willChange(*this, AnimatedProperty::BoundsOrigin);
    // moveTopLeft keeps the size, so this scrolls the content without resizing the view or marking
    // layout.
    m_bounds.moveTopLeft(origin);
    setNeedsDisplay();
}

void View::setCenter(const QPointF& center) {
    if (Animator::isRecording())
        Animator::willChange(*this, AnimatedProperty::Center);
    m_center = center;
    setNeedsDisplay();
}

void View::setTransform(const QTransform& transform) {
    if (Animator::isRecording())
        Animator::willChange(*this, AnimatedProperty::Transform);
    m_transform = transform;
    setNeedsDisplay();
}

QTransform View::translation(double dx, double dy) {
    return QTransform::fromTranslate(dx, dy);
}
QTransform View::scaling(double sx, double sy) {
    return QTransform::fromScale(sx, sy);
}
QTransform View::rotation(double radians) {
    QTransform t;
    t.rotateRadians(radians);
    return t;
}

QTransform View::toSuperviewTransform() const {
    // bounds point p -> centre + T(p - boundsCentre)
    const QPointF bc = m_bounds.center();
    // Qt applies the left factor first, so the order is: boundsCentre to the origin, transform,
    // then move to the centre. With bounds (0, 50, 100, 40) and centre (60, 30), the point (0, 50)
    // goes to (-50, -20) and then to (10, 10), the frame's corner.
    QTransform t = QTransform::fromTranslate(-bc.x(), -bc.y());
    t *= m_transform;
    t *= QTransform::fromTranslate(m_center.x(), m_center.y());
    return t;
}

QRectF View::presentationBounds() const {
    if (!m_presentation)
        return m_bounds;
    // Origin and size are separate optionals: one that is not being animated falls back to its
    // model value while the other runs.
    return QRectF(m_presentation->origin.value_or(m_bounds.topLeft()),
                  m_presentation->size.value_or(m_bounds.size()));
}
QPointF View::presentationCenter() const {
    return m_presentation ? m_presentation->center.value_or(m_center) : m_center;
}
QTransform View::presentationTransform() const {
    return m_presentation ? m_presentation->transform.value_or(m_transform) : m_transform;
}
double View::presentationAlpha() const {
    return m_presentation ? m_presentation->alpha.value_or(m_alpha) : m_alpha;
}
QColor View::presentationBackgroundColor() const {
    return m_presentation ? m_presentation->background.value_or(m_backgroundColor)
                          : m_backgroundColor;
}
QColor View::presentationBorderColor() const {
    return m_presentation ? m_presentation->border.value_or(m_borderColor) : m_borderColor;
}
QTransform View::presentationToSuperviewTransform() const {
    if (!m_presentation)
        return toSuperviewTransform();
    // The same formula as toSuperviewTransform, with the on-screen values in place of the model
    // ones.
    const QPointF bc = presentationBounds().center();
    const QPointF c = presentationCenter();
    QTransform t = QTransform::fromTranslate(-bc.x(), -bc.y());
    t *= presentationTransform();
    t *= QTransform::fromTranslate(c.x(), c.y());
    return t;
}

// --- tree ---

void View::detachChild(View* child) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(),
                           [child](const ViewPtr& v) { return v.get() == child; });
    if (it == m_subviews.end())
        return;
    // Called while the child is still in the list and still points to this view.
    willRemoveSubview(child);
    ViewPtr keep = *it; // alive until the notifications are over
    m_subviews.erase(it);
    // Cleared before the notifications, so the handlers already see no superview and no window.
    // notifyWindowChanged follows even when the tree was in no window.
    keep->m_superview = nullptr;
    keep->didMoveToSuperview();
    keep->notifyWindowChanged();
    setNeedsDisplay();
}

void View::insertSubview(ViewPtr view, std::size_t index) {
    if (!view || view.get() == this)
        return;
    // A move within the same parent is a plain reorder: no tree notifications are sent. The view
    // leaves the list first, so `index` counts the list without it.
    const bool sameParent = view->m_superview == this;
    if (sameParent)
        m_subviews.erase(std::find(m_subviews.begin(), m_subviews.end(), view));
    else if (view->m_superview)
        view->m_superview->detachChild(view.get());
    // Read after any detach, so a view taken from another parent starts from no window here and is
    // notified again only if its new tree has one.
    Window* before = view->window();
    // An index past the end appends.
    index = std::min(index, m_subviews.size());
    m_subviews.insert(m_subviews.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->m_superview = this;
    if (!sameParent) {
        didAddSubview(view.get());
        view->didMoveToSuperview();
        if (view->window() != before)
            view->notifyWindowChanged();
    }
    view->setNeedsLayout();
    setNeedsDisplay();
}

void View::addSubview(ViewPtr view) {
    // insertSubview counts without the view itself: re-adding the first of three children gives 2,
    // the end of the remaining two.
    std::size_t end = m_subviews.size();
    if (view && view->m_superview == this)
        --end;
    insertSubview(std::move(view), end);
}

void View::insertSubviewAbove(ViewPtr view, const View* sibling) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(),
                           [sibling](const ViewPtr& v) { return v.get() == sibling; });
    // An unknown sibling puts the view on top.
    if (it == m_subviews.end())
        return addSubview(std::move(view));
    // In [A, B, C], moving A above B starts at 2 and drops to 1, since A leaves the list before it
    // goes back in. The result is [B, A, C].
    std::size_t index = static_cast<std::size_t>(it - m_subviews.begin()) + 1;
    if (view->m_superview == this) {
        auto self = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (self < it)
            --index;
    }
    insertSubview(std::move(view), index);
}

void View::insertSubviewBelow(ViewPtr view, const View* sibling) {
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(),
                           [sibling](const ViewPtr& v) { return v.get() == sibling; });
    // An unknown sibling puts the view at the bottom.
    if (it == m_subviews.end())
        return insertSubview(std::move(view), 0);
    // In [A, B, C], moving A below C starts at 2 and drops to 1, which gives [B, A, C].
    std::size_t index = static_cast<std::size_t>(it - m_subviews.begin());
    if (view->m_superview == this) {
        auto self = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (self < it)
            --index;
    }
    insertSubview(std::move(view), index);
}

void View::bringSubviewToFront(const View* view) {
    // Passing `v` by value makes a second owner before the list changes, and the return leaves the
    // loop before the changed list could be walked further.
    for (auto& v : m_subviews)
        if (v.get() == view)
            return addSubview(v);
}

void View::sendSubviewToBack(const View* view) {
    for (auto& v : m_subviews)
        if (v.get() == view)
            return insertSubview(v, 0);
}

void View::removeFromSuperview() {
    if (m_superview)
        m_superview->detachChild(this);
}

bool View::isDescendantOf(const View* ancestor) const {
    for (const View* v = this; v; v = v->m_superview)
        if (v == ancestor)
            return true;
    return false;
}

View* View::viewWithTag(int tag) {
    if (m_tag == tag)
        return this;
    for (auto& v : m_subviews)
        if (View* found = v->viewWithTag(tag))
            return found;
    return nullptr;
}

Window* View::window() const {
    // Only the top view knows its window, so the answer costs a climb and needs no update when
    // subtrees move.
    const View* v = this;
    while (v->m_superview)
        v = v->m_superview;
    return v->m_windowHost;
}

void View::setWindowHost(Window* window) {
    // Set before the notification, so handlers that ask for window() get the new one.
    m_windowHost = window;
    notifyWindowChanged();
}

void View::notifyWindowChanged() {
    didMoveToWindow();
    // Copy: a handler may change the tree.
    const auto children = m_subviews;
    // A child removed by an earlier handler is still in the copy, so it hears of the change here
    // as well as from detachChild.
    for (auto& c : children)
        c->notifyWindowChanged();
}

void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}
void View::didMoveToSuperview() {}
void View::didMoveToWindow() {}

// --- look ---

void View::setHidden(bool hidden) {
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    setNeedsDisplay();
}

void View::setAlpha(double alpha) {
    if (Animator::isRecording())
        Animator::willChange(*this, AnimatedProperty::Alpha);
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    setNeedsDisplay();
}

void View::setBackgroundColor(const QColor& color) {
    if (Animator::isRecording())
        Animator::willChange(*this, AnimatedProperty::BackgroundColor);
    m_backgroundColor = color;
    setNeedsDisplay();
}

void View::setCornerRadius(double radius) {
    // Negative values become 0. No upper limit is applied, so the radius may exceed half the
    // view's size.
    m_cornerRadius = std::max(0.0, radius);
    setNeedsDisplay();
}

void View::setClipsToBounds(bool clips) {
    m_clipsToBounds = clips;
    setNeedsDisplay();
}

void View::setBorderWidth(double width) {
    m_borderWidth = std::max(0.0, width);
    setNeedsDisplay();
}

void View::setBorderColor(const QColor& color) {
    if (Animator::isRecording())
        Animator::willChange(*this, AnimatedProperty::BorderColor);
    m_borderColor = color;
    setNeedsDisplay();
}

void View::setShadow(const Shadow& shadow) {
    m_shadow = shadow;
    setNeedsDisplay();
}
void View::setShadowOffset(const QPointF& offset) {
    m_shadow.offset = offset;
    setNeedsDisplay();
}
void View::setShadowColor(const QColor& color) {
    m_shadow.color = color;
    setNeedsDisplay();
}
void View::setShadowOpacity(double opacity) {
    m_shadow.opacity = std::clamp(opacity, 0.0, 1.0);
    setNeedsDisplay();
}
void View::setShadowRadius(double radius) {
    m_shadow.radius = std::max(0.0, radius);
    setNeedsDisplay();
}

// --- drawing ---

void View::draw(QPainter&, const QRectF&) {}

void View::setNeedsDisplay() {
    // Outside a window there is nothing to repaint; insertSubview asks again once the view joins a
    // tree.
    if (Window* w = window())
        w->scheduleRepaint();
}

// --- layout ---

void View::layoutSubviews() {
    // Constraints are stored on the child but applied by its superview. Children without them keep
    // the frames they have.
    for (auto& v : m_subviews)
        if (v->m_constraints && !v->m_constraints->empty())
            applyConstraints(*v);
}

void View::setNeedsLayout() {
    m_needsLayout = true;
    setNeedsDisplay();
}

void View::layoutIfNeeded() {
    // A superview's pending layout may move this view: settle it first.
    if (m_superview && m_superview->m_needsLayout) {
        // The superview clears its own flag, lays out and then calls this view again from its loop
        // below, hence the return. Only the direct superview is checked, so a clean one ends the
        // climb.
        m_superview->layoutIfNeeded();
        return;
    }
    if (m_needsLayout) {
        // Cleared before the call, so a setNeedsLayout() made during layout stays pending, and a
        // child that calls layoutIfNeeded() does not come back into this layout.
        m_needsLayout = false;
        layoutSubviews();
    }
    const auto children = m_subviews; // layout may change the tree
    // Goes down even when this view was clean, because setNeedsLayout marks a single view.
    // Children that layout moved elsewhere are passed over.
    for (auto& c : children)
        if (c->m_superview == this)
            c->layoutIfNeeded();
}

QSizeF View::sizeThatFits(const QSizeF&) const {
    return m_bounds.size();
}

void View::sizeToFit() {
    // A million points each way acts as no limit, so the view answers its natural size. The
    // top-left corner of the frame is kept.
    const QSizeF s = sizeThatFits(QSizeF(1e6, 1e6));
    const QRectF f = frame();
    setFrame(QRectF(f.topLeft(), s));
}

std::vector<Constraint>& View::constraints() {
    // Created on first use. Edits through the returned reference do not mark layout, unlike
    // setConstraints.
    if (!m_constraints)
        m_constraints = std::make_unique<std::vector<Constraint>>();
    return *m_constraints;
}

void View::setConstraints(std::vector<Constraint> constraints) {
    m_constraints = std::make_unique<std::vector<Constraint>>(std::move(constraints));
    // It is the superview's layoutSubviews that applies these, so the superview is marked and not
    // this view.
    if (m_superview)
        m_superview->setNeedsLayout();
}

// --- coordinates ---

namespace {
QTransform toWindow(const View* v) {
    // Starts as the identity and adds one level per step, innermost first. A view at (10, 10) in a
    // top view at (100, 50), both unscrolled and untransformed, maps (0, 0) to (110, 60).
    QTransform t;
    for (; v; v = v->superview())
        t *= v->toSuperviewTransform();
    return t;
}
} // namespace

QPointF View::convertPointTo(const QPointF& point, const View* to) const {
    const QPointF w = toWindow(this).map(point);
    // Both views must share a top view for the window point to mean the same to each.
    return to ? toWindow(to).inverted().map(w) : w;
}

QPointF View::convertPointFrom(const QPointF& point, const View* from) const {
    const QPointF w = from ? toWindow(from).map(point) : point;
    // A view scaled to zero has no inverse; Qt then returns the identity and the window point
    // comes back unchanged.
    return toWindow(this).inverted().map(w);
}

QRectF View::convertRectTo(const QRectF& rect, const View* to) const {
    // The steps are combined into one matrix and the rectangle is mapped once. Mapping it twice
    // would take a bounding box of a bounding box and grow it under rotation.
    QTransform t = toWindow(this);
    if (to)
        t *= toWindow(to).inverted();
    return t.mapRect(rect);
}

QRectF View::convertRectFrom(const QRectF& rect, const View* from) const {
    QTransform t = from ? toWindow(from) : QTransform();
    t *= toWindow(this).inverted();
    return t.mapRect(rect);
}

// --- hit testing ---

View* View::hitTest(const QPointF& point) {
    // Tests the model alpha, so a view fading in from 0 to 1 takes touches from the start. A point
    // outside this view is not offered to subviews that overhang it.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(point))
        return nullptr;
    // Later subviews lie on top, so the search runs from the back of the list.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* child = it->get();
        bool invertible = true;
        // A child scaled to zero has no way back from a point to its bounds, so it is skipped.
        const QPointF p = child->toSuperviewTransform().inverted(&invertible).map(point);
        if (!invertible)
            continue;
        if (View* hit = child->hitTest(p))
            return hit;
    }
    return this;
}

bool View::pointInside(const QPointF& point) const {
    // With half-open edges, two views that meet at x = 100 do not both claim that point.
    return point.x() >= m_bounds.left() && point.x() < m_bounds.right() &&
           point.y() >= m_bounds.top() && point.y() < m_bounds.bottom();
}

// --- touches ---

void View::touchesBegan(const Touch& touch) {
    // The touch carries window coordinates, so it needs no conversion on its way up. An override
    // that does not call this version ends the climb.
    if (m_superview)
        m_superview->touchesBegan(touch);
}
void View::touchesMoved(const Touch& touch) {
    if (m_superview)
        m_superview->touchesMoved(touch);
}
void View::touchesEnded(const Touch& touch) {
    if (m_superview)
        m_superview->touchesEnded(touch);
}
void View::touchesCancelled(const Touch& touch) {
    if (m_superview)
        m_superview->touchesCancelled(touch);
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer) {
    // Null is ignored. A recogniser added twice is stored twice, and removal takes out both
    // entries.
    if (recognizer)
        m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    std::erase_if(m_gestureRecognizers,
                  [recognizer](const auto& r) { return r.get() == recognizer; });
}

} // namespace kit::ui
