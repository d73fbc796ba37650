// Control: the base of buttons, switches, sliders and text fields. It keeps the enabled,
// selected and highlighted state, tracks a touch (highlighted while the finger is down and
// within reach), and sends control events to targets: touch-up-inside fires only when the finger
// is lifted within the control's bounds grown by the platform's 70-point touch margin.
#pragma once

#include "kit/ui/View.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kit::ui {

enum class ControlEvent : std::uint32_t {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    PrimaryActionTriggered = 1u << 13,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x0fffu,
    AllEditingEvents = 0x000f0000u,
    AllEvents = 0xffffffffu,
};

constexpr ControlEvent operator|(ControlEvent a, ControlEvent b) {
    return static_cast<ControlEvent>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool operator&(ControlEvent a, ControlEvent b) {
    return (static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b)) != 0;
}

// Control state bits; Normal is none of them.
enum ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    using ActionId = std::uint64_t;

    Control();
    explicit Control(const QRectF& frame);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    unsigned state() const; // ControlState bits
    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    // Adds an action for `events`; the id removes it. Actions run in the order they were added.
    ActionId addTarget(ControlEvent events, Action action);
    void removeTarget(ActionId id);
    void removeAllTargets();
    bool hasActions(ControlEvent events) const;
    // Runs every action registered for any of `events`.
    void sendActions(ControlEvent events);

    // A disabled control takes no touches; they go to what lies below it.
    View* hitTest(const QPointF& point) override;

    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    // Called when enabled, selected or highlighted changes.
    virtual void stateChanged();
    // Tracking hooks for subclasses (sliders); the defaults accept.
    virtual bool beginTracking(const Touch& touch);
    virtual bool continueTracking(const Touch& touch);
    virtual void endTracking(const Touch& touch);
    virtual void cancelTracking();
    bool isNear(const QPointF& localPoint) const;

private:
    struct Target {
        ActionId id;
        ControlEvent events;
        Action action;
    };
    std::vector<Target> m_targets;
    ActionId m_nextId = 1;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
};

} // namespace kit::ui
