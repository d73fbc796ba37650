// The application delegate end to end, offscreen, against the local backend on 127.0.0.1 and
// on the virtual clock: the launch decisions (push payload, the interval and its edge, first
// use, stored and expired advertising, a failing request), the 3-second wait ending on the
// clock whatever the request does, the service set-up once per launch and its hand-over to the
// controller's watch, deep and universal links opening the play screen once, the parameter
// reading, and the push and WeChat callbacks.
#include "AppDelegateFixture.h"

#include "BackendServer.h"
#include "app/AppNotifications.h"
#include "kit/core/NestedWait.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "kit/services/InstallAttribution.h"
#include "kit/services/PushService.h"
#include "kit/services/RecordingInstallAttribution.h"
#include "kit/services/RecordingPushService.h"
#include "kit/ui/Button.h"
#include "net/NetConfig.h"
#include "promo/AdViewController.h"
#include "shell/AppDelegate.h"
#include "shell/LifeCycleBridge.h"

#include <QTimer>

namespace {

using namespace kit::ui;
using shelltest::AppDelegateTest;
using shelltest::kLaunchAdPath;

TEST_F(AppDelegateTest, LaunchDecisions) {
    struct Case {
        const char* name;
        bool firstLoginDone;
        std::int64_t terminatedAgo; // seconds before now; -1: never
        QString storedImage;
        std::int64_t storedEndIn; // seconds from now
        bool failRequest;
        QString expectedRoot;
        int expectedRequests;
    };
    const std::vector<Case> cases = {
        {"within the interval", true, 5, "", 0, false, "tabs", 0},
        {"at the interval's edge", true, 10, "", 0, false, "tabs", 0},
        {"just past it, advertising received", true, 11, "", 0, false, "AdViewController", 1},
        {"first use", false, -1, "", 0, false, "tabs", 0},
        {"stored and current", true, -1, "/static/ad/splash.png", 100, false, "AdViewController",
         0},
        {"stored, expired, request failing", true, -1, "/static/ad/splash.png", -1, true,
         "AdViewController", 1},
        {"nothing stored, request failing", true, -1, "", 0, true, "tabs", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.reset();
        VazAvaVud::resetForTesting();
        kit::Settings::standard().removeAll();
        QFile::remove(kit::Settings::standard().filePath());
        kit::Settings::reloadStandard();
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
        server->clearFaults();
        server->clearLog();
        kit::Reachability::shared().stopMonitoring();
        {
            VazAvaVud& app = VazAvaVud::defaultObj();
            app.setIsFirstLoginApp(c.firstLoginDone);
            if (c.terminatedAgo >= 0)
                app.setLastTerminateTime(static_cast<std::uint64_t>(now() - c.terminatedAgo));
            if (!c.storedImage.isEmpty()) {
                app.setLaunchAdImageUrl(server->baseUrl() + c.storedImage);
                app.setLaunchAdEndTime(QString::number(now() + c.storedEndIn));
            }
            VazAvaVud::resetForTesting(); // the launch restores from the settings
        }
        if (c.failRequest)
            failLaunchAdRequests();
        launch();
        EXPECT_EQ(root(), c.expectedRoot);
        EXPECT_EQ(launchAdRequests(), c.expectedRequests);
        if (QString(c.name).contains("received")) {
            VazAvaVud& app = VazAvaVud::defaultObj();
            EXPECT_TRUE(app.launchAdImageUrl().endsWith("/static/ad/splash.png"));
            EXPECT_EQ(app.launchAdName(), "开屏广告");
            EXPECT_EQ(app.launchShowTime(), 5u);
            EXPECT_EQ(app.launchBackgroundTime(), 300u);
            // At a start the screen waits on "跳过" for the user once its countdown has run out.
            auto* ad = dynamic_cast<AdViewController*>(
                kit::ui::ViewController::rootViewController(delegate->window()).get());
            ASSERT_NE(ad, nullptr);
            for (int i = 0; i < 100 && ad->time() == 0; ++i)
                settle();
            clock.clock.advance(7000);
            settle();
            EXPECT_EQ(root(), "AdViewController");
            EXPECT_EQ(ad->skipButton().title(), "跳过");
            ad->skipBtn();
            EXPECT_EQ(root(), "tabs");
        }
    }
}

TEST_F(AppDelegateTest, PushPayloadAtLaunchSkipsTheIntervalAndTheAdvertising) {
    VazAvaVud::defaultObj().setIsFirstLoginApp(true);
    VazAvaVud::resetForTesting();
    launch({{AppDelegate::kRemoteNotificationKey, QJsonObject{{"type", 1}, {"vod_id", "77"}}}});
    EXPECT_EQ(root(), "tabs");
    EXPECT_EQ(nameOf(VazAvaVud::defaultObj().getCurrentVC()), "play:77");
    EXPECT_EQ(launchAdRequests(), 0);
}

TEST_F(AppDelegateTest, TheLaunchWaitEndsOnTheClockAfterThreeSeconds) {
    VazAvaVud::defaultObj().setIsFirstLoginApp(true);
    VazAvaVud::resetForTesting();
    // The backend sits on the request until the test ends: only the clock can end the wait.
    backend::Fault held;
    held.kind = backend::Fault::Kind::Hold;
    server->setFault(QString::fromStdString(kLaunchAdPath), held);
    backend::Fault failing; // the controller's own launch-advertising request stores nothing
    failing.kind = backend::Fault::Kind::HttpStatus;
    failing.code = 500;
    server->setFault("/App/Config/splashInfo", failing);
    // The clock moves once the launch waits on its request (the backend has logged it), and
    // then one step at a time, so nothing depends on how fast the machine gets there.
    int step = 0;
    bool stillWaitingAt2999 = false;
    QTimer stepper;
    stepper.setInterval(1);
    QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (step == 0 && launchAdRequests() > 0) {
            clock.clock.advance(2999);
            step = 1;
        } else if (step == 1) {
            stillWaitingAt2999 = ViewController::rootViewController(Window::keyWindow()) == nullptr;
            clock.clock.advance(1);
            step = 2;
            stepper.stop();
        }
    });
    stepper.start();
    delegate = std::make_unique<AppDelegate>(QSize(375, 812));
    delegate->didFinishLaunchingWithOptions({});
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(stillWaitingAt2999);
    EXPECT_EQ(root(), "tabs");
}

