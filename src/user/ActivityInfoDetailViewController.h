// ActivityInfoDetailViewController: "特权会员": what privileged membership gives and how to earn
// it by inviting friends; its button selects the share tab and leaves the page.
#pragma once

#include "app/QRXBaseViewController.h"

namespace kit::ui {
class Button;
}

class ActivityInfoDetailViewController : public QRXBaseViewController {
public:
    QString className() const override {
        return QStringLiteral("ActivityInfoDetailViewController");
    }
    void viewDidLoad() override;
    void joinNowBtnClick();
    kit::ui::Button& joinNowBtn() { return *m_joinNowBtn; }

private:
    std::shared_ptr<kit::ui::Button> m_joinNowBtn;
};
