// The headless launch against the local backend (in-process, 127.0.0.1): the first requests in
// their order, the device login with its token, the second group, the login repeated on a
// network report, and a restart that restores the user and the flags. The controller runs with
// the hooks the program installs (installApplicationHooks), so the download window, the request
// context and the helpers' hooks are the program's own.
#include "ControllerFixture.h"

#include "BackendApi.h"
#include "BackendServer.h"
#include "app/AppNotifications.h"
#include "app/ApplicationHooks.h"
#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "download/MediaHttpClient.h"
#include "kit/core/NestedWait.h"
#include "kit/net/HttpClient.h"
#include "kit/net/Reachability.h"
#include "kit/services/AnalyticsService.h"
#include "kit/services/InstallAttribution.h"
#include "kit/services/PushService.h"
#include "kit/services/RecordingAnalyticsService.h"
#include "kit/services/RecordingInstallAttribution.h"
#include "kit/services/RecordingPushService.h"
#include "kit/services/RecordingShareService.h"
#include "kit/services/ShareService.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "net/NetConfig.h"
#include "support/LogLines.h"
#include "support/TestMediaServer.h"
#include "util/Tools.h"
#include "util/ToolsHooks.h"

#include <httplib.h>

#include <QFile>
#include <QJsonArray>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

using apptest::ControllerTest;

const QStringList kFirstRequests = {
    "/App/UserInfo/getUserInfo", // play key
    "/App/Index/indexPid",       // home tabs
};
const QStringList kSecondGroup = {
    "/App/UserInfo/getUserInfo",  // play key again
    "/App/Index/screenYInfo",     // play screen's bottom advertising
    "/App/Index/cacheInfo",       // download page's advertising
    "/App/Config/cacheTime",      // download window
    "/App/UserInfo/newShareInfo", // share data
    "/App/UserInfo/backUserAd",   // user-centre advertising
    "/App/Config/splashInfo",     // launch advertising
    "/App/Index/screenData",      // filters
    "/App/Index/findOrder",       // search orders
};

const QStringList kLoginAndRefresh =
    QStringList{"/App/User/newLogin", "/App/UserInfo/userInfo"} + kSecondGroup;

class LaunchTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        backend::BackendOptions options;
        // One worker and one request per connection: the log then holds the requests in the
        // order the client started them.
        options.extraRoutes = [](httplib::Server& svr) {
            svr.new_task_queue = [] { return new httplib::ThreadPool(1); };
        };
        server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(server->start(0), 0);
        NetConfig::setFallbackHostOverride(server->baseUrl());

        attribution = std::make_shared<kit::RecordingInstallAttribution>();
        analytics = std::make_shared<kit::RecordingAnalyticsService>();
        push = std::make_shared<kit::RecordingPushService>();
        kit::InstallAttribution::install(attribution);
        kit::AnalyticsService::install(analytics);
        kit::PushService::install(push);
    }

    void TearDown() override {
        settle();
        MediaCacheManager::manager().reset();
        DownloadEnvironment::setCurrent(nullptr);
        ToolsHooks::setCurrent(nullptr);
        ControllerTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
        kit::InstallAttribution::install(nullptr);
        kit::AnalyticsService::install(nullptr);
        kit::PushService::install(nullptr);
        kit::Reachability::shared().stopMonitoring();
        kit::Reachability::shared().setStatusChangeCallback({});
    }

    // The program's hooks (download manager, helpers, request context); the advertising store
    // sits above the core, so its neighbour here only starts its requests. Toasts are recorded.
    VazAvaVud& wiredController() {
        VazAvaVud& c = controller();
        installApplicationHooks();
        RequestFeedback::setCurrent(feedback);
        c.setAdvertisingHooks(
            {[] { QZRequestManager::manger().getMediaPlayBottomAd([](auto&) {}, [](auto&) {}); },
             [] {
                 QZRequestManager::manger().getCacheIndexTopAdSuccess([](auto&) {}, [](auto&) {});
             }});
        return c;
    }

    // Runs the event loop until no request is in flight and nothing more starts.
    static void settle() {
        for (int quiet = 0; quiet < 3;) {
            QCoreApplication::processEvents();
            if (kit::HttpClient::shared().inFlight() == 0) {
                ++quiet;
            } else {
                quiet = 0;
                kit::waitUntil([] { return kit::HttpClient::shared().inFlight() == 0; }, 10'000);
            }
        }
    }

    // The API paths in the backend's log from entry `from` on.
    QStringList apiPaths(std::size_t from = 0) const {
        QStringList paths;
        auto log = server->requestLog();
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].method == "POST")
                paths << QString::fromStdString(log[i].path);
        return paths;
    }
    // A saved host list: single operations then go straight to the backend.
    void storeHostList() { settings().setValue("hostUrls", QJsonArray{server->baseUrl()}); }
    std::size_t logSize() const { return server->requestLog().size(); }

    std::unique_ptr<backend::BackendServer> server;
    std::shared_ptr<kit::RecordingInstallAttribution> attribution;
    std::shared_ptr<kit::RecordingAnalyticsService> analytics;
    std::shared_ptr<kit::RecordingPushService> push;
};

