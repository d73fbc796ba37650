// AppOverlayPresenter: the overlay presenter the application installs. Each overlay is made as
// large as the main screen, placed just above it (the share sheet: just below), slid over 0.3 s
// to cover the screen, and then given its black backdrop (0.4; the share sheet 0.5). Activity
// pop-ups go on their screen's own view, the others on the key window.
#pragma once

#include "app/OverlayPresenter.h"

#include <functional>
#include <memory>

namespace kit::ui {
class View;
} // namespace kit::ui

class AppOverlayPresenter : public OverlayPresenter {
public:
    void presentActivityAlert(const QJsonObject& record, kit::ui::ViewController* curVc,
                              std::weak_ptr<ActivityAlertDeleage> delegate) override;
    void presentPrivilegeAlert(const QString& imageUrl, const QString& btnUrl,
                               const QString& vipTime, kit::ui::ViewController* curVc) override;
    void presentVersionAlert(const QJsonObject& data) override;
    void presentVipExpire(kit::ui::ViewController* curVc) override;
    // Ignored while the sheet it showed last is still on the window.
    void presentShareSheet(const QString& pageName) override;

    // Slides `overlay` (already added) from its frame to cover the screen over 0.3 s, then sets
    // the black backdrop at `backdropAlpha`.
    static void slideIn(const std::shared_ptr<kit::ui::View>& overlay, double backdropAlpha);

private:
    std::weak_ptr<kit::ui::View> m_shareSheet;
};

// The presenter in `slot`, which gets the application's own when nothing was installed.
OverlayPresenter& presenterOf(std::shared_ptr<OverlayPresenter>& slot);
