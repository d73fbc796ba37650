// Window: hosting, sizing and rotation of the view tree, painting, and mouse-to-touch delivery.
#include "kit/ui/Window.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/EmbeddedWidget.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kit::ui {

namespace {
// Rows of pixels in a band of a small repaint (see paintEvent): room for the extra spans of
// antialiased edges below the 96 at which Qt shares a fill out. Repaints of up to four bands are
// banded; a larger one has fills large enough to be worth sharing.
constexpr int kBandRows = 64;

QPointer<Window>& keyWindowSlot() {
    static QPointer<Window> key;
    return key;
}
} // namespace

Window::Window(const QSize& size) : m_top(std::make_shared<View>()), m_portraitSize(size) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    m_top->setBackgroundColor(Qt::black);
    applySize();
    m_top->setWindowHost(this);
    if (!keyWindowSlot())
        keyWindowSlot() = this;
}

Window::~Window() {
    m_top->setWindowHost(nullptr);
    if (keyWindowSlot() == this)
        keyWindowSlot() = nullptr;
}

Window* Window::keyWindow() {
    return keyWindowSlot().data();
}

void Window::makeKey() {
    keyWindowSlot() = this;
}

void Window::makeKeyAndVisible() {
    makeKey();
    show();
}

void Window::setRootView(ViewPtr root) {
    if (m_root == root)
        return;
    if (m_root)
        m_root->removeFromSuperview();
    m_root = std::move(root);
    if (m_root) {
        m_root->setFrame(QRectF(QPointF(0, 0), QSizeF(screenSize())));
        m_top->insertSubview(m_root, 0);
    }
}

void Window::addOverlay(ViewPtr overlay) {
    m_top->addSubview(std::move(overlay));
}

void Window::setScreenSize(const QSize& portraitSize) {
    m_portraitSize = portraitSize;
    applySize();
}

QSize Window::screenSize() const {
    return m_landscape ? m_portraitSize.transposed() : m_portraitSize;
}

void Window::setLandscape(bool landscape) {
    if (m_landscape == landscape)
        return;
    m_landscape = landscape;
    applySize();
}

void Window::applySize() {
    const QSize s = screenSize();
    const QRectF before = m_top->frame();
    const QRectF after(QPointF(0, 0), QSizeF(s));
    setFixedSize(s);
    m_top->setFrame(after);
    // Whole-window overlays (the window's size, also while one slides in from beyond an edge)
    // take the new size and keep their place relative to the window; each lays its content out
    // again from its new bounds (layoutSubviews), so nothing placed for the old size stays off
    // the window or over a part of it that no longer exists.
    for (const ViewPtr& sub : std::vector(m_top->subviews())) {
        if (sub == m_root || sub->frame() == before) {
            sub->setFrame(after);
        } else if (sub->frame().size() == before.size() && !before.isEmpty()) {
            const QPointF at = sub->frame().topLeft();
            sub->setFrame(QRectF(QPointF(at.x() * after.width() / before.width(),
                                         at.y() * after.height() / before.height()),
                                 after.size()));
        }
    }
    if (before.size() != after.size() && m_sizeHandler) {
        auto handler = m_sizeHandler; // it may replace itself
        handler(after.size());
    }
    scheduleRepaint();
}

QImage Window::renderImage(double scale) const {
    EmbeddedWidget::refreshPictures(const_cast<Window&>(*this));
    QImage image = ViewRenderer::render(*m_top, scale, Qt::black);
    if (const double dim = Screen::dimmingAlpha(); dim > 0) {
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(0, 0, 0, int(std::lround(dim * 255))));
    }
    // Text being edited is shown by Qt's own editors laid over the window (see TextField and
    // TextView); the picture shows them too, over everything, as the window does.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isHidden() ||
            !(qobject_cast<QLineEdit*>(child) || qobject_cast<QPlainTextEdit*>(child)))
            continue;
        QPainter p(&image); // the picture carries its scale: the painter works in points
        child->render(&p, child->geometry().topLeft(), QRegion(), QWidget::DrawChildren);
    }
    return image;
}

void Window::scheduleRepaint() {
    update();
}

void Window::scheduleRepaint(const QRectF& rect) {
    // Antialiased edges may reach into the pixel beyond a fractional rect. The rects asked for
    // before the paint are repainted as the one rect around them (see paintEvent).
    m_partialRepaint |= rect.toAlignedRect().adjusted(-1, -1, 1, 1);
    update(m_partialRepaint);
}

