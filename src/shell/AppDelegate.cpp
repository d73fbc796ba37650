// The application delegate: launch, life cycle, push payloads, deep and universal links.
#include "shell/AppDelegate.h"
#include "kit/core/WebAddress.h"
#include "promo/ADManager.h"
#include "shell/ScreenRegistration.h"

#include "app/ApplicationHooks.h"

#include "app/AppNotifications.h"
#include "app/AppShell.h"
#include "app/OrientationControl.h"
#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "app/ShellServices.h"
#include "app/VazAvaVud.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NestedWait.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/Timer.h"
#include "kit/net/Reachability.h"
#include "kit/services/CrashReporting.h"
#include "kit/services/InstallAttribution.h"
#include "kit/services/PushService.h"
#include "kit/services/SystemVolume.h"
#include "kit/services/WeChatService.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/PushRoute.h"
#include "model/ReplyValue.h"
#include "net/QZRequestManager.h"
#include "util/Tools.h"

#include <QJsonDocument>

namespace {

// The launch-advertising request's own time-out; the wait ends then whatever the request does.
constexpr std::int64_t kLaunchAdWaitMs = 3000;

// Ties the process's events to the application controller and the shared services. Launch installs
// the hooks, makes the window and then picks the first screen: the page of an opened notification,
// an advertisement or the main page. The push, attribution and WeChat set-up waits for a usable
// network and runs once, started by the reachability callback or by a timer that begins at the
// first activation. Work that may run later holds a weak reference to m_alive and checks it on the
// main queue before touching the delegate. Links and opened notifications store their data in the
// controller first and then post a notification for it.
bool reachable(kit::Reachability::Status status) {
    return status == kit::Reachability::Status::Cellular ||
           status == kit::Reachability::Status::WiFi;
}

} // namespace

QString AppDelegate::universalLinkHost() {
    return QStringLiteral("app.velmora.example");
}
QString AppDelegate::universalLink() {
    return QStringLiteral("https://app.velmora.example/");
}

// Sets the default before launch reads Screen::mainBounds() to size the window.
AppDelegate::AppDelegate(QSize screenSize) {
    kit::ui::Screen::setDefaultSize(screenSize);
}

// Clearing the flag first turns callbacks already queued on the main queue into no-ops. The push
// service is shared and may outlive this object, so its handlers, which hold a plain `this`, are
// emptied too. The root controller is taken off while the window still exists, since members are
// destroyed only after this body.
AppDelegate::~AppDelegate() {
    *m_alive = false;
    if (m_firstNetworkWatch)
        m_firstNetworkWatch->cancel();
    kit::PushService::shared().setCustomMessageHandler({});
    kit::PushService::shared().setNotificationOpenedHandler({});
    if (m_window)
        kit::ui::ViewController::setRootViewController(*m_window, nullptr);
}

// ---- launch ---------------------------------------------------------------------------------

bool AppDelegate::didFinishLaunchingWithOptions(const QJsonObject& launchOptions) {
    // Kept because the service set-up needs the options later, when the first network is reported.
    m_launchOptions = launchOptions;
    VazAvaVud& app = VazAvaVud::defaultObj();
    // The router, hooks and screens are put in place before step 6 shows the first screen;
    // showLaunchAdvertising, for one, gets its controller from ScreenFactory by name.
    AppShell::installRouter();
    installApplicationHooks();
    ScreenRegistration::registerAll();
    ADManager::installAdvertisingHooks();
    // 1.
    startJudgeNetwork();
    // 2.
    m_window = std::make_unique<kit::ui::Window>(kit::ui::Screen::mainBounds().size().toSize());
    m_window->setWindowTitle(QStringLiteral("velmora"));
    // A desktop types on its physical keyboard: no on-screen keyboard covers the window, so no
    // screen moves its fields (or its bar) up for one.
    kit::ui::Keyboard::setOnScreenHeight(0);
    // The volume keys change the system volume, which every player and the player view follow;
    // Ctrl and the arrows turn the device.
    m_window->setKeyHook([](int key, int modifiers) {
        // Turn keys are tried first; the volume sees a key only when the orientation control did
        // not take it.
        return OrientationControl::handleTurnKey(key, modifiers) ||
               kit::SystemVolume::shared().handleKey(key, modifiers);
    });
    m_window->makeKeyAndVisible();
    // 3., 4.
    app.initUserLocalData();
    app.openLocalSever();
    // 5. Notices from the push service may come on any thread: act on the main queue.
    std::weak_ptr<bool> alive = m_alive;
    kit::PushService::shared().setCustomMessageHandler([this, alive](const QJsonObject& info) {
        // The flag is tested inside the queued block and not before queuing, because the delegate
        // may be destroyed between the two.
        kit::onMain([this, alive, info] {
            if (auto a = alive.lock(); a && *a)
                networkDidReceiveMessage(info);
        });
    });
    kit::PushService::shared().setNotificationOpenedHandler([this, alive](const QJsonObject& info) {
        kit::onMain([this, alive, info] {
            if (auto a = alive.lock(); a && *a)
                notificationOpened(info);
        });
    });
    // 6.
    const QJsonObject payload = launchOptions.value(kRemoteNotificationKey).toObject();
    const auto now = static_cast<std::uint64_t>(Tools::getNowTimestamp());
    // An interval of 0 counts as not set and becomes 10. With a last termination at 1000, a launch
    // at 1010 goes straight to the main page and one at 1011 tries the advertisement.
    const std::uint64_t interval =
        app.launchIntervalShowTime() == 0 ? 10 : app.launchIntervalShowTime();
    // An opened notification comes before any advertisement, whatever the interval. The main page
    // is shown first so that the jump has a page to start from.
    if (!payload.isEmpty()) {
        app.showMain();
        app.remoteJumpPageWithData(payload);
    } else if (now > app.lastTerminateTime() + interval) {
        initLaunchImage();
    } else {
        app.showMain();
    }
    // 7.
    kit::CrashReporting::shared().configure();
    return true;
}

