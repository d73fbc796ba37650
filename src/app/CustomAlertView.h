// CustomAlertView: a general confirm/cancel alert: a rounded white card with a title, a text
// drawn from the top, and a cancel and a confirm button side by side. Each button runs the
// caller's callback, when one was given, and then takes the alert away. The view covers the
// frame it is given; whoever shows it supplies the backdrop.
#pragma once

#include "kit/ui/View.h"

#include <QString>

#include <functional>
#include <memory>

namespace kit::ui {
class Button;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class CustomAlertView : public kit::ui::View {
public:
    using Callback = std::function<void()>;

    explicit CustomAlertView(const QRectF& frame);

    // An empty title collapses the title line to height 0, so the text starts at the card's top
    // margin. A callback that is not given is skipped; the button still removes the alert.
    void alertCustomWithTitle(const QString& title, const QString& contentInfo,
                              const QString& sureTitle, const QString& cancelTitle, Callback cancel,
                              Callback sure);

    kit::ui::View& InfoSubView() { return *m_infoSubView; }
    kit::ui::Label& alertTitleLabel() { return *m_alertTitleLabel; }
    kit::ui::TopLeftLabel& alertContentLabel() { return *m_alertContentLabel; }
    kit::ui::Button& cancelBtn() { return *m_cancelBtn; }
    kit::ui::Button& sureBtn() { return *m_sureBtn; }
    // The height the title line is laid out with.
    double titleLabelHeightConst() const;

    // The buttons' own actions, run after the caller's callbacks.
    void sureBtnAction();
    void cancelBtnAction();

private:
    void setTitleLabelHeight(double height);

    std::shared_ptr<kit::ui::View> m_infoSubView;
    std::shared_ptr<kit::ui::Label> m_alertTitleLabel;
    std::shared_ptr<kit::ui::TopLeftLabel> m_alertContentLabel;
    std::shared_ptr<kit::ui::Button> m_cancelBtn;
    std::shared_ptr<kit::ui::Button> m_sureBtn;
};
