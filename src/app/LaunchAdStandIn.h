// LaunchAdStandIn: the launch advertising screen until the real one is built. It shows the stored
// advertising picture and a skip button that counts the show time down (on the kit clock), and
// keeps the advertising flags of VazAvaVud as the real screen does: it exists (isShowAdVc) from
// its loading to its destruction; shown at a start it waits on "跳过" and then brings up the main
// tab bar; shown again over a running application after a return, it closes itself when the
// count ends and posts "launchAdDissmissed", leaving the screens below as they were.
#pragma once

#include "app/QRXBaseViewController.h"

namespace kit {
class RepeatingTimer;
}
namespace kit::ui {
class Button;
}

class LaunchAdStandIn : public QRXBaseViewController {
public:
    ~LaunchAdStandIn() override;
    QString className() const override { return QStringLiteral("AdViewController"); }
    void viewDidLoad() override;
    // The skip button's action.
    void skipBtn();
    kit::ui::Button* skipButton() const { return m_skipBtn.get(); }
    std::int64_t time() const { return m_time; }

private:
    void openCountdown();
    void tick();

    std::shared_ptr<kit::ui::Button> m_skipBtn;
    std::shared_ptr<kit::RepeatingTimer> m_timer;
    // The countdown keeps the screen alive until its last firing, also once it is closed.
    std::shared_ptr<LaunchAdStandIn> m_keepAlive;
    std::int64_t m_time = 0;
};
