// The life cycle on the virtual clock: when a return from the background shows the launch
// advertising again, and when a network change is told on the play screen.
#include "ControllerFixture.h"

#include "app/AppNotifications.h"
#include "kit/net/Reachability.h"
#include "kit/services/CellularData.h"
#include "kit/services/InstallAttribution.h"
#include "kit/services/RecordingCellularData.h"
#include "kit/services/RecordingInstallAttribution.h"
#include "support/VirtualClock.h"

namespace {

using apptest::ControllerTest;
using Status = kit::Reachability::Status;

class LifeCycleTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // Logins stop at the attribution service: nothing goes to the network.
        attribution = std::make_shared<kit::RecordingInstallAttribution>();
        attribution->deferred = true;
        kit::InstallAttribution::install(attribution);
        cellular = std::make_shared<kit::RecordingCellularData>();
        kit::CellularData::install(cellular);
    }
    void TearDown() override {
        kit::Reachability::shared().stopMonitoring();
        kit::Reachability::shared().setStatusChangeCallback({});
        ControllerTest::TearDown();
        kit::InstallAttribution::install(nullptr);
        kit::CellularData::install(nullptr);
    }
    void seconds(std::int64_t s) { vc.clock.advance(s * 1000); }
    // Becomes active and lets the monitor's own first report pass before the test's reports.
    void becomeActive(VazAvaVud& c) {
        c.qzplayobj_applicationDidBecomeActive();
        drain();
    }

    testsupport::ScopedVirtualClock vc;
    std::shared_ptr<kit::RecordingInstallAttribution> attribution;
    std::shared_ptr<kit::RecordingCellularData> cellular;
};