void AppDelegate::startJudgeNetwork() {
    // Replaced by the controller's own watch when the application first becomes active.
    std::weak_ptr<bool> alive = m_alive;
    kit::Reachability& monitor = kit::Reachability::shared();
    // Each report of a usable network updates the net type, 2 for cellular and 3 for WiFi, while
    // the set-up it calls runs only the first time.
    monitor.setStatusChangeCallback([this, alive](kit::Reachability::Status status) {
        auto a = alive.lock();
        if (!a || !*a || !reachable(status))
            return; // no network and undetermined states are ignored
        VazAvaVud::defaultObj().setNetType(status == kit::Reachability::Status::Cellular ? 2 : 3);
        startOptionWithApplication();
    });
    // Started after the callback is set, so the first report cannot be missed.
    monitor.startMonitoring();
}

void AppDelegate::startOptionWithApplication() {
    // Once per launch, whichever report or hand-over brings it first.
    if (m_servicesSetUp)
        return;
    // Set before the work starts, so a further report arriving during the set-up returns at once.
    // It is not cleared here, which also keeps watchForFirstNetwork from starting a timer
    // afterwards.
    m_servicesSetUp = true;
    if (m_firstNetworkWatch)
        m_firstNetworkWatch->cancel();
    // 1. The registration is handed over after the rest of the set-up.
    std::weak_ptr<bool> alive = m_alive;
    // Queued so that setup() below has run by the time a token reaches registerDeviceToken.
    kit::onMain([this, alive] {
        kit::PushService::shared().registerForRemoteNotifications(
            [this, alive](const QByteArray& token, const QString& error) {
                // The answer is moved to the main queue and the flag tested again, as the delegate
                // may have gone while the registration was under way.
                kit::onMain([this, alive, token, error] {
                    if (auto a = alive.lock(); !a || !*a)
                        return;
                    if (error.isEmpty())
                        didRegisterForRemoteNotificationsWithDeviceToken(token);
                    else
                        didFailToRegisterForRemoteNotificationsWithError(error);
                });
            });
    });
    // 2.-4.
    kit::PushService::shared().setup(
        {m_launchOptions, QString(), QStringLiteral("官方版"), false, QString()});
    kit::InstallAttribution::shared().initialise();
    kit::WeChatService::shared().registerApp(QString::fromLatin1(kWeChatAppId), universalLink());
    // 5.
    VazAvaVud::defaultObj().qzplayobj_didFinishLaunchingWithApplication(m_launchOptions);
}

// Called at each activation; it does nothing once the set-up has run or a timer exists, so there
// is one timer at most. startOptionWithApplication cancels that timer, even when called from the
// timer's own block. Unlike the launch callback, this watch leaves the net type alone.
void AppDelegate::watchForFirstNetwork() {
    // The controller's watch has replaced the launch callback before the first report of a
    // network: look at the monitor's recorded state each second until the set-up has run.
    if (m_servicesSetUp || m_firstNetworkWatch)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_firstNetworkWatch = std::make_shared<kit::RepeatingTimer>(
        1000, kit::mainQueue(),
        [this, alive] {
            auto a = alive.lock();
            if (a && *a && reachable(kit::Reachability::shared().status()))
                startOptionWithApplication();
        },
        false);
    m_firstNetworkWatch->start();
}

