// The paged row of child screens.
#include "kit/ui/PageContentView.h"

#include "kit/ui/ViewController.h"

#include <cmath>

namespace kit::ui {

// Lays child screens side by side in a paging scroll view, page i sitting at i times the view's
// width. Swipes reach settled() through the scroll delegate and code reaches selectIndex(); both
// go through show(), which loads the page on first use, moves m_current and passes on appearance
// calls. Because m_current changes before the scroll offset does, the end of a selectIndex()
// animation finds nothing new and onSettle stays quiet.
PageContentView::PageContentView(const QRectF& frame,
                                 std::vector<std::shared_ptr<ViewController>> pages,
                                 ViewController* parent)
    : View(frame), m_pages(std::move(pages)), m_loaded(m_pages.size(), false), m_parent(parent) {
    m_scroll = std::make_shared<ScrollView>(bounds());
    m_scroll->setPagingEnabled(true);
    m_scroll->setBounces(false);
    m_scroll->setShowsHorizontalScrollIndicator(false);
    m_scroll->setShowsVerticalScrollIndicator(false);
    m_scroll->setDelegate(this);
    addSubview(m_scroll);
    layoutSubviews();
    // m_current is still -1 here, so show(0) gets past its same-index check.
    if (!m_pages.empty())
        show(0);
}

PageContentView::~PageContentView() {
    // The scroll view is shared and may outlive this object, so its pointer back must be cleared.
    m_scroll->setDelegate(nullptr);
}

ViewController* PageContentView::currentPage() const {
    return m_current >= 0 && m_current < int(m_pages.size()) ? m_pages[std::size_t(m_current)].get()
                                                             : nullptr;
}

void PageContentView::layoutSubviews() {
    View::layoutSubviews();
    const QSizeF size = bounds().size();
    m_scroll->setFrame(QRectF(QPointF(0, 0), size));
    m_scroll->setContentSize(QSizeF(size.width() * double(m_pages.size()), size.height()));
    // Pages not yet shown are skipped; ensureLoaded() gives them their frame when their turn
    // comes.
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        if (m_loaded[i])
            m_pages[i]->view()->setFrame(
                QRectF(double(i) * size.width(), 0, size.width(), size.height()));
    // A new width moves the page's origin: page 2 goes from offset 640 to 800 when the width grows
    // from 320 to 400. A drag or deceleration in progress keeps its own offset.
    if (m_current >= 0 && !m_scroll->isDragging() && !m_scroll->isDecelerating())
        m_scroll->setContentOffset(QPointF(m_current * size.width(), 0));
}

void PageContentView::ensureLoaded(int index) {
    const std::size_t i = std::size_t(index);
    if (m_loaded[i])
        return;
    // Marked before the calls below, so a nested call for this page returns at the check above.
    m_loaded[i] = true;
    const auto& page = m_pages[i];
    if (m_parent)
        m_parent->addChildViewController(page);
    const QSizeF size = bounds().size();
    ViewPtr view = page->viewPtr();
    view->setFrame(QRectF(double(index) * size.width(), 0, size.width(), size.height()));
    m_scroll->addSubview(view);
    page->didMoveToParentViewController(m_parent);
}

void PageContentView::show(int index) {
    if (index == m_current)
        return;
    // Read before m_current changes, since currentPage() depends on it.
    ViewController* previous = currentPage();
    ensureLoaded(index);
    m_current = index;
    // Appearance goes to the page that shows only while the parent itself is on screen.
    const bool onScreen =
        m_parent && m_parent->appearance() == ViewController::Appearance::Appeared;
    // The old page finishes disappearing before the new one starts to appear.
    if (onScreen && previous) {
        previous->beginAppearanceTransition(false, false);
        previous->endAppearanceTransition();
    }
    if (onScreen) {
        m_pages[std::size_t(index)]->beginAppearanceTransition(true, false);
        m_pages[std::size_t(index)]->endAppearanceTransition();
    }
}

void PageContentView::selectIndex(int index, bool animated) {
    if (index < 0 || index >= int(m_pages.size()))
        return;
    show(index);
    m_scroll->setContentOffset(QPointF(index * bounds().width(), 0), animated);
}

void PageContentView::settled() {
    // A zero width would divide by zero below, and no pages would give clamp an upper bound of -1.
    if (bounds().width() <= 0 || m_pages.empty())
        return;
    // Rounds to the nearest page: offset 500 at width 320 is 1.56, so page 2.
    const int index = std::clamp(int(std::lround(m_scroll->contentOffset().x() / bounds().width())),
                                 0, int(m_pages.size()) - 1);
    if (index == m_current)
        return;
    show(index);
    if (onSettle)
        onSettle(index);
}

void PageContentView::didMoveToWindow() {
    View::didMoveToWindow();
}

} // namespace kit::ui
