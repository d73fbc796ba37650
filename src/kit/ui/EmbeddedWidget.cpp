// EmbeddedWidget: placing a widget over the window at a view's frame, or its picture when covered.
#include "kit/ui/EmbeddedWidget.h"

#include "kit/ui/View.h"
#include "kit/ui/Window.h"

#include <QChildEvent>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace kit::ui {

namespace {
// Keeps a Qt widget lined up with its owner view, masks it where later views cover it, and
// supplies a still picture for those parts. Each object is in the list below for its whole
// lifetime, and placeAll() and refreshPictures() walk that list for one window. place() chooses
// between hiding, masking and showing, and takes a new picture when the covered region changes.
// Between placements PaintWatcher turns the widget's paints into throttled refreshes of the
// covered part, which ask the owner to redraw.
std::vector<EmbeddedWidget*>& live() {
    static std::vector<EmbeddedWidget*> all; // main thread only, as every view
    return all;
}

bool showsPlainly(const View& view) {
    for (const View* v = &view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() < 0.99 || !v->transform().isIdentity())
            return false;
    }
    return true;
}

bool anyHidden(const View& view) {
    for (const View* v = &view; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0.01)
            return true;
    }
    return false;
}

// Adds the window area `view` and its subviews are drawn on (their frames, cut to every
// clipping ancestor's) within `clip`.
void addDrawnArea(const View& view, const QRectF& clip, QRegion& area) {
    if (view.isHidden() || view.alpha() <= 0.01)
        return;
    const QRectF frame = view.convertRectTo(view.bounds(), nullptr) & clip;
    // Rounds outward so that partly covered pixels count: a span from 10.2 to 20.5 becomes 10 to
    // 21.
    if (!frame.isEmpty())
        area += frame.toAlignedRect();
    // A view that does not clip hands on the wider clip, so subviews sticking out of it still
    // count, even when its own frame is empty.
    const QRectF inner = view.clipsToBounds() ? frame : clip;
    if (inner.isEmpty())
        return;
    for (const ViewPtr& sub : view.subviews())
        addDrawnArea(*sub, inner, area);
}

// Repaints of the page under covering views must reach their picture, at most this often.
constexpr qint64 kPictureRefreshMs = 50;
} // namespace

// Watches the widget and every widget later added inside it (a browser makes its drawing
// surface once the page exists) for paints, and refreshes the picture under covering views
// after them.
class EmbeddedWidget::PaintWatcher : public QObject {
public:
    explicit PaintWatcher(EmbeddedWidget& owner) : m_owner(owner) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_sinceRefresh.restart();
            m_owner.refreshCoveredPicture();
        });
        m_sinceRefresh.start();
    }
    void watch(QObject* object) {
        object->installEventFilter(this);
        for (QWidget* child : object->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    // Grabbing the widget paints it: those paints change nothing.
    bool grabbing = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            // The child may still be under construction when this event arrives, so only its
            // QObject side is used.
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType())
                watch(child);
        } else if (event->type() == QEvent::Paint && !grabbing && !m_timer.isActive()) {
            // 20 ms after the last refresh this waits 30 ms more; after 50 ms or longer it waits
            // 0. Paints arriving while the timer runs share that one refresh.
            m_timer.start(int(std::max<qint64>(0, kPictureRefreshMs - m_sinceRefresh.elapsed())));
        }
        return false;
    }

private:
    EmbeddedWidget& m_owner;
    QTimer m_timer;
    QElapsedTimer m_sinceRefresh;
};

EmbeddedWidget::EmbeddedWidget(View& owner) : m_owner(owner) { live().push_back(this); }

