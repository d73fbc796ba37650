// Window: the one QWidget of the program. It hosts a top view (the phone's window) holding the
// replaceable root view and the overlays above it, shows it at the phone's size, paints it with
// ViewRenderer, and turns mouse events into touches.
//
// Touch delivery: a press is hit-tested from the top view; the hit view receives
// touchesBegan/Moved/Ended for that touch (and passes what it does not handle up its superview
// chain). The hit view is held strongly until the touch ends.
//
// Gesture hook: setTouchFilter() installs one function that sees every touch phase before the hit
// view does. Returning true consumes the phase: when the hit view had already seen the touch
// begin it receives touchesCancelled once, and no further phase of that touch reaches it (the
// filter still sees them). cancelTouches() does the same from outside a phase.
#pragma once

#include "kit/ui/View.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace kit::ui {

class Window : public QWidget {
public:
    explicit Window(const QSize& size = QSize(375, 812));
    ~Window() override;

    // The key window: the most recent one made key (nullptr when none is alive).
    static Window* keyWindow();
    void makeKeyAndVisible();
    void makeKey();

    // The window's own top view (the phone's window view), always the size of the screen.
    View* view() const { return m_top.get(); }
    ViewPtr rootView() const { return m_root; }
    // Replaces the root view (kept below every overlay) and sizes it to the screen.
    void setRootView(ViewPtr root);
    // Adds a view above the root view and every earlier overlay.
    void addOverlay(ViewPtr overlay);

    // Screen size in points (portrait size; landscape swaps it).
    void setScreenSize(const QSize& portraitSize);
    QSize screenSize() const; // as shown, after rotation
    void setLandscape(bool landscape);
    bool isLandscape() const { return m_landscape; }
    // Told the new size after the window's own views have taken it (the root screen installs
    // it to resize every screen).
    void setSizeChangeHandler(std::function<void(const QSizeF&)> handler) {
        m_sizeHandler = std::move(handler);
    }

    using TouchFilter = std::function<bool(const Touch& touch)>;
    void setTouchFilter(TouchFilter filter) { m_filter = std::move(filter); }
    // Runs as a touch begins, before the touch finds its view (the root screen lands the
    // transitions still running there).
    void setTouchBeganHook(std::function<void()> hook) { m_touchBeganHook = std::move(hook); }
    void cancelTouches();

    // Key hook: sees every key press the window gets (Qt key code and modifier bits) before the
    // widget's own handling; returning true consumes it. The hardware keys the phone has (its
    // volume buttons) reach the application here.
    using KeyHook = std::function<bool(int key, int modifiers)>;
    void setKeyHook(KeyHook hook) { m_keyHook = std::move(hook); }
    // Key simulation for tests and tools: what a key press does.
    bool sendKey(int key, int modifiers = 0);

    // Touch simulation for tests and tools (window coordinates).
    void sendTouch(TouchPhase phase, const QPointF& location);
    void tap(const QPointF& location);
    ViewPtr touchedView() const { return m_touchView; }

    // Renders the window's view tree (layout settled first). scale 2 gives an @2x image.
    QImage renderImage(double scale = 1) const;
    void scheduleRepaint();
    // Repaints only `rect` (window coordinates) with everything drawn there, for a change that
    // stays inside it (a new frame of a picture): the rest of the window is neither drawn nor sent
    // to the screen again.
    void scheduleRepaint(const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applySize();
    void deliver(TouchPhase phase, const QPointF& location);

    ViewPtr m_top;
    ViewPtr m_root;
    QSize m_portraitSize;
    bool m_landscape = false;
    TouchFilter m_filter;
    std::function<void()> m_touchBeganHook;
    KeyHook m_keyHook;
    std::function<void(const QSizeF&)> m_sizeHandler;
    ViewPtr m_touchView;
    bool m_touchActive = false;
    bool m_touchConsumed = false;
    QPointF m_lastLocation;
    // Taps close in time and place count up (Touch::tapCount), as double taps do on the phone.
    std::int64_t m_lastTapEndMs = 0;
    QPointF m_lastTapLocation;
    int m_tapCount = 0;
    QRect m_partialRepaint; // what scheduleRepaint(rect) asked for since the last paint
    bool m_repaintPending = false;
    bool m_placementPending = false;
};

} // namespace kit::ui
