// Control: state, touch tracking and target-action.
#include "kit/ui/Control.h"

namespace kit::ui {

namespace {
constexpr double kTouchMargin = 70; // how far a finger may stray and still count as inside
}

Control::Control() = default;
Control::Control(const QRectF& frame) : View(frame) {}

void Control::setEnabled(bool enabled) {
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    stateChanged();
}

void Control::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    stateChanged();
}

void Control::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    stateChanged();
}

unsigned Control::state() const {
    unsigned s = Normal;
    if (m_highlighted)
        s |= Highlighted;
    if (!m_enabled)
        s |= Disabled;
    if (m_selected)
        s |= Selected;
    return s;
}

void Control::stateChanged() {
    setNeedsDisplay();
}

Control::ActionId Control::addTarget(ControlEvent events, Action action) {
    const ActionId id = m_nextId++;
    m_targets.push_back(Target{id, events, std::move(action)});
    return id;
}

void Control::removeTarget(ActionId id) {
    std::erase_if(m_targets, [id](const Target& t) { return t.id == id; });
}

void Control::removeAllTargets() {
    m_targets.clear();
}

bool Control::hasActions(ControlEvent events) const {
    for (const auto& t : m_targets)
        if (t.events & events)
            return true;
    return false;
}

void Control::sendActions(ControlEvent events) {
    // Copy: an action may add or remove targets, or drop the control.
    const auto targets = m_targets;
    auto self = sharedFromThis();
    for (const auto& t : targets)
        if ((t.events & events) && t.action)
            t.action(*this);
}

View* Control::hitTest(const QPointF& point) {
    if (!m_enabled)
        return nullptr;
    return View::hitTest(point);
}

bool Control::isNear(const QPointF& p) const {
    return bounds().adjusted(-kTouchMargin, -kTouchMargin, kTouchMargin, kTouchMargin).contains(p);
}

bool Control::beginTracking(const Touch&) {
    return true;
}
bool Control::continueTracking(const Touch&) {
    return true;
}
void Control::endTracking(const Touch&) {}
void Control::cancelTracking() {}

void Control::touchesBegan(const Touch& touch) {
    if (!m_enabled)
        return;
    m_touchInside = true;
    m_tracking = beginTracking(touch);
    setHighlighted(true);
    sendActions(touch.tapCount > 1 ? ControlEvent::TouchDown | ControlEvent::TouchDownRepeat
                                   : ControlEvent::TouchDown);
}

void Control::touchesMoved(const Touch& touch) {
    if (!m_enabled)
        return;
    const bool wasInside = m_touchInside;
    m_touchInside = isNear(touch.locationIn(this));
    setHighlighted(m_touchInside);
    if (m_tracking)
        m_tracking = continueTracking(touch);
    if (wasInside != m_touchInside)
        sendActions(m_touchInside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
    sendActions(m_touchInside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const Touch& touch) {
    if (!m_enabled)
        return;
    m_touchInside = isNear(touch.locationIn(this));
    if (m_tracking)
        endTracking(touch);
    m_tracking = false;
    setHighlighted(false);
    if (m_touchInside)
        sendActions(ControlEvent::TouchUpInside | ControlEvent::PrimaryActionTriggered);
    else
        sendActions(ControlEvent::TouchUpOutside);
    m_touchInside = false;
}

void Control::touchesCancelled(const Touch&) {
    if (m_tracking)
        cancelTracking();
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActions(ControlEvent::TouchCancel);
}

} // namespace kit::ui
