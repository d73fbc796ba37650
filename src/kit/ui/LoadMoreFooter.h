// LoadMoreFooter: the load-more footer of a scroll view. It sits under the content (the scroll
// view's bottom inset grows by its height); when the end of the content comes into view while it
// is idle, it runs its action, at most once per drag by the user (the drag and its deceleration):
// a page that fails makes it idle at once, and the same drag's next scroll events must not ask for
// it again and again; the next drag does. endRefreshing() makes it idle again; after
// endRefreshingWithNoMoreData() it stays quiet until resetNoMoreData(). A part of the scroll
// view's bottom inset may be ignored (a bar laid over the list's bottom). It may hide itself
// while the list is shorter than its view.
#pragma once

#include "kit/ui/ScrollView.h"

#include <functional>
#include <memory>

namespace kit::ui {

class Label;

class LoadMoreFooter : public View, public ScrollViewDelegate {
public:
    enum class State { Idle, Refreshing, NoMoreData };
    static constexpr double kHeight = 44;

    static std::shared_ptr<LoadMoreFooter> attach(ScrollView& scrollView,
                                                  std::function<void()> action);

    State state() const { return m_state; }
    void endRefreshing();
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();
    // Points of the scroll view's bottom inset (as it was when attached) the footer ignores.
    void setIgnoredScrollViewContentInsetBottom(double points);
    // Hidden while the content does not fill the scroll view (nothing to pull up for).
    void setAutomaticallyHidden(bool hidden);
    bool automaticallyHidden() const { return m_autoHidden; }
    // Places the footer under the content again (after a reload changed its height).
    void update();
    // Leaves the scroll view and gives its bottom inset back.
    void detach();
    Label& stateLabel() { return *m_label; }

    explicit LoadMoreFooter(std::function<void()> action);

    void scrollViewDidScroll(ScrollView&) override;
    void scrollViewWillBeginDragging(ScrollView&) override;

private:
    void setState(State state);
    void place(ScrollView& scroll);
    ScrollView* scroll() const;

    std::function<void()> m_action;
    std::shared_ptr<Label> m_label;
    State m_state = State::Idle;
    double m_baseInsetBottom = 0;
    double m_ignoredBottom = 0;
    bool m_autoHidden = false;
    bool m_askedThisDrag = false; // the action ran since the user's last drag began
};

} // namespace kit::ui
