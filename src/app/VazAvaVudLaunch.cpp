// VazAvaVud's launch step, its first requests and the operations other parts call again later:
// the play key, the device login, the user information, the home tabs, the user-centre
// advertising and the share data. Each acts only on a reply whose "code" is 200.
#include "app/VazAvaVud.h"

#include "app/AppNotifications.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"
#include "kit/core/WebAddress.h"
#include "kit/net/HttpClient.h"
#include "kit/services/AnalyticsService.h"
#include "kit/services/InstallAttribution.h"
#include "kit/services/PushService.h"
#include "kit/services/ShareService.h"
#include "kit/ui/ImageCache.h"
#include "model/ReplyValue.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "net/RequestContext.h"
#include "store/LocalDBManager.h"
#include "util/Tools.h"

#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QSizeF>

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace {

using model::ReplyValue::integer;

using model::ReplyValue::isSuccess;

QJsonValue dataOf(const QJsonObject& reply) {
    return reply.value(QStringLiteral("data"));
}

void ignoreFailure(const kit::HttpError&) {}

// The referer goes with every media request and every casting relay path; a real one is a page
// address, so a longer one is the backend misbehaving and is not taken.
constexpr qsizetype kPlayRefLimit = 4 * 1024;

// The services' ids for this installation: configuration, which clearing the settings keeps.
const kit::KeptSetting kAnalyticsAppKey("services.analyticsAppKey");
const kit::KeptSetting kWeChatAppId("services.wechatAppId");
const kit::KeptSetting kWeChatAppSecret("services.wechatAppSecret");

// The analytics vendor's key for this application: a setting, with the shipped value as default.
QString analyticsAppKey() {
    return kit::Settings::standard().string(kAnalyticsAppKey, QStringLiteral("velmora-analytics"));
}

// The share poster is drawn 750 x 1040 points and its icon 48 points wide.
constexpr QSizeF kSharePictureSize(750, 1040);
constexpr QSizeF kShareIconSize(48, 48);

// Fetches a share picture through the image cache: its bytes and decoded size bounded as every
// picture's, decoded off the main thread and held at no more than `points` on this screen.
// `done` gets a null image on any failure.
void fetchImage(const QString& address, const QSizeF& points,
                std::function<void(const QImage&)> done) {
    const QUrl url(address);
    if (!kit::isWebAddress(url)) {
        done(QImage());
        return;
    }
    const QSize box = kit::ui::ImageCache::pixelBox(points, Tools::mainScreenScale());
    kit::ui::ImageCache::shared().load(
        url, box,
        [done](const kit::ui::AnimatedImage& image, const QString&) { done(image.first()); });
}

} // namespace

// ---- launch step ----

void VazAvaVud::qzplayobj_didFinishLaunchingWithApplication(const QJsonObject&) {
    Tools::setHUD();
    registerAPNS();

    QZRequestManager& api = QZRequestManager::manger();
    if (!api.requestHostUrls().isEmpty()) {
        startNetRequest();
        api.getApiHostUrlsSussess([](const QJsonObject&) {}, ignoreFailure);
        return;
    }
    // No stored host list: the first requests start once, after the list request succeeded or
    // failed, whichever callback comes first.
    auto started = std::make_shared<bool>(false);
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    auto startOnce = [this, started, alive] {
        auto stillAlive = alive.lock();
        if (!*started && stillAlive && *stillAlive)
            startNetRequest();
        *started = true;
    };
    api.getApiHostUrlsSussess([startOnce](const QJsonObject&) { startOnce(); },
                              [startOnce](const kit::HttpError&) { startOnce(); });
}

void VazAvaVud::startNetRequest() {
    getNowSecretRquest();
    getHomeNavData();
    initNetData();
    initSDKs();
}

void VazAvaVud::initNetData() {
    getNowSecretRquest();
    if (m_adHooks.getMediaPlatBottomAdData)
        m_adHooks.getMediaPlatBottomAdData();
    if (m_adHooks.getCacheTopAdData)
        m_adHooks.getCacheTopAdData();
    if (m_downloadHooks.getLimitCacheMediaTime)
        m_downloadHooks.getLimitCacheMediaTime();
    getNetShareData();
    getUserCenterAdInfo();

    QZRequestManager& api = QZRequestManager::manger();
    api.getLaunchAdsWithPath(QString(), guarded([this](const QJsonObject& reply) {
                                 if (isSuccess(reply))
                                     applyLaunchAdReply(dataOf(reply).toObject());
                             }),
                             ignoreFailure);
    api.getMediaSiftSuccess(guarded([this](const QJsonObject& reply) {
                                if (isSuccess(reply))
                                    setSiftDataSource(dataOf(reply).toObject());
                            }),
                            ignoreFailure);
    api.getSearchOrderWordsSuccess(guarded([this](const QJsonObject& reply) {
                                       if (isSuccess(reply))
                                           setSearchOrderArray(dataOf(reply).toArray());
                                   }),
                                   ignoreFailure);
}

