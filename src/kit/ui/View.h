// View: the node of our view tree, with the phone platform's view semantics, painted with
// QPainter. Geometry, layer look (background, corners, border, shadow, group alpha), subviews,
// layout, hit testing and the touch interface live here; rendering lives in ViewRenderer.
//
// Ownership. A superview owns its subviews through std::shared_ptr<View>; superview() is a raw
// back pointer that the superview clears when it drops or dies. Create views with
// std::make_shared (or View::make<T>()). Screens and controllers keep their own views either as
// shared_ptr (they keep the view alive while detached, like a strong property) or as
// std::weak_ptr (a weak outlet). removeFromSuperview() may destroy the view when nobody else
// holds it; the Window holds the touched view strongly for the length of a touch, so a view may
// remove itself from inside its own touch or action handlers.
//
// Coordinates are points. frame() is in the superview's coordinates; bounds() is the view's own
// coordinate space, and its origin is the point of the content shown at the top-left corner
// (a scroll view moves it). The transform applies about the centre, as on the phone.
//
// Touches. The Window hit-tests a press, then delivers touchesBegan / Moved / Ended / Cancelled to
// the hit view. The default handlers pass the touch to the superview (the responder chain), so a
// view that does not handle touches lets its ancestors see them. Gesture recognisers (built on
// top of the kit) are stored on views through addGestureRecognizer() and see touches first
// through Window::setTouchFilter(); see Window.h for the contract.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

namespace kit::ui {

class View;
class Window;
class GestureRecognizer; // defined by the gesture part of the kit
struct Constraint;
using ViewPtr = std::shared_ptr<View>;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// One finger (the mouse). Locations are kept in window coordinates; ask locationIn(view).
struct Touch {
    TouchPhase phase = TouchPhase::Began;
    QPointF windowLocation;
    QPointF previousWindowLocation;
    std::int64_t timestampMs = 0; // kit clock time of this phase
    int tapCount = 1;
    std::weak_ptr<View> view; // the hit view, fixed for the whole touch

    QPointF locationIn(const View* v) const;
    QPointF previousLocationIn(const View* v) const;
};

struct EdgeInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

struct Shadow {
    QPointF offset{0, -3}; // the platform's defaults
    QColor color = Qt::black;
    double opacity = 0; // 0: no shadow drawn
    double radius = 3;  // blur radius
};

class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const QRectF& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <class T = View, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // --- geometry ---
    QRectF frame() const; // bounding box of the transformed bounds, in superview coordinates
    void setFrame(const QRectF& frame);
    QRectF bounds() const { return m_bounds; }
    void setBounds(const QRectF& bounds);
    void setBoundsOrigin(const QPointF& origin);
    QPointF center() const { return m_center; }
    void setCenter(const QPointF& center);
    QTransform transform() const { return m_transform; }
    void setTransform(const QTransform& transform);
    // Shorthands for the affine transforms the screens use.
    static QTransform translation(double dx, double dy);
    static QTransform scaling(double sx, double sy);
    static QTransform rotation(double radians);

    // What is on screen while an animation runs (the model values above are already final, as on
    // the phone); equal to the model values otherwise. The renderer draws these.
    QRectF presentationBounds() const;
    QPointF presentationCenter() const;
    QTransform presentationTransform() const;
    double presentationAlpha() const;
    QColor presentationBackgroundColor() const;
    QColor presentationBorderColor() const;
    QTransform presentationToSuperviewTransform() const;

