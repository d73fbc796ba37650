// The load-more footer.
#include "kit/ui/LoadMoreFooter.h"

#include "kit/ui/Label.h"

#include <QFont>

#include <algorithm>

namespace kit::ui {

// Keeps a 44-point strip under a scroll view's content and turns scroll events into load requests.
// attach() widens the bottom inset, adds the strip as a subview and registers it as an observer;
// from then on scrollViewDidScroll() re-places it and decides whether to run the action. The
// action's owner must answer with endRefreshing() or endRefreshingWithNoMoreData(), since no
// further request goes out while the state is Refreshing.
LoadMoreFooter::LoadMoreFooter(std::function<void()> action) : m_action(std::move(action)) {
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

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::attach(ScrollView& scrollView,
                                                       std::function<void()> action) {
    auto footer = std::make_shared<LoadMoreFooter>(std::move(action));
    EdgeInsets inset = scrollView.contentInset();
    // Read before the footer adds its own height, so the tests for the end of the content don't
    // count the footer as covered space.
    footer->m_baseInsetBottom = inset.bottom;
    inset.bottom += kHeight;
    scrollView.setContentInset(inset);
    scrollView.addSubview(footer);
    scrollView.addScrollObserver(footer);
    footer->place(scrollView);
    return footer;
}

ScrollView* LoadMoreFooter::scroll() const {
    return dynamic_cast<ScrollView*>(superview());
}

void LoadMoreFooter::place(ScrollView& s) {
    setFrame(QRectF(0, s.contentSize().height(), s.bounds().width(), kHeight));
    m_label->setFrame(QRectF(0, 0, bounds().width(), kHeight));
    if (m_autoHidden) {
        const double covered = std::max(0.0, m_baseInsetBottom - m_ignoredBottom);
        // With a view 600 high, a base inset of 50 and 20 of it ignored, 30 is covered; with no
        // top inset the footer then hides at a content height of 570 or less.
        setHidden(s.contentSize().height() + s.contentInset().top <= s.bounds().height() - covered);
    }
}

void LoadMoreFooter::setAutomaticallyHidden(bool hidden) {
    m_autoHidden = hidden;
    if (!hidden)
        setHidden(false);
    update();
}

void LoadMoreFooter::update() {
    if (ScrollView* s = scroll())
        place(*s);
}

void LoadMoreFooter::detach() {
    ScrollView* s = scroll();
    if (!s)
        return;
    EdgeInsets inset = s->contentInset();
    // Takes off the footer's own share, so inset changes made by others since attach() are kept.
    inset.bottom = std::max(0.0, inset.bottom - kHeight);
    s->setContentInset(inset);
    m_action = nullptr;
    removeFromSuperview();
}

void LoadMoreFooter::setIgnoredScrollViewContentInsetBottom(double points) {
    m_ignoredBottom = points;
}

void LoadMoreFooter::setState(State state) {
    m_state = state;
    switch (state) {
    case State::Idle:
        m_label->setText(QStringLiteral("点击或上拉加载更多"));
        break;
    case State::Refreshing:
        m_label->setText(QStringLiteral("正在加载更多的数据..."));
        break;
    case State::NoMoreData:
        m_label->setText(QStringLiteral("已经全部加载完毕"));
        break;
    }
}

void LoadMoreFooter::scrollViewDidScroll(ScrollView& s) {
    if (superview() != &s)
        return; // detached
    place(s);
    const double content = s.contentSize().height();
    if (m_state != State::Idle || content <= 0)
        return;
    if (m_askedThisDrag && (s.isDragging() || s.isDecelerating()))
        return;
    // The lowest content point in view, above the part of the bottom inset that counts.
    const double covered = std::max(0.0, m_baseInsetBottom - m_ignoredBottom);
    // Offset 430 plus height 600 less 30 covered gives 1000, which just reaches the end of content
    // 1000 high.
    const double visibleBottom = s.contentOffset().y() + s.bounds().height() - covered;
    // Only a list taller than its view scrolls its end into view.
    if (content + s.contentInset().top <= s.bounds().height() - covered)
        return;
    if (visibleBottom >= content) {
        // Flag and state change before the action runs: an action that calls endRefreshing() at
        // once then leaves the footer Idle, instead of having Refreshing written over it.
        m_askedThisDrag = true;
        setState(State::Refreshing);
        if (m_action)
            m_action();
    }
}

void LoadMoreFooter::scrollViewWillBeginDragging(ScrollView& s) {
    if (superview() == &s)
        m_askedThisDrag = false;
}

void LoadMoreFooter::endRefreshing() {
    if (m_state == State::Refreshing)
        setState(State::Idle);
}

void LoadMoreFooter::endRefreshingWithNoMoreData() {
    setState(State::NoMoreData);
}

void LoadMoreFooter::resetNoMoreData() {
    if (m_state == State::NoMoreData)
        setState(State::Idle);
}

} // namespace kit::ui
