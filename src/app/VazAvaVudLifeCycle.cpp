// VazAvaVud's life cycle (becoming active, the background, termination), the network watch with
// its toasts, the cellular-data restriction and the reaction to the cellular-download switch.
#include "app/VazAvaVud.h"

#include "app/AppNotifications.h"
#include "app/ScreenRouter.h"
#include "kit/core/Clock.h"
#include "kit/core/Settings.h"
#include "kit/net/Reachability.h"
#include "kit/services/CellularData.h"
#include "model/UserModel.h"
#include "util/Tools.h"

namespace {

std::uint64_t nowSeconds() {
    return static_cast<std::uint64_t>(Tools::getNowTimestamp());
}

} // namespace

void VazAvaVud::qzplayobj_applicationDidBecomeActive() {
    // 1. The launch advertising again after a long enough absence, when there is a picture to
    // show. Unsigned arithmetic, as the times are unsigned: a clock set back makes the
    // difference huge rather than negative.
    const std::uint64_t now = nowSeconds();
    if (m_launchBackgroundTime != 0 && m_lastEnterBackTime != 0 &&
        now - m_lastEnterBackTime > m_launchBackgroundTime && m_isEnterBack && !m_isShowAdVc &&
        !launchAdImageUrl().isEmpty()) {
        screenRouter().presentLaunchAdvertising();
        m_launchAdIsShow = true;
    } else {
        m_isEnterBack = false;
    }
    // 2.
    if (m_isLaunchClickAd)
        m_isEnterBack = true;
    // 3.-6.
    m_lastEnterBackTime = now;
    networkStatus();
    startJudgeNetwork();
    kit::NotificationCenter::defaultCenter().post(AppNotification::appdidbecome);
    // 7.-9.
    getUserInfo();
    getNowSecretRquest();
    if (m_downloadHooks.getLimitCacheMediaTime)
        m_downloadHooks.getLimitCacheMediaTime();
}

void VazAvaVud::qzplayobj_applicationDidEnterBackground() {
    stopJudgeNetwork();
    m_isEnterBack = true;
    m_lastEnterBackTime = nowSeconds();
    // Settings are written together a little later; in the background the process may end.
    kit::Settings::standard().flush();
}

void VazAvaVud::qzplayobj_applicationWillTerminate() {
    setLastTerminateTime(nowSeconds());
    // The background notice does not come first when the program ends from an interrupted
    // state (it came at the interruption) or by a signal: the play screens keep their position
    // on this one.
    kit::NotificationCenter::defaultCenter().post(AppNotification::appWillTerminate);
    stopJudgeNetwork();
    kit::Settings::standard().flush();
}

kit::Reachability& VazAvaVud::manager() const {
    return kit::Reachability::shared();
}

void VazAvaVud::startJudgeNetwork() {
    m_loacalipv4 = Tools::deviceWANIPAddress();
    kit::Reachability& monitor = manager();
    // Replaces the callback installed before (the application delegate's at the first
    // activation); the monitor reports its current state once after each start.
    monitor.setStatusChangeCallback(guarded([this](kit::Reachability::Status status) {
        switch (status) {
        case kit::Reachability::Status::Unknown:
            setNetType(1);
            break;
        case kit::Reachability::Status::None:
            setNetType(0);
            break;
        case kit::Reachability::Status::Cellular:
            setNetType(2);
            registDevice();
            tosttWithPlayVcWithStr(QStringLiteral("已切换至移动网络"));
            break;
        case kit::Reachability::Status::WiFi:
            setNetType(3);
            registDevice();
            tosttWithPlayVcWithStr(QStringLiteral("已切换至wifi网络"));
            break;
        }
    }));
    monitor.startMonitoring();
}

void VazAvaVud::stopJudgeNetwork() {
    kit::Reachability::shared().stopMonitoring();
}

void VazAvaVud::tosttWithPlayVcWithStr(const QString& text) {
    auto user = userModel();
    if (user && user->isCelluar())
        return;
    const std::uint64_t now = nowSeconds();
    if (now - m_lastToastTime <= 60)
        return;
    if (screenRouter().currentScreenClassName() != QLatin1String("MediaPlaySubViewController"))
        return;
    showToast(text);
    m_lastToastTime = now;
}

void VazAvaVud::networkStatus() {
    kit::CellularData::shared().setRestrictionHandler(
        guarded([this](kit::CellularRestriction state) {
            switch (state) {
            case kit::CellularRestriction::Undetermined:
                setCellularType(0);
                break;
            case kit::CellularRestriction::NotRestricted:
                setCellularType(1);
                break;
            case kit::CellularRestriction::Restricted:
                setCellularType(2);
                break;
            }
        }));
}

void VazAvaVud::checkNetTypeWhenCacheMedia() {
    if (m_netType != 2)
        return;
    if (!m_allowCellurCacheMedia) {
        if (m_downloadHooks.stopCacheWithCelluarNet)
            m_downloadHooks.stopCacheWithCelluarNet();
    } else if (m_downloadHooks.startCacheWithAllowCelluarCache) {
        m_downloadHooks.startCacheWithAllowCelluarCache();
    }
}