TEST_F(AppDelegateTest, ServiceSetUpRunsOncePerLaunchAndSurvivesTheHandOver) {
    // Within the interval: no wait, so no report reaches the launch callback before activation.
    VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now()));
    VazAvaVud::resetForTesting();
    // No network until the controller's watch has taken over from the launch callback.
    kit::Reachability::shared().setMachineReaderForTesting(
        [] { return kit::Reachability::Status::None; });
    delegate = std::make_unique<AppDelegate>(QSize(375, 812));
    LifeCycleBridge bridge(*delegate);
    bridge.launch({});
    QCoreApplication::processEvents(); // the first activation: the controller's watch takes over
    kit::Reachability::shared().simulateReport(kit::Reachability::Status::WiFi);
    EXPECT_FALSE(delegate->servicesSetUp());
    clock.clock.advance(1000);
    settle();
    EXPECT_TRUE(delegate->servicesSetUp());
    ASSERT_EQ(push->setups.size(), 1u);
    EXPECT_EQ(push->setups[0].channel, "官方版");
    EXPECT_FALSE(push->setups[0].production);
    EXPECT_EQ(attribution->initialiseCount, 1);
    EXPECT_TRUE(push->calls.contains("registerForRemote"));
    // More reports and activations: no second set-up.
    focusElsewhere();
    focusBack();
    kit::Reachability::shared().simulateReport(kit::Reachability::Status::Cellular);
    clock.clock.advance(3000);
    settle();
    EXPECT_EQ(push->setups.size(), 1u);

    // The launch callback itself: cellular records 2 and sets up; none is ignored.
    delegate.reset();
    VazAvaVud::resetForTesting();
    kit::Reachability::shared().stopMonitoring();
    push->setups.clear();
    delegate = std::make_unique<AppDelegate>(QSize(375, 812));
    delegate->didFinishLaunchingWithOptions({});
    kit::Reachability::shared().simulateReport(kit::Reachability::Status::None);
    EXPECT_FALSE(delegate->servicesSetUp());
    kit::Reachability::shared().simulateReport(kit::Reachability::Status::Cellular);
    EXPECT_EQ(VazAvaVud::defaultObj().netType(), 2u);
    EXPECT_TRUE(delegate->servicesSetUp());
    kit::Reachability::shared().simulateReport(kit::Reachability::Status::WiFi);
    EXPECT_EQ(VazAvaVud::defaultObj().netType(), 3u);
    EXPECT_EQ(push->setups.size(), 1u);

    // No network interface at all (a container), the backend on this machine: the monitor's
    // first report counts it reachable, as Wi-Fi, and the set-up runs.
    delegate.reset();
    VazAvaVud::resetForTesting();
    kit::Reachability::shared().stopMonitoring();
    push->setups.clear();
    kit::Reachability::shared().setLoopbackServerInUse(true);
    delegate = std::make_unique<AppDelegate>(QSize(375, 812));
    delegate->didFinishLaunchingWithOptions({});
    waitForEvents();
    EXPECT_TRUE(delegate->servicesSetUp());
    EXPECT_EQ(VazAvaVud::defaultObj().netType(), 3u);
    EXPECT_EQ(push->setups.size(), 1u);
}