// Chooses between advertisement and main page in three steps: first use goes to the main page
// without any request, a stored advertisement that has not ended is shown at once, and otherwise
// new data is fetched before deciding. Each path ends with one of the two screens being asked for.
void AppDelegate::initLaunchImage() {
    VazAvaVud& app = VazAvaVud::defaultObj();
    // 1. First use: the home page has never loaded its data.
    if (!app.isFirstLoginApp()) {
        app.showMain();
        return;
    }
    // 2.
    const auto now = Tools::getNowTimestamp();
    // The end time itself still counts: an advertisement ending at 2000 is shown at 2000 and no
    // longer at 2001.
    if (!app.launchAdImageUrl().isEmpty() &&
        model::ReplyValue::integerOfText(app.launchAdEndTime()) >= now) {
        showLaunchAdvertising();
        return;
    }
    // 3.
    getLaunchInfoRequest();
    // getLaunchInfoRequest returns only after an answer or the end of its wait, so an address
    // brought by the reply can be read right here.
    if (!app.launchAdImageUrl().isEmpty())
        showLaunchAdvertising();
    else
        app.showMain();
}

// Sends the request and holds the caller until it is answered or 3000 ms have passed. The main
// queue is served meanwhile, so other queued blocks, such as push messages, can run before this
// returns.
void AppDelegate::getLaunchInfoRequest() {
    // Shared with the callbacks because they may run after the wait has given up and this function
    // has returned. A late reply then still stores its values, for a later launch to use.
    auto pending = std::make_shared<bool>(true);
    QZRequestManager::manger().getLaunchAdsWithPath(
        QStringLiteral("/"),
        [pending](const QJsonObject& reply) {
            *pending = false;
            // The wait has been released by now, so a refused or empty reply ends it as well and
            // leaves the stored advertisement untouched.
            if (!model::ReplyValue::isSuccess(reply))
                return;
            const QJsonObject data = reply.value(QStringLiteral("data")).toObject();
            if (data.isEmpty())
                return;
            namespace RV = model::ReplyValue;
            VazAvaVud& app = VazAvaVud::defaultObj();
            app.setLaunchAdID(data.value(QStringLiteral("id")));
            app.setLaunchAdImageUrl(data.value(QStringLiteral("pic_url")));
            app.setLaunchAdUrl(data.value(QStringLiteral("jump_url")));
            app.setLaunchAdName(RV::rawText(data, QStringLiteral("ad_name")));
            app.setLaunchAdEndTime(data.value(QStringLiteral("ex_time")));
            // Negative numbers are raised to 0 before the cast; -5 would otherwise become an
            // enormous unsigned value.
            app.setLaunchShowTime(
                static_cast<std::uint64_t>(std::max<qint64>(0, RV::integer(data, "show_time"))));
            app.setLaunchBackgroundTime(
                static_cast<std::uint64_t>(std::max<qint64>(0, RV::integer(data, "count_time"))));
            // A 0 stored here makes the next launch fall back to an interval of 10.
            app.setLaunchIntervalShowTime(
                static_cast<std::uint64_t>(std::max<qint64>(0, RV::integer(data, "start_time"))));
        },
        [pending](const kit::HttpError&) { *pending = false; });
    // The main loop keeps serving the main queue meanwhile. The wait ends with the request's
    // time-out on the kit clock even when the client calls neither callback (a reply without a
    // body).
    kit::waitUntil([pending] { return !*pending; }, kLaunchAdWaitMs);
}

void AppDelegate::showLaunchAdvertising() {
    // When no controller is made or there is no window, the root stays as it was.
    auto ad = ScreenFactory::make(QStringLiteral("AdViewController"));
    if (ad && m_window)
        kit::ui::ViewController::setRootViewController(*m_window, ad);
}

// ---- life cycle -----------------------------------------------------------------------------

void AppDelegate::applicationWillResignActive() {
    // Posted as soon as the application stops being active, which comes before it enters the
    // background and can also happen without that.
    kit::NotificationCenter::defaultCenter().post(AppNotification::appEnterBackGround);
}

void AppDelegate::applicationDidEnterBackground() {
    VazAvaVud::defaultObj().qzplayobj_applicationDidEnterBackground();
}

