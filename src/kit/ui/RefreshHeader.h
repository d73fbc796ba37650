// RefreshHeader: the pull-to-refresh header of a scroll view. It sits above the content; a drag
// that pulls it fully into view and lets go (or beginRefreshing() from code) holds it in view and
// runs the action; endRefreshing() lets it go. States: idle, pulling (far enough to refresh on
// release), refreshing.
#pragma once

#include "kit/ui/ScrollView.h"

#include <functional>
#include <memory>

namespace kit::ui {

class Label;

class RefreshHeader : public View, public ScrollViewDelegate {
public:
    enum class State { Idle, Pulling, Refreshing };
    static constexpr double kHeight = 54;

    // Adds a header to `scrollView` (which keeps it) and returns it.
    static std::shared_ptr<RefreshHeader> attach(ScrollView& scrollView,
                                                 std::function<void()> action);

    State state() const { return m_state; }
    bool isRefreshing() const { return m_state == State::Refreshing; }
    // Shows the header and runs the action; nothing when already refreshing.
    void beginRefreshing();
    // Hides the header again (animated); nothing unless refreshing.
    void endRefreshing();
    Label& stateLabel() { return *m_label; }

    explicit RefreshHeader(std::function<void()> action);

    void scrollViewDidScroll(ScrollView&) override;
    void scrollViewWillEndDragging(ScrollView&, const QPointF&, QPointF* target) override;

private:
    void setState(State state);
    void place(ScrollView& scroll);
    ScrollView* scroll() const;

    std::function<void()> m_action;
    std::shared_ptr<Label> m_label;
    State m_state = State::Idle;
    double m_baseInsetTop = 0;
};

} // namespace kit::ui
