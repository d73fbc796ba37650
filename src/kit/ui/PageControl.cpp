// PageControl: see PageControl.h.
#include "kit/ui/PageControl.h"

#include <QPainter>

#include <algorithm>

namespace kit::ui {

namespace {
// Draws a centred row of dots and turns taps into page steps. The dot and gap sizes here feed both
// sizeForNumberOfPages() and draw(), so the measured width matches what is painted. The setters
// and the tap handler keep the current page between 0 and the last page, or at 0 when there are
// none; a tap that changes the page also sends ValueChanged.
constexpr double kDot = 7;
constexpr double kGap = 9;
} // namespace

PageControl::PageControl() = default;
PageControl::PageControl(const QRectF& frame) : Control(frame) {}

// Gaps lie only between dots: three pages take 3 * 7 + 2 * 9 = 39 points. The height stays 37 even
// with no pages.
QSizeF PageControl::sizeForNumberOfPages(int pages) {
    return QSizeF(pages > 0 ? pages * kDot + (pages - 1) * kGap : 0, 37);
}

void PageControl::setNumberOfPages(int pages) {
    m_pages = std::max(0, pages);
    // Fewer pages may leave the current one past the end: page 4 becomes 2 when the count drops to
    // 3.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    updateHidden();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int page) {
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    m_hidesForSingle = hides;
    updateHidden();
}

void PageControl::updateHidden() {
    if (m_hidesForSingle)
        setHidden(m_pages <= 1);
}

void PageControl::setPageIndicatorTintColor(const QColor& color) {
    m_tint = color;
    setNeedsDisplay();
}
void PageControl::setCurrentPageIndicatorTintColor(const QColor& color) {
    m_currentTint = color;
    setNeedsDisplay();
}

void PageControl::draw(QPainter& painter, const QRectF&) {
    const QRectF b = bounds();
    const double width = sizeForNumberOfPages(m_pages).width();
    double x = b.center().x() - width / 2;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < m_pages; ++i) {
        painter.setBrush(i == m_current ? m_currentTint : m_tint);
        painter.drawEllipse(QRectF(x, b.center().y() - kDot / 2, kDot, kDot));
        x += kDot + kGap;
    }
}

void PageControl::touchesEnded(const Touch& touch) {
    const QPointF p = touch.locationIn(this);
    // Decided before the base class handles the touch, so nothing it sets off can alter the
    // answer.
    const bool inside = isEnabled() && pointInside(p);
    Control::touchesEnded(touch);
    if (!inside || m_pages == 0)
        return;
    // At either end the clamp gives back the current page, so the tap sends nothing.
    const int page = std::clamp(m_current + (p.x() < bounds().center().x() ? -1 : 1), 0, m_pages - 1);
    if (page == m_current)
        return;
    // Stored before the event goes out, so a handler reading currentPage() gets the new page.
    m_current = page;
    setNeedsDisplay();
    sendActions(ControlEvent::ValueChanged);
}

} // namespace kit::ui
