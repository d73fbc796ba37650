// VersionAlertView: the new-version prompt. Headline "检测到新版本" + the version name, the
// change notes drawn from the top, a confirm button that opens the download address (the
// prompt stays up) and a close button, hidden when the update is forced ("is_update").
#pragma once

#include "app/CentredContent.h"
#include "kit/ui/View.h"

#include <QJsonObject>

#include <memory>

namespace kit::ui {
class Button;
class Label;
class TopLeftLabel;
} // namespace kit::ui

class VersionAlertView : public kit::ui::View {
public:
    explicit VersionAlertView(const QRectF& frame);

    QJsonObject dataDic() const { return m_dataDic; }
    void setDataDic(const QJsonObject& data);

    kit::ui::Label& versionTitleLabel() { return *m_versionTitleLabel; }
    kit::ui::TopLeftLabel& versionContentLabel() { return *m_versionContentLabel; }
    kit::ui::Button& sureBtn() { return *m_sureBtn; }
    kit::ui::View& tipInfoSubView() { return *m_tipInfoSubView; }
    kit::ui::Button& closeBtn() { return *m_closeBtn; }

    // Opens "download" when it is an http or https address; anything else is not handed out.
    void sureBtnClick();
    void closeBtnClick();

    // The card and its close button stay in the middle of the window through a turn.
    void layoutSubviews() override;

private:
    CentredContent m_content;
    std::shared_ptr<kit::ui::View> m_frameView;
    QJsonObject m_dataDic;
    std::shared_ptr<kit::ui::View> m_tipInfoSubView;
    std::shared_ptr<kit::ui::Label> m_versionTitleLabel;
    std::shared_ptr<kit::ui::TopLeftLabel> m_versionContentLabel;
    std::shared_ptr<kit::ui::Button> m_sureBtn;
    std::shared_ptr<kit::ui::Button> m_closeBtn;
};
