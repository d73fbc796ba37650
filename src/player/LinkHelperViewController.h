// LinkHelperViewController: "投屏贴士", the casting tips page: a help picture across the screen
// and, under it, a strip with a web address and a button that copies it. The play screen's
// device list and the mine tab open it. The address is the setting "cast.helpLink" (default
// under the application's own site).
#pragma once

#include "app/QRXBaseViewController.h"

#include <memory>

namespace kit::ui {
class Button;
class ImageView;
class Label;
class ScrollView;
} // namespace kit::ui

class LinkHelperViewController : public QRXBaseViewController {
public:
    static constexpr const char* kLinkSettingKey = "cast.helpLink";
    // The address shown and copied.
    static QString helpLink();

    QString className() const override { return QStringLiteral("LinkHelperViewController"); }
    void viewDidLoad() override;
    // The address to the pasteboard, then the toast "复制链接成功".
    void copyBtnClick();

    kit::ui::ScrollView& scrollview() const { return *m_scrollview; }
    kit::ui::ImageView& helpImageView() const { return *m_helpImageView; }
    kit::ui::View& linkStrip() const { return *m_linkStrip; }
    kit::ui::Label& linkLabel() const { return *m_linkLabel; }
    kit::ui::Button& copyBtn() const { return *m_copyBtn; }

private:
    std::shared_ptr<kit::ui::ScrollView> m_scrollview;
    std::shared_ptr<kit::ui::ImageView> m_helpImageView;
    std::shared_ptr<kit::ui::View> m_linkStrip;
    std::shared_ptr<kit::ui::Label> m_linkLabel;
    std::shared_ptr<kit::ui::Button> m_copyBtn;
};