void AppDelegate::applicationDidBecomeActive() {
    setBadgeNumber(m_badge - 1);
    // Runs before watchForFirstNetwork because the controller's own network watch takes the launch
    // callback's place here; the timer then covers a network that was not reported before the
    // change.
    VazAvaVud::defaultObj().qzplayobj_applicationDidBecomeActive();
    m_activatedOnce = true;
    watchForFirstNetwork();
}

void AppDelegate::applicationWillTerminate() {
    VazAvaVud::defaultObj().qzplayobj_applicationWillTerminate();
}

unsigned AppDelegate::supportedInterfaceOrientationsForWindow() const {
    return VazAvaVud::defaultObj().qzplayobj_supportedInterfaceOrientationsForWindow();
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray& token) {
    // The token goes to the controller as well as to the push service.
    VazAvaVud::defaultObj().qzplayobj_didRegisterForRemoteNotificationsWithDeviceToken(token);
    kit::PushService::shared().registerDeviceToken(token);
}

void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(const QString& error) {
    VazAvaVud::defaultObj().qzplayobj_didFailToRegisterForRemoteNotificationsWithError(error);
}

void AppDelegate::didReceiveRemoteNotification(const QJsonObject&) {
    // Not routed: only an opened notification routes its payload.
    setBadgeNumber(m_badge - 1);
}

// ---- push service and WeChat ----------------------------------------------------------------

void AppDelegate::networkDidReceiveMessage(const QJsonObject& userInfo) {
    ShellServices::tipMessage(model::ReplyValue::rawText(userInfo, QStringLiteral("content")),
                              QStringLiteral("您收到一条消息"), QStringLiteral("好的"));
}

void AppDelegate::notificationOpened(const QJsonObject& userInfo) {
    // Stored before posting, because the notification carries no payload and observers have to
    // find it in the controller.
    VazAvaVud::defaultObj().setRemoteData(userInfo);
    kit::NotificationCenter::defaultCenter().post(AppNotification::remotentfreceive);
}

void AppDelegate::onWeChatResponse(int errCode, const QString& errStr) {
    // Code 0 is success; for any other code the user sees the text that came with the response.
    ShellServices::showToast(errCode == 0 ? QStringLiteral("分享成功") : errStr);
}

// ---- links ----------------------------------------------------------------------------------

bool AppDelegate::openURL(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("qevideo"), Qt::CaseInsensitive) == 0) {
        if (url.host() == QLatin1String("video"))
            deepLink(url.toString(QUrl::FullyEncoded));
    } else {
        kit::WeChatService::shared().handleOpenUrl(url); // the share service's links
    }
    // Attribution gets each URL, including those already used above.
    kit::InstallAttribution::shared().handleUrl(url);
    return true;
}

bool AppDelegate::continueUserActivity(const QUrl& webpageUrl) {
    // Only http and https links on the universal host open a video; this does not stop the link
    // from going on to the services below.
    if (kit::isWebAddress(webpageUrl) &&
        webpageUrl.host().compare(universalLinkHost(), Qt::CaseInsensitive) == 0)
        deepLink(webpageUrl.toString(QUrl::FullyEncoded));
    // WeChat is offered the link only when attribution did not take it.
    if (!kit::InstallAttribution::shared().continueUserActivity(webpageUrl))
        kit::WeChatService::shared().handleUniversalLink(webpageUrl);
    return true;
}

void AppDelegate::deepLink(const QString& urlText) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    const QString vodId = getParamByName(QStringLiteral("vodId"), urlText);
    app.setLastEnterBackTime(static_cast<std::uint64_t>(Tools::getNowTimestamp()));
    // The id has to be in place before the post, which carries nothing itself.
    app.setUrlVodid(vodId);
    kit::NotificationCenter::defaultCenter().post(AppNotification::UrlSchemesVodid);
}

QString AppDelegate::getParamByName(const QString& name, const QString& urlString) {
    return model::linkParameter(name, urlString);
}

QString AppDelegate::DataTOjsonString(const QJsonValue& object) {
    // Null, undefined and plain values such as numbers or strings give a null string, since a
    // QJsonDocument is built only from an array or an object. The result is indented over several
    // lines.
    if (object.isNull() || object.isUndefined())
        return QString();
    QJsonDocument document;
    if (object.isArray())
        document = QJsonDocument(object.toArray());
    else if (object.isObject())
        document = QJsonDocument(object.toObject());
    else
        return QString();
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

void AppDelegate::colseLaunchScreen() {
    // Dropping the pointer after the removal makes a second call do nothing.
    if (!m_bgLaunch)
        return;
    m_bgLaunch->removeFromSuperview();
    m_bgLaunch.reset();
}
