// CentredContent: see CentredContent.h.
#include "app/CentredContent.h"

#include "kit/ui/View.h"

#include <QRectF>

#include <algorithm>

namespace {
constexpr double kMargin = 10; // kept free at each edge of a window the content must shrink for
} // namespace

void CentredContent::placedIn(const kit::ui::View& host,
                              std::initializer_list<kit::ui::View*> views) {
    // A later call replaces the earlier record, and with no views the list stays empty, so
    // follow() leaves everything alone.
    m_items.clear();
    QRectF all;
    // Uniting a null QRectF with a frame gives that frame, so the origin does not stretch the box.
    for (kit::ui::View* view : views)
        all |= view->frame();
    for (kit::ui::View* view : views)
        m_items.push_back({view, view->center() - all.center()});
    m_extent = all.size();
    m_shift = all.center() - host.bounds().center();
}

void CentredContent::follow(const kit::ui::View& host) {
    if (m_items.empty())
        return;
    const QRectF b = host.bounds();
    double scale = 1;
    if (m_extent.height() > b.height() - 2 * kMargin)
        scale = std::min(scale, (b.height() - 2 * kMargin) / m_extent.height());
    if (m_extent.width() > b.width() - 2 * kMargin)
        scale = std::min(scale, (b.width() - 2 * kMargin) / m_extent.width());
    // A window under 20 high or wide makes the quotient zero or negative; the floor keeps the
    // content from vanishing or flipping.
    scale = std::max(scale, 0.1);
    // Where it was placed relative to the middle, moved in where it would pass an edge.
    const QPointF half(m_extent.width() * scale / 2, m_extent.height() * scale / 2);
    QPointF middle = b.center() + m_shift * scale;
    // Taking the centre into both limits keeps them in order, as std::clamp requires. Content 400
    // high in a window 300 high gets scale 280/400 = 0.7 and half 140, so both limits are 150, the
    // exact middle.
    middle.setX(std::clamp(middle.x(), std::min(b.center().x(), kMargin + half.x()),
                           std::max(b.center().x(), b.width() - kMargin - half.x())));
    middle.setY(std::clamp(middle.y(), std::min(b.center().y(), kMargin + half.y()),
                           std::max(b.center().y(), b.height() - kMargin - half.y())));
    for (const Item& item : m_items) {
        item.view->setTransform(kit::ui::View::scaling(scale, scale));
        item.view->setCenter(middle + item.offset * scale);
    }
}
