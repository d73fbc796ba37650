// The fixture of the application delegate's tests: the local backend on 127.0.0.1 as the
// fallback host, recording push and attribution services, the delegate launched on the virtual
// clock, and helpers that read the window's root and move the focus between windows.
#pragma once

#include "app/ShellFixture.h"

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
#include "shell/AppDelegate.h"
#include "shell/LifeCycleBridge.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>
#include <QWidget>

namespace shelltest {

using namespace kit::ui;

inline const std::string kLaunchAdPath = "/App/Config/splashInfo/";

class AppDelegateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        server = std::make_unique<backend::BackendServer>();
        ASSERT_GT(server->start(0), 0);
        NetConfig::setFallbackHostOverride(server->baseUrl());
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
        push = std::make_shared<kit::RecordingPushService>();
        attribution = std::make_shared<kit::RecordingInstallAttribution>();
        kit::PushService::install(push);
        kit::InstallAttribution::install(attribution);
        kit::Reachability::shared().stopMonitoring();
    }

    void TearDown() override {
        other.reset();
        bridge.reset();
        delegate.reset();
        // Lets the requests of the launch finish (bounded in real time: the kit clock is virtual).
        QElapsedTimer waited;
        waited.start();
        while (kit::HttpClient::shared().inFlight() != 0 && waited.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        // What is left times out on the virtual clock that started it: no request of this test
        // may outlive it (later tests wait for the client to be idle).
        if (kit::HttpClient::shared().inFlight() != 0) {
            clock.clock.advance(31'000);
            waited.restart();
            while (kit::HttpClient::shared().inFlight() != 0 && waited.elapsed() < 1000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        ShellTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
        kit::PushService::install(nullptr);
        kit::InstallAttribution::install(nullptr);
        kit::Reachability::shared().stopMonitoring();
        kit::Reachability::shared().setStatusChangeCallback({});
        kit::Reachability::shared().setMachineReaderForTesting({});
        kit::Reachability::shared().setLoopbackServerInUse(false);
    }

    // The launch as the program runs it: through the life-cycle bridge, which then follows the
    // window; the first activation has run when this returns.
    void launchThroughBridge(const QJsonObject& options = {}) {
        delegate = std::make_unique<AppDelegate>(QSize(375, 812));
        bridge = std::make_unique<LifeCycleBridge>(*delegate);
        EXPECT_TRUE(bridge->launch(options));
        waitForEvents();
        settle();
    }

    // Lets the requests in flight finish (bounded in real time).
    static void waitForRequests() {
        QElapsedTimer waited;
        waited.start();
        while (kit::HttpClient::shared().inFlight() != 0 && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
    }

    // The paths the backend received since the last call, once the requests in flight ended.
    QStringList newRequests() {
        waitForRequests();
        QStringList paths;
        const auto log = server->requestLog();
        for (std::size_t i = m_seenRequests; i < log.size(); ++i)
            paths << QString::fromStdString(log[i].path);
        m_seenRequests = log.size();
        return paths;
    }

    std::int64_t now() const { return clock.clock.nowMs() / 1000; }

    void launch(const QJsonObject& options = {}) {
        delegate = std::make_unique<AppDelegate>(QSize(375, 812));
        EXPECT_TRUE(delegate->didFinishLaunchingWithOptions(options));
        settle();
    }

    // "tabs", or the class name of the window's root screen.
    QString root() const {
        auto r = ViewController::rootViewController(delegate->window());
        if (dynamic_cast<TabBarController*>(r.get()))
            return "tabs";
        return nameOf(r.get());
    }
    int launchAdRequests() const {
        int n = 0;
        for (const auto& r : server->requestLog())
            n += r.path == kLaunchAdPath;
        return n;
    }
    // Both launch-advertising requests (the delegate's and the controller's first request) fail.
    void failLaunchAdRequests() {
        backend::Fault fault;
        fault.kind = backend::Fault::Kind::HttpStatus;
        fault.code = 500;
        server->setFault(QString::fromStdString(kLaunchAdPath), fault);
        server->setFault("/App/Config/splashInfo", fault);
    }

    // Another window takes the focus, as the window system reports it, and then this window.
    void focusElsewhere() {
        if (!other) {
            other = std::make_unique<QWidget>();
            other->resize(40, 40);
        }
        other->show();
        other->activateWindow();
        waitForEvents();
    }
    void focusBack() {
        delegate->window()->activateWindow();
        waitForEvents();
    }
    static void waitForEvents() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    std::unique_ptr<backend::BackendServer> server;
    std::unique_ptr<QWidget> other;
    std::shared_ptr<kit::RecordingPushService> push;
    std::shared_ptr<kit::RecordingInstallAttribution> attribution;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<LifeCycleBridge> bridge;
    std::size_t m_seenRequests = 0;
};

} // namespace shelltest
