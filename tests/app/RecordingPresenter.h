// A presenter for the controller's tests: records the overlays it is asked to show.
#pragma once

#include "app/ActivityAlertDeleage.h"
#include "app/OverlayPresenter.h"

#include <QJsonObject>
#include <QStringList>

#include <vector>

namespace apptest {

// Records what the controller puts on screen; close() acts as a pop-up whose close button was
// tapped.
class RecordingPresenter : public OverlayPresenter {
public:
    void presentActivityAlert(const QJsonObject& record, kit::ui::ViewController* curVc,
                              std::weak_ptr<ActivityAlertDeleage> delegate) override {
        shownIds << record.value("id").toVariant().toString();
        screens.push_back(curVc);
        lastDelegate = std::move(delegate);
    }
    void presentPrivilegeAlert(const QString& imageUrl, const QString& btnUrl,
                               const QString& vipTime, kit::ui::ViewController*) override {
        privilege << imageUrl << btnUrl << vipTime;
    }
    void presentVersionAlert(const QJsonObject& data) override { versions.push_back(data); }
    void presentVipExpire(kit::ui::ViewController* curVc) override { expiry.push_back(curVc); }
    void presentShareSheet(const QString& pageName) override { shareSheets << pageName; }

    void close() { notifyActivityAlertClosed(lastDelegate); }

    QStringList shownIds;
    std::vector<kit::ui::ViewController*> screens;
    std::weak_ptr<ActivityAlertDeleage> lastDelegate;
    QStringList privilege;
    std::vector<QJsonObject> versions;
    std::vector<kit::ui::ViewController*> expiry;
    QStringList shareSheets;
};

} // namespace apptest
