// PlayerSidePanel: what the player's full-screen panels share: a layer over the whole screen,
// dimmed, with a column of content on the right (kColumnWidth points, or the whole width on a
// narrower screen). A tap on the layer outside the column closes the panel at once; a choice
// closes it 0.1 s later (closeAfterChoice). The panels are made once with the screen's bounds
// and shown again and again, so a close still pending when the panel is shown again is dropped.
//
// Threads: main thread only; the delayed close runs on the main queue on the kit clock.
#pragma once

#include "kit/ui/View.h"

#include <memory>

namespace kit {
class OneShot;
}

class PlayerSidePanel : public kit::ui::View {
public:
    static constexpr double kColumnWidth = 330;
    static constexpr std::int64_t kChoiceCloseMs = 100;

    explicit PlayerSidePanel(const QRectF& frame);
    ~PlayerSidePanel() override;

    // Removes the panel from its superview now (a pending delayed close is dropped).
    void dissmissFromSubview();
    // The tap outside the column.
    void tapGesture() { dissmissFromSubview(); }
    // Closes the panel 0.1 s from now (holding it weakly).
    void closeAfterChoice();
    bool isClosePending() const;
    // Drops a delayed close (a new showing).
    void cancelPendingClose();

    kit::ui::View& tapSubview() const { return *m_tapSubview; }
    kit::ui::View& rightSubview() const { return *m_rightSubview; }

    void layoutSubviews() override;

protected:
    void didMoveToWindow() override;
    // The column's content is laid out by the panel, in the column's coordinates.
    virtual void layoutColumn(const QSizeF& /*size*/) {}

private:
    std::shared_ptr<kit::ui::View> m_tapSubview;
    std::shared_ptr<kit::ui::View> m_rightSubview;
    std::shared_ptr<kit::OneShot> m_closeTimer;
};
