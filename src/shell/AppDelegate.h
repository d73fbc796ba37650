// AppDelegate: the application delegate. It creates the window, decides at launch between a
// push payload's screen, the launch advertising and the main tab bar, watches the network until
// the controller takes the watch over, runs the service set-up once per launch, receives push
// payloads, deep links and universal links, and forwards every life-cycle event to VazAvaVud.
// On this platform the operating system's part (launch options, opened URLs, push payloads,
// state changes) comes from main(): the command line, the running instance's local socket and
// Qt's application state.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>

namespace kit {
class RepeatingTimer;
}
namespace kit::ui {
class ImageView;
class Window;
} // namespace kit::ui

class AppDelegate {
public:
    // The launch options key of a push payload that launched the application.
    static constexpr const char* kRemoteNotificationKey = "remoteNotification";
    // The host of the application's universal link (registered with WeChat).
    static QString universalLinkHost();
    static QString universalLink();
    static constexpr const char* kWeChatAppId = "wx5b9d2e1c7a40f3d6";

    explicit AppDelegate(QSize screenSize = QSize(375, 812));
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    kit::ui::Window* window() const { return m_window.get(); }

    // ---- application delegate ----
    bool didFinishLaunchingWithOptions(const QJsonObject& launchOptions);
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground() {}
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    unsigned supportedInterfaceOrientationsForWindow() const;
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token);
    void didFailToRegisterForRemoteNotificationsWithError(const QString& error);
    void didReceiveRemoteNotification(const QJsonObject& userInfo);
    bool openURL(const QUrl& url);
    // A web-page visit handed to the application (a universal link).
    bool continueUserActivity(const QUrl& webpageUrl);

    // ---- push service and WeChat ----
    void networkDidReceiveMessage(const QJsonObject& userInfo);
    void notificationOpened(const QJsonObject& userInfo);
    void onWeChatResponse(int errCode, const QString& errStr);

    // The application icon's badge (no icon on this platform; kept for the count).
    int badgeNumber() const { return m_badge; }
    void setBadgeNumber(int badge) { m_badge = badge < 0 ? 0 : badge; }

    // ---- helpers ----
    static QString getParamByName(const QString& name, const QString& urlString);
    static QString DataTOjsonString(const QJsonValue& object);
    bool servicesSetUp() const { return m_servicesSetUp; }
    void colseLaunchScreen();

private:
    void startJudgeNetwork();
    void startOptionWithApplication();
    void initLaunchImage();
    void getLaunchInfoRequest();
    void showLaunchAdvertising();
    void deepLink(const QString& urlText);
    void watchForFirstNetwork();

    std::unique_ptr<kit::ui::Window> m_window;
    std::shared_ptr<kit::ui::ImageView> m_bgLaunch;
    QJsonObject m_launchOptions;
    int m_badge = 0;
    bool m_servicesSetUp = false;
    bool m_activatedOnce = false;
    std::shared_ptr<kit::RepeatingTimer> m_firstNetworkWatch;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
