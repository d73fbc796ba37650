// The pull-to-refresh header.
#include "kit/ui/RefreshHeader.h"

#include "kit/ui/Label.h"

#include <QFont>

namespace kit::ui {

// Turns scroll view callbacks into a three-state refresh cycle. attach() makes the header both a
// subview and a scroll observer; drag callbacks switch between Idle and Pulling. A release while
// Pulling, or beginRefreshing(), raises the top inset by kHeight so the header stays in view, then
// runs the action. The refresh lasts until endRefreshing() is called, which restores the inset
// recorded by attach().
RefreshHeader::RefreshHeader(std::function<void()> action) : m_action(std::move(action)) {
    m_label = std::make_shared<Label>();
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    m_label->setFont(font);
    m_label->setTextColor(QColor(90, 90, 90));
    m_label->setTextAlignment(Qt::AlignHCenter);
    addSubview(m_label);
    setState(State::Idle);
}

std::shared_ptr<RefreshHeader> RefreshHeader::attach(ScrollView& scrollView,
                                                     std::function<void()> action) {
    auto header = std::make_shared<RefreshHeader>(std::move(action));
    // Read once, here: later refreshes compute the top inset from this value, so the scroll view
    // needs its own top inset before attach().
    header->m_baseInsetTop = scrollView.contentInset().top;
    scrollView.addSubview(header);
    scrollView.addScrollObserver(header);
    header->place(scrollView);
    return header;
}

ScrollView* RefreshHeader::scroll() const {
    return dynamic_cast<ScrollView*>(superview());
}

void RefreshHeader::place(ScrollView& scroll) {
    setFrame(QRectF(0, -kHeight, scroll.bounds().width(), kHeight));
    m_label->setFrame(QRectF(0, 0, bounds().width(), kHeight));
}

void RefreshHeader::setState(State state) {
    m_state = state;
    switch (state) {
    case State::Idle:
        m_label->setText(QStringLiteral("下拉可以刷新"));
        break;
    case State::Pulling:
        m_label->setText(QStringLiteral("松开立即刷新"));
        break;
    case State::Refreshing:
        m_label->setText(QStringLiteral("正在刷新数据中..."));
        break;
    }
}

void RefreshHeader::scrollViewDidScroll(ScrollView& s) {
    if (frame().width() != s.bounds().width())
        place(s);
    // During a refresh the label must not fall back to Idle, and movement without a finger must
    // not arm a release.
    if (m_state == State::Refreshing || !s.isDragging())
        return;
    // With a base inset of 20 the list rests at -20, so an offset of -74 gives 74 - 20 = 54, just
    // enough for Pulling.
    const double pulled = -(s.contentOffset().y() + m_baseInsetTop);
    setState(pulled >= kHeight ? State::Pulling : State::Idle);
}

void RefreshHeader::scrollViewWillEndDragging(ScrollView& s, const QPointF&, QPointF* target) {
    if (m_state != State::Pulling)
        return;
    setState(State::Refreshing);
    EdgeInsets inset = s.contentInset();
    inset.top = m_baseInsetTop + kHeight;
    s.setContentInset(inset);
    // Come to rest with the header in view.
    if (target)
        target->setY(-inset.top);
    if (m_action)
        m_action();
}

void RefreshHeader::beginRefreshing() {
    if (m_state == State::Refreshing)
        return;
    // Set before scrolling and before the action, so scroll callbacks leave the state alone and an
    // action that finishes at once can call endRefreshing().
    setState(State::Refreshing);
    if (ScrollView* s = scroll()) {
        EdgeInsets inset = s->contentInset();
        inset.top = m_baseInsetTop + kHeight;
        s->setContentInset(inset);
        s->setContentOffset(QPointF(s->contentOffset().x(), -inset.top), true);
    }
    if (m_action)
        m_action();
}

void RefreshHeader::endRefreshing() {
    if (m_state != State::Refreshing)
        return;
    setState(State::Idle);
    ScrollView* s = scroll();
    if (!s)
        return;
    // A refresh that ends before the header has slid into view stops the slide, or it would
    // carry the list down to where the header was going to rest.
    if (s->isAnimatingOffset())
        s->stopScrolling();
    EdgeInsets inset = s->contentInset();
    inset.top = m_baseInsetTop;
    s->setContentInset(inset);
    // Only a list still above its resting place slides back; one scrolled further down, or under a
    // finger, stays put.
    if (s->contentOffset().y() < -m_baseInsetTop && !s->isDragging())
        s->setContentOffset(QPointF(s->contentOffset().x(), -m_baseInsetTop), true);
}

} // namespace kit::ui