void VazAvaVud::applyLaunchAdReply(const QJsonObject& data) {
    setLaunchAdID(data.value(QStringLiteral("id")));
    setLaunchAdImageUrl(data.value(QStringLiteral("pic_url")));
    setLaunchAdUrl(data.value(QStringLiteral("jump_url")));
    setLaunchAdName(model::ReplyValue::rawText(data, QStringLiteral("ad_name")));
    setLaunchAdEndTime(data.value(QStringLiteral("ex_time")));
    setLaunchShowTime(static_cast<std::uint64_t>(integer(data, QStringLiteral("show_time"))));
    setLaunchBackgroundTime(
        static_cast<std::uint64_t>(integer(data, QStringLiteral("count_time"))));
    setLaunchIntervalShowTime(
        static_cast<std::uint64_t>(integer(data, QStringLiteral("start_time"))));
}

// ---- play key ----

void VazAvaVud::getNowSecretRquest() {
    QZRequestManager::manger().getNowSecretSussess(
        guarded([this](const QJsonObject& reply) {
            if (!isSuccess(reply))
                return;
            const QJsonObject data = dataOf(reply).toObject();
            setNowSecret(model::ReplyValue::rawText(data, QStringLiteral("playKey")));
            const QString ref = model::ReplyValue::rawText(data, QStringLiteral("playRef"));
            if (ref.toUtf8().size() > kPlayRefLimit)
                qCWarning(lcController)
                    << "the play referer is longer than" << kPlayRefLimit << "bytes: ignored";
            else
                setPlayRef(ref);
        }),
        ignoreFailure);
}

// ---- device login ----

void VazAvaVud::registDevice() {
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    kit::InstallAttribution::shared().getInstallParams([this, alive](const kit::InstallParams& p) {
        auto stillAlive = alive.lock();
        if (!stillAlive || !*stillAlive)
            return;
        if (!p.data.isEmpty())
            setShareId(model::ReplyValue::rawText(p.data, QStringLiteral("recommend")));
        setChannelTitle(p.channelCode.isEmpty() ? QStringLiteral("null") : p.channelCode);

        const QString channel = channelTitle();
        auto& analytics = kit::AnalyticsService::shared();
        analytics.start(analyticsAppKey(),
                        channel == QLatin1String("null") ? QStringLiteral("official") : channel);
        analytics.setLogEnabled(false);

        // The attribution service may answer on its own thread; requests start on the main one.
        kit::onMain([this, alive] {
            auto running = alive.lock();
            if (!running || !*running)
                return;
            // Without the stored device id the backend would make a new user of this device.
            if (RequestContext::current().deviceId().isEmpty()) {
                qCWarning(lcController) << "no device id can be read: no device login this run";
                return;
            }
            QZRequestManager::manger().userLoginWithsuccess(
                guarded([this](const QJsonObject& reply) {
                    if (!isSuccess(reply))
                        return;
                    const QJsonObject data = dataOf(reply).toObject();
                    auto user = userModel();
                    user->setToken(model::ReplyValue::rawText(data, QStringLiteral("token")));
                    user->setToken_id(model::ReplyValue::rawText(data, QStringLiteral("token_id")));
                    setServerVersionCode(
                        model::ReplyValue::rawText(data, QStringLiteral("serverCode")));
                    kit::InstallAttribution::shared().reportRegister();
                    store::LocalDBManager::manager().userLogin();
                }),
                ignoreFailure);
        });
    });
}

void VazAvaVud::getUserInfo() {
    auto user = userModel();
    if (!user || user->token().isEmpty())
        return;
    const std::uint64_t editsWhenAsked = m_userRecordEdits;
    QZRequestManager::manger().userGetInfoSuccess(
        guarded([this, editsWhenAsked](const QJsonObject& reply) {
            if (editsWhenAsked != m_userRecordEdits)
                return; // overtaken by a change made here since
            if (isSuccess(reply))
                setUserModel(model::UserModel::initWithDic(dataOf(reply).toObject()));
        }),
        ignoreFailure);
}

