// ShareSheetView: the share sheet overlay: a white panel at the bottom with the WeChat chat,
// moments and third share buttons and a cancel button. The buttons hand their type to
// ShareActions::shareFromSheet and close the sheet.
#pragma once

#include "kit/ui/View.h"

#include <QString>

#include <memory>
#include <vector>

namespace kit::ui {
class Button;
} // namespace kit::ui

class ShareSheetView : public kit::ui::View {
public:
    explicit ShareSheetView(const QRectF& frame);

    QString pageName() const { return m_pageName; }
    void setPageName(const QString& name) { m_pageName = name; }

    // The share buttons in order (types 1, 2 and 4) and the cancel button.
    kit::ui::Button& shareButton(int index) { return *m_shareButtons.at(index); }
    kit::ui::Button& cancelButton() { return *m_cancelButton; }
    kit::ui::View& panel() { return *m_panel; }

    void shareClicked(unsigned type);
    void dismiss();

private:
    QString m_pageName;
    std::shared_ptr<kit::ui::View> m_panel;
    std::vector<std::shared_ptr<kit::ui::Button>> m_shareButtons;
    std::shared_ptr<kit::ui::Button> m_cancelButton;
};
