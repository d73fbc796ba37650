// EmbeddedWidget: placing a widget over the window at a view's frame, or its picture when covered.
#include "kit/ui/EmbeddedWidget.h"

#include "kit/ui/View.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"

#include <QBitmap>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace kit::ui {

namespace {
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
} // namespace

EmbeddedWidget::EmbeddedWidget(View& owner) : m_owner(owner) { live().push_back(this); }

EmbeddedWidget::~EmbeddedWidget() {
    auto& all = live();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void EmbeddedWidget::setWidget(QWidget* widget) {
    m_widget = widget;
    if (m_widget)
        m_widget->hide();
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
    const double quarter = area.width() * area.height() / 4;
    QRegion covered;
    for (const View* v = &view; v->superview(); v = v->superview()) {
        const auto& siblings = v->superview()->subviews();
        auto it = std::find_if(siblings.begin(), siblings.end(),
                               [v](const ViewPtr& s) { return s.get() == v; });
        for (++it; it != siblings.end(); ++it) {
            View& above = **it;
            if (above.isHidden() || above.alpha() <= 0.01)
                continue;
            const QRectF frame = above.convertRectTo(above.bounds(), nullptr);
            if (!frame.intersects(area))
                continue;
            if (frame.width() * frame.height() >= quarter) {
                covered += frame.toAlignedRect().translated(-origin);
                continue;
            }
            // A small view (a round button) cuts away only what it draws.
            const QImage shape = ViewRenderer::render(above, 1, Qt::transparent);
            QRegion drawn(QBitmap::fromImage(shape.createAlphaMask()));
            covered += drawn.translated(frame.topLeft().toPoint() - origin);
        }
    }
    return covered & QRect(QPoint(0, 0), area.size().toSize());
}

void EmbeddedWidget::place(Window& window) {
    if (!m_widget)
        return;
    if (m_owner.window() != &window) {
        if (m_widget->parentWidget() == &window)
            hide();
        return;
    }
    if (anyHidden(m_owner)) {
        hide();
        return;
    }
    const QRect area = m_owner.convertRectTo(m_owner.bounds(), nullptr).toAlignedRect();
    const QRegion covered = showsPlainly(m_owner) ? coveredRegion(m_owner) : QRegion(area);
    if (covered != m_covered && m_covered.isEmpty())
        takePicture(); // what the covering views are drawn over
    m_covered = covered;
    if ((QRegion(QRect(QPoint(0, 0), area.size())) - covered).isEmpty()) {
        if (m_widget->isVisible()) {
            hide();
            m_owner.setNeedsDisplay();
        }
        return;
    }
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
    if (m_widget && m_widget->isVisible())
        m_picture = m_widget->grab().toImage();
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