    // --- tree ---
    View* superview() const { return m_superview; }
    const std::vector<ViewPtr>& subviews() const { return m_subviews; }
    void addSubview(ViewPtr view); // moves it to the top when it is already a subview
    void insertSubview(ViewPtr view, std::size_t index);
    void insertSubviewAbove(ViewPtr view, const View* sibling);
    void insertSubviewBelow(ViewPtr view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void removeFromSuperview();
    bool isDescendantOf(const View* ancestor) const; // true for the view itself
    View* viewWithTag(int tag);                      // this view or the first match depth-first
    ViewPtr sharedFromThis() { return shared_from_this(); }
    Window* window() const; // the window whose tree holds this view, or nullptr

    // --- look ---
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    double alpha() const { return m_alpha; }
    void setAlpha(double alpha); // group opacity: the subtree blends as one layer
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color); // invalid colour = clear
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    Shadow shadow() const { return m_shadow; }
    void setShadow(const Shadow& shadow);
    void setShadowOffset(const QPointF& offset);
    void setShadowColor(const QColor& color);
    void setShadowOpacity(double opacity);
    void setShadowRadius(double radius);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }

    // --- drawing ---
    // Draws this view's own content in its bounds coordinates, above the background and below the
    // subviews and the border. The default draws nothing.
    virtual void draw(QPainter& painter, const QRectF& rect);
    // True when draw() paints something (lets the renderer skip work). Subclasses that draw
    // return true.
    virtual bool hasContent() const { return false; }
    // True when draw() itself clips its content to the rounded bounds (when clipsToBounds and a
    // corner radius are set), so a view without subviews needs no offscreen layer for it.
    virtual bool clipsOwnContent() const { return false; }
    // Asks the window to repaint. Every setter here calls it; subclasses call it on their own.
    void setNeedsDisplay();

    // --- layout ---
    // Arranges the subviews. The default applies the subviews' constraints; an override calls
    // View::layoutSubviews() first when it mixes its own frames with constraints.
    virtual void layoutSubviews();
    void setNeedsLayout();
    void layoutIfNeeded(); // runs pending layouts in this subtree, parents before children
    bool needsLayout() const { return m_needsLayout; }
    // The size that fits `size`; the default answers the current bounds size.
    virtual QSizeF sizeThatFits(const QSizeF& size) const;
    void sizeToFit();
    // Constraints relating this view to its superview or siblings (see Constraint.h).
    std::vector<Constraint>& constraints();
    void setConstraints(std::vector<Constraint> constraints);

    // --- coordinates ---
    QPointF convertPointTo(const QPointF& point, const View* to) const;     // nullptr: window
    QPointF convertPointFrom(const QPointF& point, const View* from) const; // nullptr: window
    QRectF convertRectTo(const QRectF& rect, const View* to) const;
    QRectF convertRectFrom(const QRectF& rect, const View* from) const;
    // Maps a point of this view's bounds space to its superview's space, and back.
    QTransform toSuperviewTransform() const;

    // --- hit testing ---
    // The deepest view that takes `point` (in this view's coordinates): none when this view is
    // hidden, nearly transparent (alpha < 0.01), not interactive, or the point is outside.
    virtual View* hitTest(const QPointF& point);
    // The bounds rectangle, right and bottom edges excluded; corners count even when rounded.
    virtual bool pointInside(const QPointF& point) const;

    // --- touches (responder chain: the defaults pass to the superview) ---
    virtual void touchesBegan(const Touch& touch);
    virtual void touchesMoved(const Touch& touch);
    virtual void touchesEnded(const Touch& touch);
    virtual void touchesCancelled(const Touch& touch);

    // --- gesture recognisers (stored here, run by the gesture part of the kit) ---
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return m_gestureRecognizers;
    }

protected:
    // Tree notifications, after the change.
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);
    virtual void didMoveToSuperview();
    virtual void didMoveToWindow();

private:
    friend class Window;
    friend class ViewRenderer;
    friend class Animator;
    friend class ViewPresentationAccess;
    struct Presentation;
    void detachChild(View* child);
    void notifyWindowChanged();
    void setWindowHost(Window* window); // only the window's own top view has one

    View* m_superview = nullptr;
    Window* m_windowHost = nullptr;
    std::vector<ViewPtr> m_subviews;
    QPointF m_center;
    QRectF m_bounds;
    QTransform m_transform;
    bool m_hidden = false;
    bool m_clipsToBounds = false;
    bool m_userInteractionEnabled = true;
    bool m_needsLayout = true;
    double m_alpha = 1;
    QColor m_backgroundColor;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    Shadow m_shadow;
    int m_tag = 0;
    std::unique_ptr<std::vector<Constraint>> m_constraints;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::unique_ptr<Presentation> m_presentation; // only while animating
};

} // namespace kit::ui
