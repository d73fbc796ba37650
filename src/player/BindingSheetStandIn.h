// BindingSheetStandIn: a minimal phone-binding sheet for the control bar until the user centre's
// sheet (MediaPlayerBottomControl) is in the tree. Same interface: made with the main screen's
// bounds, a clear container over the whole screen with a panel at its bottom, and it removes
// itself on "bottomViewCloseBtnClick" or through closeBtnClick(). It binds nothing: its panel
// only says what the real sheet asks for and offers its close button.
//
// Threads: main thread only.
#pragma once

#include "kit/core/NotificationCenter.h"
#include "kit/ui/View.h"

#include <memory>

namespace kit::ui {
class Button;
class Label;
} // namespace kit::ui

class BindingSheetStandIn : public kit::ui::View {
public:
    static std::shared_ptr<BindingSheetStandIn> make(const QRectF& frame);
    explicit BindingSheetStandIn(const QRectF& frame);

    // Removes the sheet from its parent view.
    void closeBtnClick();

    kit::ui::View& panel() const { return *m_panel; }
    kit::ui::Button& closeBtn() const { return *m_closeBtn; }

    void layoutSubviews() override;
    // Touches on the clear part reach nothing below.
    void touchesBegan(const kit::ui::Touch&) override {}
    void touchesMoved(const kit::ui::Touch&) override {}
    void touchesEnded(const kit::ui::Touch&) override {}
    void touchesCancelled(const kit::ui::Touch&) override {}

private:
    void observe();

    kit::Observations m_observations{&m_observations};
    std::shared_ptr<kit::ui::View> m_panel;
    std::shared_ptr<kit::ui::Label> m_titleLabel;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
};