void Window::paintEvent(QPaintEvent* event) {
    m_top->layoutIfNeeded();
    m_partialRepaint = QRect();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Qt's raster engine hands every fill of 96 rows or more to its thread pool in pieces and
    // waits for them: for the small rect a new frame repaints, handing the pieces over cost more
    // than filling them. Such a rect is painted in bands short enough to be filled at once.
    const QRect dirty = event->rect();
    const int band = std::max(1, int(kBandRows / std::max(1.0, devicePixelRatioF())));
    const bool banded = event->region().rectCount() == 1 && dirty.height() <= 4 * band;
    for (int top = dirty.top(); top <= dirty.bottom(); top += band) {
        // The renderer sizes its offscreen layers by the painter's clip: only the part repainted.
        if (banded)
            p.setClipRect(QRect(dirty.left(), top, dirty.width(), band) & dirty);
        else
            p.setClipRegion(event->region());
        ViewRenderer::paint(p, *m_top);
        if (const double dim = Screen::dimmingAlpha(); dim > 0)
            p.fillRect(rect(), QColor(0, 0, 0, int(std::lround(dim * 255))));
        if (!banded)
            break;
    }
    // Embedded widgets move, show or hide after the paint: changing child widgets while the
    // window's backing store is being painted is not allowed.
    if (!m_placementPending) {
        m_placementPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_placementPending = false;
                EmbeddedWidget::placeAll(*this);
            },
            Qt::QueuedConnection);
    }
}

void Window::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        sendTouch(TouchPhase::Began, e->position());
}

void Window::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton)
        sendTouch(TouchPhase::Moved, e->position());
}

bool Window::sendKey(int key, int modifiers) {
    return m_keyHook && m_keyHook(key, modifiers);
}

void Window::keyPressEvent(QKeyEvent* event) {
    if (sendKey(event->key(), int(event->modifiers()))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Window::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton)
        sendTouch(TouchPhase::Ended, e->position());
}

void Window::sendTouch(TouchPhase phase, const QPointF& location) {
    if (phase == TouchPhase::Began) {
        if (m_touchActive) // a lost release: finish the old touch first
            deliver(TouchPhase::Cancelled, m_lastLocation);
        if (auto hook = m_touchBeganHook) // a copy: the hook may replace itself
            hook();
        m_top->layoutIfNeeded();
        View* hit = m_top->hitTest(m_top->convertPointFrom(location, nullptr));
        m_touchView = hit ? hit->sharedFromThis() : nullptr;
        m_touchActive = true;
        m_touchConsumed = false;
        m_lastLocation = location;
        const bool repeat = m_tapCount > 0 && kit::nowMs() - m_lastTapEndMs <= 350 &&
                            QLineF(location, m_lastTapLocation).length() <= 20;
        m_tapCount = repeat ? m_tapCount + 1 : 1;
    } else if (!m_touchActive) {
        return;
    }
    deliver(phase, location);
}

void Window::tap(const QPointF& location) {
    sendTouch(TouchPhase::Began, location);
    sendTouch(TouchPhase::Ended, location);
}

void Window::cancelTouches() {
    if (!m_touchActive || m_touchConsumed)
        return;
    m_touchConsumed = true;
    Touch t;
    t.phase = TouchPhase::Cancelled;
    t.windowLocation = t.previousWindowLocation = m_lastLocation;
    t.timestampMs = kit::nowMs();
    t.view = m_touchView;
    if (ViewPtr v = m_touchView)
        v->touchesCancelled(t);
}

void Window::deliver(TouchPhase phase, const QPointF& location) {
    Touch t;
    t.phase = phase;
    t.windowLocation = location;
    t.previousWindowLocation = phase == TouchPhase::Began ? location : m_lastLocation;
    t.timestampMs = kit::nowMs();
    t.view = m_touchView;
    t.tapCount = m_tapCount;
    m_lastLocation = location;
    const bool last = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    ViewPtr target = m_touchView; // alive for this delivery even if the tree drops it

    const bool consumed = m_filter && m_filter(t);
    if (consumed && !m_touchConsumed) {
        if (phase != TouchPhase::Began)
            cancelTouches();
        m_touchConsumed = true;
    }
    if (!m_touchConsumed && target) {
        switch (phase) {
        case TouchPhase::Began:
            target->touchesBegan(t);
            break;
        case TouchPhase::Moved:
            target->touchesMoved(t);
            break;
        case TouchPhase::Ended:
            target->touchesEnded(t);
            break;
        case TouchPhase::Cancelled:
            target->touchesCancelled(t);
            break;
        }
    }
    if (last) {
        if (phase == TouchPhase::Ended) {
            m_lastTapEndMs = t.timestampMs;
            m_lastTapLocation = location;
        } else {
            m_tapCount = 0;
        }
        m_touchActive = false;
        m_touchView.reset();
    }
}

} // namespace kit::ui