EmbeddedWidget::~EmbeddedWidget() {
    auto& all = live();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void EmbeddedWidget::setWidget(QWidget* widget) {
    m_watcher.reset();
    m_widget = widget;
    if (m_widget) {
        m_widget->hide();
        m_watcher = std::make_unique<PaintWatcher>(*this);
        m_watcher->watch(m_widget);
    }
}

bool EmbeddedWidget::isLive() const { return m_widget && m_widget->isVisible(); }

void EmbeddedWidget::paintPicture(QPainter& painter, const QRectF& rect) const {
    if (!m_picture.isNull())
        painter.drawImage(rect, m_picture);
}

void EmbeddedWidget::ownerMovedToWindow() {
    if (!m_owner.window())
        hide();
}

QRegion EmbeddedWidget::coveredRegion(const View& view) {
    const QRectF area = view.convertRectTo(view.bounds(), nullptr);
    const QPoint origin = area.topLeft().toPoint();
    QRegion covered;
    for (const View* v = &view; v->superview(); v = v->superview()) {
        const auto& siblings = v->superview()->subviews();
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [v](const ViewPtr& s) { return s.get() == v; });
        for (++it; it != siblings.end(); ++it)
            addDrawnArea(**it, area, covered);
    }
    // Moves the region from window to view coordinates: with the view at (100, 50), a cover at
    // (120, 60) lands at (20, 10).
    return covered.translated(-origin) & QRect(QPoint(0, 0), area.size().toSize());
}

void EmbeddedWidget::place(Window& window) {
    if (!m_widget)
        return;
    if (m_owner.window() != &window) {
        // A pass for another window must not hide the widget, so only the window that is still its
        // parent does.
        if (m_widget->parentWidget() == &window)
            hide();
        return;
    }
    if (anyHidden(m_owner)) {
        hide();
        return;
    }
    const QRect area = m_owner.convertRectTo(m_owner.bounds(), nullptr).toAlignedRect();
    const QRegion covered =
        showsPlainly(m_owner) ? coveredRegion(m_owner) : QRegion(QRect(QPoint(0, 0), area.size()));
    // Has to come before the hiding and masking below, because takePicture() does nothing once the
    // widget is hidden.
    if (covered != m_covered)
        takePicture(); // what the covering views are drawn over, as the page looks now
    m_covered = covered;
    if ((QRegion(QRect(QPoint(0, 0), area.size())) - covered).isEmpty()) {
        // Only the change from shown to hidden asks for a redraw. Placement follows each window
        // paint, so asking every time would keep the window painting forever.
        if (m_widget->isVisible()) {
            hide();
            m_owner.setNeedsDisplay();
        }
        return;
    }
    // setParent() also hides the widget, which is why visibility is checked again at the end.
    if (m_widget->parentWidget() != &window)
        m_widget->setParent(&window);
    m_widget->setGeometry(area);
    const QRegion shown = QRegion(QRect(QPoint(0, 0), area.size())) - covered;
    if (covered.isEmpty()) {
        if (!m_widget->mask().isEmpty())
            m_widget->clearMask();
    } else if (m_widget->mask() != shown) {
        m_widget->setMask(shown);
    }
    if (!m_widget->isVisible()) {
        m_widget->show();
        m_widget->raise();
    }
}

void EmbeddedWidget::takePicture() {
    if (!m_widget || !m_widget->isVisible())
        return;
    // grab() paints the widget at once; without the flag the watcher would answer each grab with
    // another refresh.
    m_watcher->grabbing = true;
    m_picture = m_widget->grab().toImage();
    m_watcher->grabbing = false;
    // The compared part may belong to an older covered region, so it is dropped and the next
    // refresh draws.
    m_coveredPart = QImage();
}

void EmbeddedWidget::refreshCoveredPicture() {
    if (!isLive() || m_covered.isEmpty())
        return;
    // Happens when the view was already partly covered at its first placement: the widget was
    // still hidden then, so no picture was taken.
    if (m_picture.isNull()) {
        takePicture();
        m_owner.setNeedsDisplay();
        return;
    }
    const QRect part = m_covered.boundingRect();
    m_watcher->grabbing = true;
    const QImage now = m_widget->grab(part).toImage();
    m_watcher->grabbing = false;
    if (now == m_coveredPart)
        return; // a repaint of the window, not of the page: nothing new to draw
    m_coveredPart = now;
    QPainter p(&m_picture);
    // Source mode replaces the old pixels instead of blending, so nothing stale shows through
    // translucent ones.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(part.topLeft()), now);
    p.end();
    m_owner.setNeedsDisplay();
}

void EmbeddedWidget::hide() {
    if (m_widget && m_widget->isVisible())
        m_widget->hide();
}

void EmbeddedWidget::placeAll(Window& window) {
    for (EmbeddedWidget* e : live())
        e->place(window);
}

void EmbeddedWidget::refreshPictures(Window& window) {
    for (EmbeddedWidget* e : live()) {
        if (e->m_owner.window() == &window)
            e->takePicture();
    }
}

} // namespace kit::ui
