// The life cycle as the program runs it: the launch through the bridge, then real changes of the
// window (minimise, restore, hide, show) and of its focus (another window activated), with the
// notices, the controller's state and the requests each change sends to the local backend; the
// launch's nested wait keeping every life-cycle event until the launch has returned; and the
// launch advertising shown again after a long absence, through the shell's own router.
#include "AppDelegateFixture.h"

#include "kit/core/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "promo/AdViewController.h"

#include <QElapsedTimer>
#include <QTimer>

namespace {

using namespace kit::ui;
using shelltest::AppDelegateTest;

class ShellLifeCycleTest : public AppDelegateTest {
protected:
    void SetUp() override {
        AppDelegateTest::SetUp();
        // Within the interval since the last termination: the tab bar at once.
        VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now()));
        VazAvaVud::resetForTesting();
        kit::Reachability::shared().setMachineReaderForTesting(
            [] { return kit::Reachability::Status::WiFi; });
        observations.observe(AppNotification::appEnterBackGround, [this] { events << "resign"; });
        observations.observe(AppNotification::appdidbecome, [this] { events << "active"; });
        observations.observe(AppNotification::launchAdDissmissed,
                             [this] { events << "launchAdDissmissed"; });
    }

    QStringList takeEvents() { return std::exchange(events, {}); }

    // The screen counts down once its picture has come from the backend (in real time).
    static void waitForPicture(AdViewController* ad) {
        QElapsedTimer waited;
        waited.start();
        while (ad && ad->time() == 0 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        ASSERT_NE(ad->time(), 0);
    }

    QStringList events;
    kit::Observations observations{this};
};

TEST_F(ShellLifeCycleTest, TheWindowAndItsFocusDriveTheLifeCycle) {
    launchThroughBridge();
    ASSERT_EQ(root(), "tabs");
    EXPECT_EQ(takeEvents(), QStringList{"active"});
    std::printf("[ life cycle ] %-26s %s\n", "launch and activation",
                qPrintable(newRequests().join(' ')));
    Window* window = delegate->window();
    VazAvaVud& app = VazAvaVud::defaultObj();

    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList events;
        LifeCycleBridge::Phase phase;
        bool enteredBack;
        bool watching; // the network watch runs
    };
    using Phase = LifeCycleBridge::Phase;
    const std::vector<Step> steps = {
        {"focus out", [&] { focusElsewhere(); }, {"resign"}, Phase::Inactive, false, true},
        {"focus in", [&] { focusBack(); }, {"active"}, Phase::Active, false, true},
        {"minimise", [&] { window->showMinimized(); }, {"resign"}, Phase::Background, true, false},
        {"focus in while minimised", [&] { focusBack(); }, {}, Phase::Background, true, false},
        {"restore", [&] { window->showNormal(); }, {"active"}, Phase::Active, false, true},
        {"hide", [&] { window->hide(); }, {"resign"}, Phase::Background, true, false},
        {"show", [&] { window->show(); }, {"active"}, Phase::Active, false, true},
        {"focus out, then minimise",
         [&] {
             focusElsewhere();
             window->showMinimized();
         },
         {"resign"},
         Phase::Background,
         true,
         false},
        {"restore", [&] { window->showNormal(); }, {"active"}, Phase::Active, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clock.clock.advance(1000);
        step.change();
        waitForEvents();
        settle();
        EXPECT_EQ(takeEvents(), step.events);
        EXPECT_EQ(bridge->phase(), step.phase);
        EXPECT_EQ(app.isEnterBack(), step.enteredBack);
        EXPECT_EQ(kit::Reachability::shared().isMonitoring(), step.watching);
        // Each activation asks for the play key again and, on the network report of the watch
        // it restarts, logs the device in; nothing else sends a request.
        const QStringList requests = newRequests();
        std::printf("[ life cycle ] %-26s %s\n", step.name, qPrintable(requests.join(' ')));
        const bool activated = step.events.contains("active");
        EXPECT_EQ(requests.contains("/App/UserInfo/getUserInfo"), activated);
        EXPECT_EQ(requests.contains("/App/User/newLogin"), activated);
        if (!activated) {
            EXPECT_TRUE(requests.isEmpty());
        }
    }
}

TEST_F(ShellLifeCycleTest, NothingReachesTheDelegateBeforeTheLaunchReturns) {
    // Past the interval with a stored advertising picture out of date: the launch waits for the
    // advertising request, and the window is minimised and loses the focus during the wait.
    VazAvaVud::defaultObj().setIsFirstLoginApp(true);
    VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now() - 100));
    VazAvaVud::resetForTesting(); // the launch restores from the settings
    VazAvaVud& app = VazAvaVud::defaultObj();
    backend::Fault slow;
    slow.kind = backend::Fault::Kind::DelayOnly;
    slow.delayMs = 400;
    server->setFault(QString::fromStdString(shelltest::kLaunchAdPath), slow);
    bool changedDuringTheWait = false;
    QTimer::singleShot(100, [&] {
        if (!delegate || !delegate->window())
            return;
        focusElsewhere();
        delegate->window()->showMinimized();
        waitForEvents();
        changedDuringTheWait = true;
        clock.clock.advance(3000); // ends the wait
    });
    delegate = std::make_unique<AppDelegate>(QSize(375, 812));
    bridge = std::make_unique<LifeCycleBridge>(*delegate);
    bridge->launch({});
    EXPECT_TRUE(changedDuringTheWait);
    EXPECT_EQ(takeEvents(), QStringList{});
    EXPECT_EQ(bridge->phase(), LifeCycleBridge::Phase::Launched);
    // After the launch: the first activation, then at once the move to the background the
    // window asked for.
    waitForEvents();
    EXPECT_EQ(takeEvents(), QStringList({"active", "resign"}));
    EXPECT_EQ(bridge->phase(), LifeCycleBridge::Phase::Background);
    EXPECT_TRUE(app.isEnterBack());
}