TEST_F(AppDelegateTest, DeepAndUniversalLinks) {
    VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now()));
    VazAvaVud::resetForTesting();
    launch();
    VazAvaVud& app = VazAvaVud::defaultObj();
    // A second live screen on the stack: the notice still opens one play screen.
    auto second = std::make_shared<PlaceholderScreen>("SpecialDetailViewController", "详情");
    dynamic_cast<NavigationController*>(
        dynamic_cast<TabBarController*>(ViewController::rootViewController().get())
            ->selectedViewController())
        ->pushViewController(second, false);
    settle();

    int notices = 0;
    kit::Observations observations(this);
    observations.observe(AppNotification::UrlSchemesVodid, [&] { ++notices; });
    struct Case {
        const char* url;
        bool universal;
        int notices;
        QString top;
    };
    const std::vector<Case> cases = {
        {"qevideo://video?vodId=123", false, 1, "play:123"},
        {"qevideo://video?vodid=7", false, 1, "play:7"},
        {"qevideo://video?a=1&vodId==5&b=2", false, 1, "play:5"},
        {"qevideo://video", false, 1, "SpecialDetailViewController"},
        {"qevideo://video?xvodId=5", false, 1, "SpecialDetailViewController"},
        {"qevideo://other?vodId=5", false, 0, "SpecialDetailViewController"},
        {"https://app.velmora.example/v?vodId=9", true, 1, "play:9"},
        {"https://elsewhere.example/v?vodId=9", true, 0, "SpecialDetailViewController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        notices = 0;
        attribution->handledUrls.clear();
        clock.clock.advance(1000);
        const QUrl url(QString::fromLatin1(c.url));
        const auto linkedAt = static_cast<std::uint64_t>(now());
        if (c.universal)
            EXPECT_TRUE(delegate->continueUserActivity(url));
        else
            EXPECT_TRUE(delegate->openURL(url));
        settle();
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(nameOf(app.getCurrentVC()), c.top);
        EXPECT_EQ(app.urlVodid(), "");
        if (c.notices) {
            EXPECT_EQ(app.lastEnterBackTime(), linkedAt);
        }
        // Every link is offered to the attribution service.
        EXPECT_EQ(attribution->handledUrls.size(), 1u);
        // Back to the screen below for the next case.
        auto* nav = app.getCurrentVC()->navigationController();
        if (nameOf(app.getCurrentVC()).startsWith("play:"))
            nav->popViewControllerAnimated(false);
        settle();
        EXPECT_EQ(nav->viewControllers().size(), 2u);
    }

    EXPECT_EQ(AppDelegate::getParamByName("vodId", "vodId=1"), "1");
    EXPECT_EQ(AppDelegate::getParamByName("vodId", "x?VODID=8&y"), "8");
    EXPECT_EQ(AppDelegate::getParamByName("vodId", "?vodId=%41"), "%41"); // not decoded
    EXPECT_EQ(AppDelegate::getParamByName("vodId", "xvodId=5"), "");
}

