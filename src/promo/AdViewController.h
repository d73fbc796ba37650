// AdViewController: the launch advertising screen. It shows the stored launch picture over
// "dddddd" with a skip button that counts down from the show time once the picture has loaded,
// opens the advertiser's page when the picture is tapped, and moves the controller's launch flags
// (isShowAdVc while it exists; isEnterBack, isLaunchClickAd and launchAdIsShow by its rules). At a
// start it waits on "跳过"; over a running application (after a return) it closes itself at the end
// of the countdown and posts "launchAdDissmissed". The countdown keeps the screen alive until its
// last firing.
#pragma once

#include "app/QRXBaseViewController.h"

#include <cstdint>
#include <memory>

namespace kit {
class RepeatingTimer;
}
namespace kit::ui {
class Button;
class ImageView;
} // namespace kit::ui

class AdViewController : public QRXBaseViewController {
public:
    AdViewController();
    ~AdViewController() override;
    QString className() const override { return QStringLiteral("AdViewController"); }

    void viewDidLoad() override;
    // Starts the countdown; called once the picture has loaded.
    void openCountdown();
    void skipBtn();
    void tapAdImageViewGesture();

    kit::ui::ImageView& adImageView() { return *m_adImageView; }
    kit::ui::Button& skipButton() { return *m_skipBtn; }
    std::int64_t time() const { return m_time; }

private:
    void countdownStep();

    std::shared_ptr<kit::ui::ImageView> m_adImageView;
    std::shared_ptr<kit::ui::Button> m_skipBtn;
    std::int64_t m_time = 0;
    std::shared_ptr<kit::RepeatingTimer> m_timer;
};