TEST_F(LifeCycleTest, ReturnFromTheBackgroundShowsTheLaunchAdvertisingAgainOnlyWhenDue) {
    struct Case {
        const char* name;
        std::uint64_t backgroundTime;
        std::int64_t away;
        bool adScreenExists;
        bool userTappedAd;
        int presented;
        bool enterBackAfter;
        QString picture = QStringLiteral("http://127.0.0.1/ad.png");
    };
    const Case cases[] = {
        {"301 s away with 300", 300, 301, false, false, 1, true},
        {"exactly 300 s away", 300, 300, false, false, 0, false},
        {"background time 0 never shows", 0, 100'000, false, false, 0, false},
        {"advertising screen still up", 300, 301, true, false, 0, false},
        {"user had tapped the advertising", 300, 10, false, true, 0, true},
        {"no picture stored", 300, 301, false, false, 0, false, QString()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        VazAvaVud::resetForTesting();
        router->launchAdPresented = 0;
        VazAvaVud& c = controller();
        c.setLaunchBackgroundTime(k.backgroundTime);
        c.setLaunchAdImageUrl(QJsonValue(k.picture));
        c.qzplayobj_applicationDidEnterBackground();
        EXPECT_TRUE(c.isEnterBack());
        seconds(k.away);
        c.setIsShowAdVc(k.adScreenExists);
        c.setIsLaunchClickAd(k.userTappedAd);
        becomeActive(c);
        EXPECT_EQ(router->launchAdPresented, k.presented);
        EXPECT_EQ(c.launchAdIsShow(), k.presented == 1);
        EXPECT_EQ(c.isEnterBack(), k.enterBackAfter);
        EXPECT_EQ(c.lastEnterBackTime(), static_cast<std::uint64_t>(kit::nowSeconds()));
        c.qzplayobj_applicationDidEnterBackground();
    }
}

// Settings are written together a little after a change; going to the background or ending
// writes them at once, since the process may be gone before the delay is over.
TEST_F(LifeCycleTest, BackgroundAndTerminationWriteTheSettings) {
    VazAvaVud& c = controller();
    const QString path = settings().filePath();
    settings().setValue("beforeBackground", 1);
    c.qzplayobj_applicationDidEnterBackground();
    EXPECT_EQ(kit::Settings(path).integer("beforeBackground"), 1);
    settings().setValue("beforeTermination", 2);
    c.qzplayobj_applicationWillTerminate();
    EXPECT_EQ(kit::Settings(path).integer("beforeTermination"), 2);
}

TEST_F(LifeCycleTest, FirstActivationOfAProcessNeverShowsTheAdvertising) {
    VazAvaVud& c = controller();
    c.setLaunchBackgroundTime(300);
    c.setIsEnterBack(true);
    seconds(10'000);
    becomeActive(c);
    EXPECT_EQ(router->launchAdPresented, 0);
}

TEST_F(LifeCycleTest, ActivationAnnouncesItselfRecordsTheRestrictionAndRefreshesTheWindow) {
    VazAvaVud& c = controller();
    int became = 0, windows = 0;
    kit::NotificationCenter::defaultCenter().addObserver(this, AppNotification::appdidbecome,
                                                         [&] { ++became; });
    DownloadQueueHooks hooks;
    hooks.getLimitCacheMediaTime = [&] { ++windows; };
    c.setDownloadQueueHooks(hooks);
    becomeActive(c);
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(became, 1);
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(kit::Reachability::shared().isMonitoring());
    cellular->report(kit::CellularRestriction::Restricted);
    EXPECT_EQ(c.cellularType(), 2u);
    cellular->report(kit::CellularRestriction::NotRestricted);
    EXPECT_EQ(c.cellularType(), 1u);

    c.qzplayobj_applicationDidEnterBackground();
    EXPECT_FALSE(kit::Reachability::shared().isMonitoring());
    seconds(5);
    c.qzplayobj_applicationWillTerminate();
    EXPECT_EQ(c.lastTerminateTime(), static_cast<std::uint64_t>(kit::nowSeconds()));
    EXPECT_EQ(settings().integer("lastTerminatetime"), kit::nowSeconds());
}

TEST_F(LifeCycleTest, NetworkReportsSetTheTypeLogInAndToastOnThePlayScreenAtMostOncePerMinute) {
    VazAvaVud& c = controller();
    c.initUserLocalData();
    c.userModel()->setIsCelluar(false);
    router->topScreen = "HomeViewController";
    becomeActive(c);
    c.setLastToastTime(0);
    feedback->toasts.clear();
    const int loginsBefore = attribution->paramRequests;
    auto& monitor = kit::Reachability::shared();

    router->topScreen = "MediaPlaySubViewController";
    seconds(1000);
    monitor.simulateReport(Status::Cellular);
    EXPECT_EQ(c.netType(), 2u);
    seconds(30);
    monitor.simulateReport(Status::WiFi);
    EXPECT_EQ(c.netType(), 3u);
    EXPECT_EQ(feedback->toasts, QStringList{"已切换至移动网络"});
    seconds(31);
    monitor.simulateReport(Status::WiFi);
    EXPECT_EQ(feedback->toasts, QStringList({"已切换至移动网络", "已切换至wifi网络"}));
    const std::uint64_t lastToast = c.lastToastTime();

    // Another screen: no toast and the time of the last one is kept.
    router->topScreen = "HomeViewController";
    seconds(120);
    monitor.simulateReport(Status::Cellular);
    EXPECT_EQ(c.lastToastTime(), lastToast);
    router->topScreen = "MediaPlaySubViewController";
    monitor.simulateReport(Status::Cellular);
    EXPECT_EQ(feedback->toasts.size(), 3);

    // No network and an undetermined state only record the type.
    monitor.simulateReport(Status::None);
    EXPECT_EQ(c.netType(), 0u);
    monitor.simulateReport(Status::Unknown);
    EXPECT_EQ(c.netType(), 1u);
    EXPECT_EQ(attribution->paramRequests - loginsBefore, 5);

    // Playback over cellular allowed: the logins go on, the toasts stop.
    c.userModel()->setIsCelluar(true);
    seconds(120);
    monitor.simulateReport(Status::WiFi);
    EXPECT_EQ(feedback->toasts.size(), 3);
    EXPECT_EQ(attribution->paramRequests - loginsBefore, 6);

    // In the background the watch is stopped and takes no reports.
    c.qzplayobj_applicationDidEnterBackground();
    EXPECT_FALSE(monitor.isMonitoring());
}

} // namespace
