// OverlayPresenter: puts the application's full-screen overlays on screen (the activity pop-up,
// the privilege-granted alert, the new-version prompt, the privilege-expiry notice). The
// controller decides what to show and keeps the counts; the presenter owns the views. Tests
// install a recording presenter.
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>

class ActivityAlertDeleage;

namespace kit::ui {
class ViewController;
} // namespace kit::ui

class OverlayPresenter {
public:
    virtual ~OverlayPresenter() = default;

    // Slides the pop-up for `record` over `curVc`'s own view; when it has been removed, the
    // pop-up calls notifyActivityAlertClosed(delegate).
    virtual void presentActivityAlert(const QJsonObject& record, kit::ui::ViewController* curVc,
                                      std::weak_ptr<ActivityAlertDeleage> delegate) = 0;
    // The others go over the key window.
    virtual void presentPrivilegeAlert(const QString& imageUrl, const QString& btnUrl,
                                       const QString& vipTime, kit::ui::ViewController* curVc) = 0;
    virtual void presentVersionAlert(const QJsonObject& data) = 0;
    virtual void presentVipExpire(kit::ui::ViewController* curVc) = 0;
    // The share sheet, sliding up from below the screen.
    virtual void presentShareSheet(const QString& pageName) = 0;
};