TEST_F(AppDelegateTest, ALinkOpensTheTitleOnTheStackInFrontOnce) {
    VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now()));
    VazAvaVud::resetForTesting();
    launch();
    VazAvaVud& app = VazAvaVud::defaultObj();
    auto& tabBar = dynamic_cast<TabBarController&>(*ViewController::rootViewController());
    auto playScreens = [&] {
        int n = 0;
        for (const auto& tab : tabBar.viewControllers())
            for (const auto& screen : dynamic_cast<NavigationController&>(*tab).viewControllers())
                n += nameOf(screen.get()).startsWith("play:");
        return n;
    };
    for (int tab = 0; tab < 4; ++tab) {
        for (bool pushed : {false, true}) {
            SCOPED_TRACE(tab);
            SCOPED_TRACE(pushed ? "from a pushed screen" : "from the tab's root");
            tabBar.setSelectedIndex(tab);
            auto& nav = dynamic_cast<NavigationController&>(*tabBar.selectedViewController());
            nav.popToRootViewControllerAnimated(false);
            if (pushed)
                nav.pushViewController(
                    std::make_shared<PlaceholderScreen>("SpecialDetailViewController", "详情"),
                    false);
            settle();
            const QString id = QString::number(tab * 10 + pushed);
            delegate->openURL(QUrl("qevideo://video?vodId=" + id));
            settle();
            EXPECT_EQ(nameOf(app.getCurrentVC()), "play:" + id);
            EXPECT_EQ(app.getCurrentVC()->navigationController(), &nav);
            EXPECT_EQ(nav.viewControllers().size(), pushed ? 3u : 2u);
            EXPECT_EQ(playScreens(), 1);
            nav.popToRootViewControllerAnimated(false);
            settle();
        }
    }
    // From the play screen itself: the new title replaces it on the same stack (the screen that
    // handles the link is the one the entry removes).
    auto& nav = dynamic_cast<NavigationController&>(*tabBar.selectedViewController());
    delegate->openURL(QUrl("qevideo://video?vodId=1"));
    settle();
    std::weak_ptr<ViewController> first = app.getCurrentVC()->weak_from_this();
    delegate->openURL(QUrl("qevideo://video?vodId=2"));
    settle();
    EXPECT_EQ(nameOf(app.getCurrentVC()), "play:2");
    EXPECT_EQ(nav.viewControllers().size(), 2u);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(playScreens(), 1);
}

TEST_F(AppDelegateTest, PushAndWeChatCallbacks) {
    VazAvaVud::defaultObj().setLastTerminateTime(static_cast<std::uint64_t>(now()));
    VazAvaVud::resetForTesting();
    launch();
    push->simulateCustomMessage({{"content", "新片上线"}});
    settle();
    EXPECT_EQ(tips, QStringList{"您收到一条消息|新片上线|好的"});
    push->simulateNotificationOpened({{"type", 1}, {"vod_id", "61"}});
    settle();
    EXPECT_EQ(nameOf(VazAvaVud::defaultObj().getCurrentVC()), "play:61");
    EXPECT_TRUE(VazAvaVud::defaultObj().remoteData().isEmpty());

    delegate->setBadgeNumber(3);
    delegate->didReceiveRemoteNotification({{"type", 1}, {"vod_id", "62"}});
    EXPECT_EQ(delegate->badgeNumber(), 2);
    EXPECT_EQ(nameOf(VazAvaVud::defaultObj().getCurrentVC()), "play:61"); // not routed

    delegate->onWeChatResponse(0, "ignored");
    delegate->onWeChatResponse(-2, "用户取消");
    EXPECT_EQ(toasts, QStringList({"分享成功", "用户取消"}));
    EXPECT_EQ(AppDelegate::DataTOjsonString(QJsonValue()), QString());
    EXPECT_TRUE(AppDelegate::DataTOjsonString(QJsonObject{{"a", 1}}).contains("\"a\": 1"));
}

} // namespace