TEST_F(LaunchTest, LaunchLoginNetworkReportAndRestart) {
    VazAvaVud& c = wiredController();
    c.initUserLocalData();
    EXPECT_EQ(c.launchBackgroundTime(), 300u);
    EXPECT_TRUE(c.autoPlayNextMedia());
    EXPECT_FALSE(settings().contains("hostUrls"));
    server->clearLog();

    // Launch step with no stored host list: the list first, then the first requests once.
    c.qzplayobj_didFinishLaunchingWithApplication();
    settle();
    EXPECT_EQ(apiPaths(), QStringList{"/App/User/backInfo"} + kFirstRequests + kSecondGroup);
    // Notification permission granted: registered, and the device token handed to the service.
    EXPECT_EQ(push->calls,
              QStringList({"requestAuthorization", "registerForRemote", "deviceToken"}));
    EXPECT_FALSE(c.nowSecret().isEmpty());
    EXPECT_EQ(c.playRef(),
              backend::BackendOptions().mediaReferer); // the referer media servers check
    EXPECT_FALSE(c.homeNavTitles().isEmpty());
    EXPECT_FALSE(c.homeNavTitles().contains(QJsonValue("专题")));
    EXPECT_EQ(c.homeNavTitles().size(), c.homeDataArrays().size());
    EXPECT_FALSE(c.searchOrderArray().isEmpty());
    EXPECT_FALSE(c.siftDataSource().isEmpty());
    // The share pictures are decoded off the main thread.
    kit::waitUntil([&] { return !c.shareBgImage().isNull() && !c.shareIcon().isNull(); }, 20'000);
    EXPECT_FALSE(c.shareHostUrl().isEmpty());
    EXPECT_FALSE(c.shareBgImage().isNull());
    EXPECT_FALSE(c.shareIcon().isNull());

    // Device login: attribution without a channel, analytics on "official", identifiers posted.
    std::size_t mark = logSize();
    c.registDevice();
    settle();
    EXPECT_EQ(c.channelTitle(), "null");
    EXPECT_EQ(analytics->channels(), QStringList{"official"});
    EXPECT_EQ(attribution->registerReports, 1);
    auto log = server->requestLog();
    ASSERT_GT(log.size(), mark);
    const auto& login = log[mark];
    EXPECT_EQ(login.path, "/App/User/newLogin");
    const QJsonObject sent = login.params.toObject();
    EXPECT_EQ(sent.value("phone_type"), QJsonValue("2"));
    EXPECT_FALSE(sent.value("old_key").toString().isEmpty());
    EXPECT_FALSE(sent.value("new_key").toString().isEmpty());
    EXPECT_FALSE(sent.contains("recommend"));
    EXPECT_EQ(apiPaths(mark), kLoginAndRefresh);

    // The token is in the secret store and goes with the next request.
    QString token = c.userModel()->token();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(kit::SecretStore::standard().get("velmora.user", "usertoken").value_or(""), token);
    EXPECT_FALSE(settings().contains("usertoken"));
    EXPECT_EQ(QString::fromStdString(log[mark + 1].token), token);
    EXPECT_EQ(QString::fromStdString(log[mark + 1].tokenId), c.userModel()->token_id());

    // Becoming active starts the watch (the monitor's own first report may log in as well);
    // a later report of Wi-Fi repeats the login.
    c.qzplayobj_applicationDidBecomeActive();
    settle();
    mark = logSize();
    kit::Reachability::shared().simulateReport(kit::Reachability::Status::WiFi);
    settle();
    EXPECT_EQ(c.netType(), 3u);
    EXPECT_EQ(apiPaths(mark), kLoginAndRefresh);
    kit::Reachability::shared().simulateReport(kit::Reachability::Status::None);
    EXPECT_EQ(c.netType(), 0u);

    // A restart restores the user and the flags.
    token = c.userModel()->token();
    c.setAutoPlayNextMedia(false);
    c.setIsFirstLoginApp(true);
    c.qzplayobj_applicationWillTerminate();
    const std::uint64_t terminated = c.lastTerminateTime();
    const QString key = settings().string("nowsceretplay");
    VazAvaVud& again = restart();
    EXPECT_EQ(again.userModel()->token(), token);
    EXPECT_FALSE(again.autoPlayNextMedia());
    EXPECT_TRUE(again.isFirstLoginApp());
    EXPECT_EQ(again.lastTerminateTime(), terminated);
    EXPECT_EQ(again.netType(), 0u);
    EXPECT_EQ(again.nowSecret(), key);
    EXPECT_FALSE(again.homeNavTitles().isEmpty());
}

TEST_F(LaunchTest, StoredHostListStartsTheFirstRequestsBeforeItsRefresh) {
    storeHostList();
    VazAvaVud& c = wiredController();
    c.initUserLocalData();
    settle();
    server->clearLog();
    c.qzplayobj_didFinishLaunchingWithApplication();
    settle();
    EXPECT_EQ(apiPaths(), kFirstRequests + kSecondGroup + QStringList{"/App/User/backInfo"});
}

TEST_F(LaunchTest, FailingHostListStillStartsTheFirstRequestsOnce) {
    backend::Fault unavailable;
    unavailable.kind = backend::Fault::Kind::HttpStatus;
    unavailable.code = 503;
    server->setFault("/App/User/backInfo", unavailable);
    VazAvaVud& c = wiredController();
    c.initUserLocalData();
    settle();
    server->clearLog();
    c.qzplayobj_didFinishLaunchingWithApplication();
    settle();
    EXPECT_EQ(apiPaths().count("/App/Index/indexPid"), 1);
    EXPECT_EQ(apiPaths().count("/App/Index/findOrder"), 1);
}

TEST_F(LaunchTest, LoginCarriesTheInviterAndStartsAnalyticsOnTheChannel) {
    storeHostList();
    attribution->params.data = QJsonObject{{"recommend", "u77"}};
    attribution->params.channelCode = "A";
    VazAvaVud& c = wiredController();
    c.initUserLocalData();
    settle();
    server->clearLog();
    c.registDevice();
    settle();
    EXPECT_EQ(c.shareId(), "u77");
    EXPECT_EQ(c.channelTitle(), "A");
    EXPECT_EQ(analytics->channels(), QStringList{"A"});
    bool loggedIn = false;
    for (const auto& entry : server->requestLog()) {
        if (entry.path != "/App/User/newLogin")
            continue;
        loggedIn = true;
        EXPECT_EQ(entry.params.toObject().value("recommend"), QJsonValue("u77"));
    }
    EXPECT_TRUE(loggedIn);
}

TEST_F(LaunchTest, PlayKeyReplyWithAnotherCodeChangesNothingAndTheGetterKeepsAsking) {
    storeHostList();
    backend::Fault refused;
    refused.kind = backend::Fault::Kind::Code;
    refused.code = 500;
    refused.msg = "busy";
    server->setFault("/App/UserInfo/getUserInfo", refused);
    VazAvaVud& c = wiredController();
    c.setPlayRef("kept");
    c.nowSecret();
    c.nowSecret();
    settle();
    EXPECT_TRUE(c.nowSecret().isEmpty());
    settle();
    EXPECT_EQ(apiPaths().count("/App/UserInfo/getUserInfo"), 3);
    EXPECT_EQ(c.playRef(), "kept");
}

TEST_F(LaunchTest, APlayRefererPastItsBoundIsIgnored) {
    storeHostList();
    VazAvaVud& c = wiredController();
    struct Case {
        const char* name;
        QString referer;
        QString kept;
    };
    const QString longest =
        QStringLiteral("https://pages.example/") + QString(4074, QLatin1Char('a'));
    ASSERT_EQ(longest.toUtf8().size(), 4096);
    for (const Case& k : {Case{"at the bound", longest, longest},
                          Case{"one byte over", longest + QLatin1Char('a'), longest},
                          Case{"60 KB", QString(60 * 1024, QLatin1Char('r')), longest}}) {
        SCOPED_TRACE(k.name);
        testsupport::LogLines log;
        server->api().setPlayAccess(QStringLiteral("k"), k.referer);
        c.getNowSecretRquest();
        settle();
        // Sizes first: a failure then does not print kilobytes of referer.
        EXPECT_EQ(c.playRef().size(), k.kept.size());
        EXPECT_TRUE(c.playRef() == k.kept);
        EXPECT_EQ(log.has(QStringLiteral("play referer")), k.kept != k.referer) << log.joined();
    }
}

TEST_F(LaunchTest, UserCentreAdvertisingOffKeepsTheStoredOneAndStillNotifies) {
    storeHostList();
    backend::Fault off;
    off.kind = backend::Fault::Kind::Body;
    VazAvaVud& c = wiredController();
    c.setUserCenterAdData(QJsonObject{{"pic", "kept.png"}});
    off.body = server->encryptedReply(R"({"is_ad":0,"ad_info":{"pic":"new.png"}})");
    server->setFault("/App/UserInfo/backUserAd", off);
    int notices = 0;
    kit::NotificationCenter::defaultCenter().addObserver(this, AppNotification::userCenterAdUpdate,
                                                         [&] { ++notices; });
    c.getUserCenterAdInfo();
    settle();
    kit::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(c.hasUserCenterAd());
    EXPECT_EQ(c.userCenterAdData().value("pic"), QJsonValue("kept.png"));
}

TEST_F(LaunchTest, HomeTabsSkipTheTopicsEntryInTheServersOrder) {
    storeHostList();
    backend::Fault tabs;
    tabs.kind = backend::Fault::Kind::Body;
    tabs.body = server->encryptedReply(
        R"([{"name":"A","pid":"1"},{"name":"专题","pid":"2"},{"name":"B","pid":"3"}])");
    server->setFault("/App/Index/indexPid", tabs);
    VazAvaVud& c = wiredController();
    c.getHomeNavData();
    settle();
    EXPECT_EQ(c.homeNavTitles(), (QJsonArray{"A", "B"}));
    ASSERT_EQ(c.homeDataArrays().size(), 2);
    EXPECT_EQ(c.homeDataArrays()[1].toObject().value("pid"), QJsonValue("3"));

    // A reply that cannot be walked leaves the lists as they were.
    tabs.body = server->encryptedReply(R"([{"name":"C"},7])");
    server->setFault("/App/Index/indexPid", tabs);
    c.getHomeNavData();
    settle();
    EXPECT_TRUE(feedback->toasts.contains("首页标题返回数据出错"));
    EXPECT_EQ(c.homeNavTitles(), (QJsonArray{"A", "B"}));
}

// The window comes from the program's download environment through the API client, at launch
// and again on becoming active; the reply is read like every reply (texts are numbers).
TEST_F(LaunchTest, ProgramAsksForTheDownloadWindowAtLaunchAndOnBecomingActive) {
    storeHostList();
    backend::Fault window;
    window.kind = backend::Fault::Kind::Body;
    window.body = server->encryptedReply(R"({"begin_time":"1","end_time":"6"})");
    server->setFault("/App/Config/cacheTime", window);
    VazAvaVud& c = wiredController();
    c.initUserLocalData();
    settle();
    server->clearLog();
    c.qzplayobj_didFinishLaunchingWithApplication();
    settle();
    EXPECT_EQ(apiPaths().count("/App/Config/cacheTime"), 1);
    auto& downloads = MediaCacheManager::manager();
    EXPECT_TRUE(downloads.hasGetLimit());
    EXPECT_EQ(downloads.limitCacheStartTime(), 1);
    EXPECT_EQ(downloads.limitCacheEndTime(), 6);

    const std::size_t mark = logSize();
    c.qzplayobj_applicationDidBecomeActive();
    settle();
    // The activation asks; the device login that the network watch may start asks again.
    EXPECT_GE(apiPaths(mark).count("/App/Config/cacheTime"), 1);

    // The demo catalogue's window ends at hour 24, which no clock shows: it leaves the window
    // as it was rather than pausing downloads all day.
    server->clearFaults();
    downloads.reset();
    downloads.getLimitCacheMediaTime();
    settle();
    EXPECT_TRUE(downloads.hasGetLimit());
    EXPECT_EQ(downloads.limitCacheEndTime(), 0);
    EXPECT_FALSE(downloads.isLimitCache());
}

TEST_F(LaunchTest, LaunchStepStylesTheProgressIndicatorAndSetsUpSharing) {
    storeHostList();
    auto share = std::make_shared<kit::RecordingShareService>();
    kit::ShareService::install(share);
    kit::ui::ProgressHud::resetAppearance();
    VazAvaVud& c = wiredController();
    c.qzplayobj_didFinishLaunchingWithApplication();
    settle();

    ASSERT_EQ(share->setups.size(), 1u);
    EXPECT_TRUE(share->setups[0].production);
    EXPECT_TRUE(share->setups[0].appKey.isEmpty());
    EXPECT_EQ(share->setups[0].weChatAppId, "wx5b9d2e1c7a40f3d6");

    // Only the spinner shows: the box behind it is transparent.
    kit::ui::Window window(QSize(375, 812));
    window.makeKey();
    kit::ui::ProgressHud::show();
    ASSERT_NE(kit::ui::ProgressHud::hudView(), nullptr);
    const auto subviews = kit::ui::ProgressHud::hudView()->subviews();
    ASSERT_FALSE(subviews.empty());
    EXPECT_EQ(subviews.front()->backgroundColor().alpha(), 0);
    kit::ui::ProgressHud::dismiss();
    kit::ui::ProgressHud::resetAppearance();
    kit::ShareService::install(nullptr);
}

// The program's request context: comments carry the model name of the device table and the
// system version, not the kernel's name.
TEST_F(LaunchTest, CommentsCarryTheModelNameFromTheDeviceTable) {
    storeHostList();
    wiredController();
    server->clearLog();
    QZRequestManager::manger().addCommentWithDataDic(
        QJsonObject{{"vod_id", "1"}, {"vod_comment", "好看"}}, [](auto&) {}, [](auto&) {});
    settle();
    bool sent = false;
    for (const auto& entry : server->requestLog()) {
        if (entry.path != "/App/VodComment/addComment")
            continue;
        sent = true;
        const QJsonObject params = entry.params.toObject();
        EXPECT_EQ(params.value("phone_init").toString(), Tools::getCurrentDeviceModel());
        EXPECT_FALSE(params.value("phone_init").toString().startsWith(QSysInfo::kernelType()));
        EXPECT_FALSE(params.value("phone_os").toString().isEmpty());
    }
    EXPECT_TRUE(sent);
}

// The helpers' hooks and the download environment hand the controller's play referer to every
// media sender; a referer that could end a header line is sent by none of them.
TEST_F(LaunchTest, MediaSendersCarryTheControllersRefererOnlyWhenItIsASafeHeader) {
    QTemporaryDir media;
    QFile playlist(media.path() + "/a.m3u8");
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n#EXTINF:1,\na.ts\n#EXT-X-ENDLIST\n");
    playlist.close();
    testsupport::TestMediaServer mediaServer(media.path().toStdString());
    const QString url = QString::fromStdString(mediaServer.url("/a.m3u8"));
    VazAvaVud& c = wiredController();

    struct Case {
        const char* name;
        QString referer;
        std::string sent;
    } cases[] = {
        {"plain referer", "https://ref.example/", "https://ref.example/"},
        {"CR LF and a second header", "https://ref.example/\r\nX-Injected: 1", ""},
        {"a bare line feed", "https://ref.example/\nX-Injected: 1", ""},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.name);
        c.setPlayRef(c2.referer);
        mediaServer.clearLog();
        Tools::getM3U8WithUrl(url);
        QByteArray body;
        MediaHttpClient().get(url, DownloadEnvironment::current().playRef(), &body);
        const auto requests = mediaServer.requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& r : requests) {
            EXPECT_EQ(r.header("referer"), c2.sent);
            EXPECT_EQ(r.header("x-injected"), "");
        }
    }
    mediaServer.stop();
}

} // namespace