TEST_F(ShellLifeCycleTest, TheAdvertisingShownOnAReturnLeavesTheStacksAsTheyWere) {
    VazAvaVud::defaultObj().setLaunchAdImageUrl(server->baseUrl() + "/static/ad/splash.png");
    VazAvaVud::defaultObj().setLaunchBackgroundTime(300);
    VazAvaVud::resetForTesting(); // the launch restores from the settings
    VazAvaVud& app = VazAvaVud::defaultObj();
    launchThroughBridge();
    ASSERT_EQ(root(), "tabs");
    // Screens pushed on two tabs, the second tab in front.
    auto& tabBar = dynamic_cast<TabBarController&>(*ViewController::rootViewController());
    auto pushOn = [&](int tab, const char* name) {
        tabBar.setSelectedIndex(tab);
        dynamic_cast<NavigationController&>(*tabBar.selectedViewController())
            .pushViewController(std::make_shared<PlaceholderScreen>(name, name), false);
        settle();
    };
    pushOn(0, "SpecialDetailViewController");
    pushOn(3, "SettingViewController");
    ViewController* before = app.getCurrentVC();
    Window* window = delegate->window();
    std::uint64_t backgroundTime = 0; // 0: as the backend's reply sets it
    auto away = [&](std::int64_t seconds) {
        waitForRequests(); // each activation's replies may reset the background time
        if (backgroundTime)
            app.setLaunchBackgroundTime(backgroundTime);
        window->showMinimized();
        waitForEvents();
        clock.clock.advance(seconds * 1000);
        window->showNormal();
        waitForEvents();
        settle(100);
    };
    takeEvents();

    // Exactly the interval: no advertising.
    ASSERT_EQ(app.launchBackgroundTime(), 300u);
    away(300);
    EXPECT_EQ(app.getCurrentVC(), before);
    // Past it: the advertising over the screen on top, the stacks below untouched.
    away(301);
    auto* ad = dynamic_cast<AdViewController*>(app.getCurrentVC());
    ASSERT_NE(ad, nullptr);
    waitForPicture(ad);
    EXPECT_EQ(ViewController::rootViewController().get(), &tabBar);
    EXPECT_TRUE(app.launchAdIsShow());
    EXPECT_TRUE(app.isShowAdVc());
    EXPECT_TRUE(app.isEnterBack());
    EXPECT_EQ(ad->presentingViewController(), &tabBar);

    // The count runs out: it closes itself and says so; the screens below are as they were.
    takeEvents();
    clock.clock.advance((app.launchShowTime() + 1) * 1000);
    settle();
    EXPECT_EQ(takeEvents(), QStringList{"launchAdDissmissed"});
    EXPECT_EQ(nameOf(app.getCurrentVC()), "SettingViewController");
    EXPECT_EQ(app.getCurrentVC(), before);
    EXPECT_FALSE(app.launchAdIsShow());
    EXPECT_FALSE(app.isEnterBack());
    EXPECT_EQ(tabBar.selectedIndex(), 3);
    EXPECT_EQ(
        nameOf(
            dynamic_cast<NavigationController&>(*tabBar.viewControllers()[0]).topViewController()),
        "SpecialDetailViewController");
    settle();
    EXPECT_FALSE(app.isShowAdVc()); // the screen is gone

    // Shown again and skipped at once: it leaves without a notice but keeps counting out of
    // sight, and while it exists a long absence (here longer than a background time of 2 s set
    // meanwhile) brings no second one.
    away(301);
    auto* second = dynamic_cast<AdViewController*>(app.getCurrentVC());
    ASSERT_NE(second, nullptr);
    waitForPicture(second);
    second->skipBtn();
    settle();
    EXPECT_EQ(app.getCurrentVC(), before);
    EXPECT_TRUE(app.isShowAdVc());
    backgroundTime = 2;
    away(3);
    EXPECT_EQ(app.getCurrentVC(), before);
    EXPECT_FALSE(app.isEnterBack());
    clock.clock.advance((app.launchShowTime() + 1) * 1000);
    settle();
    EXPECT_EQ(takeEvents(), QStringList({"resign", "active", "resign", "active"}));
    EXPECT_FALSE(app.isShowAdVc());
    away(3);
    EXPECT_NE(dynamic_cast<AdViewController*>(app.getCurrentVC()), nullptr);
}

} // namespace