// ---- home tabs, user-centre advertising, share data ----

void VazAvaVud::getHomeNavData() {
    QZRequestManager::manger().getIndexPid(
        guarded([this](const QJsonObject& reply) {
            if (!isSuccess(reply))
                return;
            const QJsonValue data = dataOf(reply);
            if (!data.isArray()) {
                showToast(QStringLiteral("首页标题返回数据出错"));
                return;
            }
            QJsonArray titles;
            QJsonArray entries;
            for (const QJsonValue& entry : data.toArray()) {
                const QJsonValue name = entry.toObject().value(QStringLiteral("name"));
                if (!entry.isObject() || !name.isString()) {
                    // An entry without a name text cannot make a tab: the reply is unusable.
                    showToast(QStringLiteral("首页标题返回数据出错"));
                    return;
                }
                if (name.toString() == QStringLiteral("专题"))
                    continue; // the topics have a tab of their own
                titles.append(name);
                entries.append(entry);
            }
            setHomeNavTitles(titles);
            setHomeDataArrays(entries);
        }),
        ignoreFailure);
}

void VazAvaVud::getUserCenterAdInfo() {
    QZRequestManager::manger().getUserCenterAdSussess(
        guarded([this](const QJsonObject& reply) {
            if (!isSuccess(reply))
                return;
            const QJsonObject data = dataOf(reply).toObject();
            setHasUserCenterAd(model::ReplyValue::flag(data, QStringLiteral("is_ad")));
            const QJsonValue info = data.value(QStringLiteral("ad_info"));
            if (hasUserCenterAd() && info.isObject())
                setUserCenterAdData(info.toObject());
            kit::NotificationCenter::defaultCenter().post(AppNotification::userCenterAdUpdate);
        }),
        ignoreFailure);
}

// The poster's background, then its page address, then its icon, in that order. The images
// are fetched one after the other by the main thread's HTTP client and stored there, so screens
// never read a field while another thread writes it.
void VazAvaVud::getNetShareData() {
    requestShareData(true);
}

void VazAvaVud::requestShareData(bool withIcon, std::function<void()> stored) {
    QZRequestManager::manger().getNewShareInfoSuccess(
        guarded([this, withIcon, stored](const QJsonObject& reply) {
            if (!isSuccess(reply))
                return;
            const QJsonObject data = dataOf(reply).toObject();
            fetchImage(
                data.value(QStringLiteral("share_pic")).toString(), kSharePictureSize,
                guarded([this, data, withIcon, stored](const QImage& background) {
                    setShareBgImage(background);
                    setShareHostUrl(model::ReplyValue::rawText(data, QStringLiteral("web_url")));
                    if (withIcon)
                        fetchImage(data.value(QStringLiteral("share_icon")).toString(),
                                   kShareIconSize,
                                   guarded([this](const QImage& icon) { setShareIcon(icon); }));
                    if (stored)
                        stored();
                }));
        }),
        ignoreFailure);
}

// ---- services ----

void VazAvaVud::initSDKs() {
    initShareSDK();
    initCloudPush();
    initMobileAnalitics();
}

// The WeChat application id and secret are settings (a shipped id, no shipped secret), never
// built into the code.
void VazAvaVud::initShareSDK() {
    auto& settings = kit::Settings::standard();
    kit::ShareSetup setup;
    setup.appKey = QString();
    setup.weChatAppId = settings.string(kWeChatAppId, QStringLiteral("wx5b9d2e1c7a40f3d6"));
    setup.weChatAppSecret = settings.string(kWeChatAppSecret);
    setup.production = true;
    kit::ShareService::shared().setup(setup);
}

void VazAvaVud::registerAPNS() {
    kit::PushService::shared().requestAuthorization(guarded([this](bool granted) {
        if (!granted)
            return;
        kit::onMain(guarded([this] {
            kit::PushService::shared().registerForRemoteNotifications(
                guarded([this](const QByteArray& token, const QString& error) {
                    if (!token.isEmpty()) {
                        qzplayobj_didRegisterForRemoteNotificationsWithDeviceToken(token);
                        kit::PushService::shared().registerDeviceToken(token);
                    } else {
                        qzplayobj_didFailToRegisterForRemoteNotificationsWithError(error);
                    }
                }));
        }));
    }));
}

void VazAvaVud::checkHasHostUrls() {
    QZRequestManager& api = QZRequestManager::manger();
    if (api.requestHostUrls().isEmpty())
        api.getApiHostUrlsSussess([](const QJsonObject&) {}, ignoreFailure);
}
