// ShareCustomView: the share sheet overlay: a "f2f2f2" panel at the bottom with the WeChat chat,
// moments and third share buttons and a cancel button. The share buttons hand their type (1, 2,
// 4) to ShareActions::shareFromSheet and leave the sheet open; only the cancel button closes it
// (the backdrop clears, the sheet slides down in 0.3 s and is removed). The panel is laid out
// from the sheet's bounds, so it stays docked at the window's foot through a turn.
#pragma once

#include "kit/ui/View.h"

#include <QString>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
} // namespace kit::ui

class ShareCustomView : public kit::ui::View {
public:
    explicit ShareCustomView(const QRectF& frame);

    QString pageName() const { return m_pageName; }
    void setPageName(const QString& name) { m_pageName = name; }

    // The share buttons in order (types 1, 2 and 4) and the cancel button.
    kit::ui::Button& shareButton(int index) { return *m_shareButtons.at(index); }
    kit::ui::Button& cancelButton() { return *m_cancelButton; }
    kit::ui::View& panel() { return *m_panel; }

    void wxShareBtnClick();
    void friendBtnClick();
    void fbBtnClick();
    void cancelShareBtnClick();

    void layoutSubviews() override;

private:
    QString m_pageName;
    std::shared_ptr<kit::ui::View> m_panel;
    std::vector<std::shared_ptr<kit::ui::Button>> m_shareButtons;
    std::shared_ptr<kit::ui::Button> m_cancelButton;
};
