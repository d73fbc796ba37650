// VazAvaVud: creation, the persisted settings (setters that write through, the restore at start)
// and the plain shared state. The launch sequence, the life cycle and the local services live in
// VazAvaVudLaunch.cpp, VazAvaVudLifeCycle.cpp and VazAvaVudServices.cpp.
#include "app/VazAvaVud.h"

#include "app/AppNotifications.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVudLoginRefresher.h"
#include "app/VazAvaVudRequestContext.h"
#include "kit/core/Settings.h"
#include "kit/core/Timer.h"
#include "kit/net/LocalFileServer.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/RequestFeedback.h"
#include "store/LocalDBManager.h"
#include "store/QRXDao.h"

#include <QLoggingCategory>

// Creates the single controller on demand and keeps its shared state in step with the settings
// store. Setters of persisted fields change the member first and then write it through persist(),
// so the running application uses a new value even when the store refuses it. initUserLocalData
// reads the stored values back at start and sends many of them through the same setters, which
// also writes the defaults for missing ones. The share fields, shareId and channelTitle are not
// persisted here and are read and written under m_crossThreadMutex.
Q_LOGGING_CATEGORY(lcController, "velmora.controller")

namespace {

namespace Key {
// These texts are the stored format: changing one, odd spelling included, cuts the application off
// from values already saved under it. Names need not match the member they serve;
// isFirstPlayMedia, for example, holds the reverse of m_isFirstUseApp.
const QString isCellularDown = QStringLiteral("isCellularDown");
const QString indexTipHistory = QStringLiteral("indextiphistory");
const QString autoPlayNextMedia = QStringLiteral("userautoplaynextmedia");
const QString allowCellurCacheMedia = QStringLiteral("allowcellularcachemedia");
const QString isFirstCacheMedia = QStringLiteral("isFirstCacheMedia");
const QString isFirstPlayMedia = QStringLiteral("isFirstPlayMedia");
const QString isFirstLoginApp = QStringLiteral("isFirstLoginApp");
const QString launchAdID = QStringLiteral("launchadid");
const QString launchAdUrl = QStringLiteral("launchadjunmpurl");
const QString launchAdImageUrl = QStringLiteral("launchadimageurl");
const QString launchAdEndTime = QStringLiteral("launchadendtime");
const QString launchShowTime = QStringLiteral("launchadshowtime");
const QString launchBackgroundTime = QStringLiteral("launchadbackgroundtime");
const QString launchIntervalTime = QStringLiteral("launchIntervalTime");
const QString lastTerminateTime = QStringLiteral("lastTerminatetime");
const QString netType = QStringLiteral("APPNettype");
const QString userCenterAdData = QStringLiteral("usercenteradinfo");
const QString siftDataSource = QStringLiteral("siftdatadic");
const QString homeNavTitles = QStringLiteral("homenavtitlesarray");
const QString homeDataArrays = QStringLiteral("homenavdataarray");
const QString lastTipSetAlertTime = QStringLiteral("lasttipalerttime");
const QString nowSecret = QStringLiteral("nowsceretplay");
const QString lastSuccessHostPath = QStringLiteral("lastSuccessHostUrl");
} // namespace Key

// Switches are stored as text, so a missing key can be told from "off". Which constant a reader
// compares with decides the default: switchValue tests against kOff and so defaults to on.
const QString kOn = QStringLiteral("2222");
const QString kOff = QStringLiteral("1111");

// Guards the pointer only, not the controller's fields. The pointer is a plain one, so no
// destructor runs for the controller when the process exits.
std::mutex g_instanceMutex;
VazAvaVud* g_instance = nullptr;

// "2222" on, "1111" off, anything else (a missing key included) on.
bool switchValue(const QString& key) {
    return kit::Settings::standard().string(key) != kOff;
}

} // namespace

VazAvaVud& VazAvaVud::defaultObj() {
    // The lock is held while the constructor runs, so two threads cannot build two instances. The
    // mutex is not recursive: nothing the constructor calls on this thread may call defaultObj(),
    // or it would deadlock.
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new VazAvaVud();
    return *g_instance;
}

void VazAvaVud::resetForTesting() {
    VazAvaVud* old = nullptr;
    {
        // Only the pointer is taken out under the lock. The delete follows after its release, so
        // the destructor's work on the timer and the server does not hold up or deadlock a caller
        // of defaultObj().
        std::lock_guard lock(g_instanceMutex);
        old = g_instance;
        g_instance = nullptr;
    }
    delete old;
    RequestContext::setCurrent(nullptr);
    store::LocalDBManager::manager().setLoginRefresher(nullptr);
}

// Starts with a NoScreenRouter so that screenRouter() has something to return before the shell
// sets its own. The context and the refresher registered here are cleared again by
// resetForTesting, not by the destructor.
VazAvaVud::VazAvaVud() : m_router(std::make_shared<NoScreenRouter>()) {
    m_loacalipv4 = QStringLiteral("127.0.0.1");
    addNtf();
    // The API client reads the token pair, the preferred host and the network type from here.
    RequestContext::setCurrent(std::make_shared<VazAvaVudRequestContext>());
    // A device login refreshes the user and the start-up data through here.
    store::LocalDBManager::manager().setLoginRefresher(std::make_shared<VazAvaVudLoginRefresher>());
}

// The flag is cleared before the timer and the server are stopped, so callbacks wrapped by
// guarded() that fire from then on do nothing. The wrappers hold it weakly, so they also do
// nothing once the member itself is gone. The destructor has to be defined in a file that includes
// LocalFileServer.h, because the header only forward-declares the class and unique_ptr needs the
// full type to delete it.
VazAvaVud::~VazAvaVud() {
    *m_alive = false;
    if (m_sleepTimer)
        m_sleepTimer->cancel();
    if (m_localServer)
        m_localServer->stop();
}

void VazAvaVud::addNtf() {
    // The callback captures this, so the subscription belongs in a member that ends with the
    // instance.
    m_observations.observe(AppNotification::OpenOrCloseAllowCacheMedia,
                           [this] { checkNetTypeWhenCacheMedia(); });
}

void VazAvaVud::setScreenRouter(std::shared_ptr<ScreenRouter> router) {
    // A null router is replaced rather than stored, which keeps m_router non-null and lets
    // screenRouter() dereference it without a check.
    m_router = router ? std::move(router) : std::make_shared<NoScreenRouter>();
}

ScreenRouter& VazAvaVud::screenRouter() const {
    return *m_router;
}

void VazAvaVud::showToast(const QString& text) {
    RequestFeedback::current().showToast(text);
}

// The one way from the setters to the settings store. An undefined value removes the key and
// counts as success; anything else is offered to the store, whose refusal is logged and returned
// as false. Callers have already changed their member by then, and a failure does not roll it
// back, so memory and store can differ until the next successful write or restart.
bool VazAvaVud::persist(const QString& key, const QJsonValue& value, const QString& failureToast) {
    QString error;
    bool ok;
    if (value.isUndefined()) {
        // No value: the key goes, as assigning nothing does in the platform's store.
        kit::Settings::standard().remove(key);
        ok = true;
    } else {
        // What the controller keeps comes from replies or is a switch or a time: a reply too
        // large to keep is used in this run only, without a word to the user.
        ok = kit::Settings::standard().setReplyValue(key, value, &error);
    }
    if (!ok) {
        qCWarning(lcController).noquote() << error;
        // The toast is kept for refused values that contain a null. A refusal for another reason,
        // such as size, reaches only the log, even when the caller gave a text.
        if (!failureToast.isEmpty() && kit::containsNull(value))
            showToast(failureToast);
    }
    return ok;
}

void VazAvaVud::persistSwitch(const QString& key, bool on) {
    persist(key, on ? kOn : kOff);
}

QString VazAvaVud::textOf(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        double d = value.toDouble();
        // Whole numbers go through an integer so that they print without an exponent: 12345678
        // gives "12345678", where QString::number on the double would give "1.23457e+07". A
        // fraction such as 1.5 stays "1.5". Booleans, null, arrays and objects fall through to the
        // empty string.
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    return {};
}

// ---- restore at start ----

void VazAvaVud::initUserLocalData() {
    auto& settings = kit::Settings::standard();

    // 1. The local database and its tables.
    store::QRXDao& dao = store::QRXDao::dao();
    dao.dbInit();
    dao.createCacheMediaTable();
    dao.createPlayMediaTable();
    dao.createCacheMediaPlayTable();

    // 2. The download queue.
    if (m_downloadHooks.getCacheData)
        m_downloadHooks.getCacheData();

    // 3. A fresh current user, given its stored fields.
    auto user = std::make_shared<model::UserModel>();
    setUserModel(user);
    user->restorePersistedFields();

    // 4. The three switches; each key exists afterwards.
    setIndexTipHistory(switchValue(Key::indexTipHistory));
    // Reading and then setting looks circular, but the setter writes the value back, which is how
    // a missing key becomes "2222" on the first start.
    setAutoPlayNextMedia(switchValue(Key::autoPlayNextMedia));
    setAllowCellurCacheMedia(switchValue(Key::allowCellurCacheMedia));

    // 5. The first-download hint, stored the other way round.
    setIsFirstCacheMedia(settings.string(Key::isFirstCacheMedia) != kOn);

    // 6. The launch advertising; a stored 0 counts as missing.
    setLaunchAdID(settings.value(Key::launchAdID));
    setLaunchAdUrl(settings.value(Key::launchAdUrl));
    setLaunchAdImageUrl(settings.value(Key::launchAdImageUrl));
    // The numbers go straight into the members, so a usable stored value is not written again.
    // Only a 0 goes through the setter, which puts the default in both the member and the store.
    m_launchBackgroundTime =
        static_cast<std::uint64_t>(settings.integer(Key::launchBackgroundTime));
    m_launchShowTime = static_cast<std::uint64_t>(settings.integer(Key::launchShowTime));
    m_launchAdEndTime = settings.value(Key::launchAdEndTime);
    if (m_launchBackgroundTime == 0)
        setLaunchBackgroundTime(300);
    if (m_launchShowTime == 0)
        setLaunchShowTime(5);

    // 7. The launch interval.
    m_lastTerminateTime = static_cast<std::uint64_t>(settings.integer(Key::lastTerminateTime));
    m_launchIntervalShowTime =
        static_cast<std::uint64_t>(settings.integer(Key::launchIntervalTime));
    if (m_launchIntervalShowTime == 0)
        setLaunchIntervalShowTime(10);

    // 8. Data fetched at the last run.
    setUserCenterAdData(settings.object(Key::userCenterAdData));
    // Assigned directly, unlike its neighbours, so the stored filter data is not rewritten at
    // start.
    m_siftDataSource = settings.object(Key::siftDataSource);
    setHomeNavTitles(settings.array(Key::homeNavTitles));
    setHomeDataArrays(settings.array(Key::homeDataArrays));

    // 9. The network type.
    setNetType(static_cast<std::uint64_t>(settings.integer(Key::netType)));

    // 10.
    QString tipTime = settings.string(Key::lastTipSetAlertTime);
    // The placeholder keeps the field from being empty, and the setter stores it, so the next
    // start reads "000000" back.
    setLastTipSetAlertTime(tipTime.isEmpty() ? QStringLiteral("000000") : tipTime);

    // 11. Stored directly, not written back.
    m_isFirstUseApp = !settings.boolean(Key::isFirstPlayMedia);
    m_isFirstLoginApp = settings.boolean(Key::isFirstLoginApp);

    // 12. The sleep timer starts off.
    setHasClosePlayerTime(0);
    setTimeOption(0);

    // 13. The play-over-cellular flag; a stored value that is not text is dropped.
    QJsonValue cellular = settings.value(Key::isCellularDown);
    // The undefined check comes first because a missing key is not a string either, and it should
    // take the other branch instead of being removed.
    if (!cellular.isUndefined() && !cellular.isString()) {
        settings.remove(Key::isCellularDown);
        user->setIsCelluar(true);
    } else {
        // A missing key converts to empty text, which differs from "1111", so the flag is on
        // unless the store holds exactly the off text.
        user->setIsCelluar(cellular.toString() != kOff);
    }
}

// ---- persisting setters ----

std::shared_ptr<model::UserModel> VazAvaVud::userModel() const {
    return model::UserModel::current();
}

void VazAvaVud::setUserModel(std::shared_ptr<model::UserModel> user) {
    model::UserModel::setCurrent(std::move(user));
}

QString VazAvaVud::nowSecret() {
    // The store wins over the member on every call, so a key changed there by other code is picked
    // up. The text "null" counts as missing too. Until a usable key is stored, each call asks for
    // one again through getNowSecretRquest().
    m_nowSecret = kit::Settings::standard().string(Key::nowSecret);
    if (m_nowSecret.isEmpty() || m_nowSecret == QLatin1String("null"))
        getNowSecretRquest();
    return m_nowSecret;
}

void VazAvaVud::setNowSecret(const QString& secret) {
    m_nowSecret = secret;
    persist(Key::nowSecret, secret);
}

QString VazAvaVud::shareId() const {
    // The returned copy is made before the guard releases the lock, so the caller owns a value
    // that no other thread changes. The same mutex covers the share fields below and is not
    // recursive, so these accessors must not be called by code that already holds it.
    std::lock_guard lock(m_crossThreadMutex);
    return m_shareId;
}

void VazAvaVud::setShareId(const QString& id) {
    std::lock_guard lock(m_crossThreadMutex);
    m_shareId = id;
}

QString VazAvaVud::channelTitle() const {
    std::lock_guard lock(m_crossThreadMutex);
    return m_channelTitle;
}

void VazAvaVud::setChannelTitle(const QString& channel) {
    std::lock_guard lock(m_crossThreadMutex);
    m_channelTitle = channel;
}

void VazAvaVud::setNetType(std::uint64_t type) {
    m_netType = type;
    // QJsonValue has no constructor for unsigned 64-bit numbers, and the implicit conversion would
    // be ambiguous; the cast picks the qint64 one. The other setters for times and durations do
    // the same.
    persist(Key::netType, static_cast<qint64>(type));
}

void VazAvaVud::setLastSuccessHostPath(const QString& path) {
    // The built-in fallback host is never remembered as the preferred one.
    if (path != NetConfig::fallbackHost())
        m_lastSuccessHostPath = path;
    // Runs for the fallback host as well, and then writes the path already held.
    persist(Key::lastSuccessHostPath, m_lastSuccessHostPath);
}

void VazAvaVud::setLastTerminateTime(std::uint64_t time) {
    m_lastTerminateTime = time;
    persist(Key::lastTerminateTime, static_cast<qint64>(time));
}

void VazAvaVud::setLaunchIntervalShowTime(std::uint64_t seconds) {
    m_launchIntervalShowTime = seconds;
    persist(Key::launchIntervalTime, static_cast<qint64>(seconds));
}

void VazAvaVud::setLaunchShowTime(std::uint64_t seconds) {
    m_launchShowTime = seconds;
    persist(Key::launchShowTime, static_cast<qint64>(seconds));
}

void VazAvaVud::setLaunchBackgroundTime(std::uint64_t seconds) {
    m_launchBackgroundTime = seconds;
    persist(Key::launchBackgroundTime, static_cast<qint64>(seconds));
}

void VazAvaVud::setLaunchAdID(const QJsonValue& value) {
    m_launchAdID = value;
    persist(Key::launchAdID, value, QStringLiteral("启动页跳转数据获取异常！"));
}

void VazAvaVud::setLaunchAdUrl(const QJsonValue& value) {
    m_launchAdUrl = value;
    persist(Key::launchAdUrl, value, QStringLiteral("启动页跳转数据获取异常！"));
}

void VazAvaVud::setLaunchAdImageUrl(const QJsonValue& value) {
    m_launchAdImageUrl = value;
    persist(Key::launchAdImageUrl, value, QStringLiteral("启动页图片数据获取异常！"));
}

void VazAvaVud::setLaunchAdEndTime(const QJsonValue& value) {
    m_launchAdEndTime = value;
    // No toast text is passed, so a refused end time is only logged, unlike the launch fields
    // above.
    persist(Key::launchAdEndTime, value);
}

void VazAvaVud::setIsFirstLoginApp(bool value) {
    m_isFirstLoginApp = value;
    persist(Key::isFirstLoginApp, value);
}

void VazAvaVud::setIndexTipHistory(bool on) {
    m_indexTipHistory = on;
    persistSwitch(Key::indexTipHistory, on);
}

void VazAvaVud::setAutoPlayNextMedia(bool on) {
    m_autoPlayNextMedia = on;
    persistSwitch(Key::autoPlayNextMedia, on);
}

void VazAvaVud::setAllowCellurCacheMedia(bool on) {
    m_allowCellurCacheMedia = on;
    persistSwitch(Key::allowCellurCacheMedia, on);
}

void VazAvaVud::setIsFirstCacheMedia(bool value) {
    // The restore tests for "not 2222", so a missing key means the hint is due. Setting true
    // stores "1111", which still reads as due at the next start; setting false stores "2222",
    // which ends it.
    m_isFirstCacheMedia = value;
    // The reverse of the switches: "1111" while the first-download hint is still due.
    persist(Key::isFirstCacheMedia, value ? kOff : kOn);
}

void VazAvaVud::setIsFirstUseApp(bool value) {
    m_isFirstUseApp = value;
    // Stored reversed, in line with the restore: setting false here stores true, which
    // initUserLocalData negates back to false at the next start.
    persist(Key::isFirstPlayMedia, !value);
}

void VazAvaVud::setLastTipSetAlertTime(const QString& time) {
    m_lastTipSetAlertTime = time;
    persist(Key::lastTipSetAlertTime, time);
}

// An empty list or dictionary stands for "none": its key is removed rather than stored empty.
void VazAvaVud::setHomeNavTitles(const QJsonArray& titles) {
    // The member takes the list as given, empty or not; only the stored form changes. The two
    // branches below are wrapped in QJsonValue because an array and Undefined share no type for
    // the conditional operator.
    m_homeNavTitles = titles;
    persist(Key::homeNavTitles,
            titles.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(titles),
            QStringLiteral("首页导航数据获取异常！"));
}

void VazAvaVud::setHomeDataArrays(const QJsonArray& entries) {
    m_homeDataArrays = entries;
    persist(Key::homeDataArrays,
            entries.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(entries),
            QStringLiteral("首页数据获取异常！"));
}

void VazAvaVud::setSiftDataSource(const QJsonObject& data) {
    m_siftDataSource = data;
    persist(Key::siftDataSource,
            data.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(data),
            QStringLiteral("筛选数据获取异常！"));
}

void VazAvaVud::setUserCenterAdData(const QJsonObject& data) {
    m_userCenterAdData = data;
    persist(Key::userCenterAdData,
            data.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(data),
            QStringLiteral("用户中心数据获取异常！"));
}

QImage VazAvaVud::shareBgImage() const {
    // QImage shares its pixels between copies until one is modified, so copying under the lock
    // stays cheap even for a large picture.
    std::lock_guard lock(m_crossThreadMutex);
    return m_shareBgImage;
}

void VazAvaVud::setShareBgImage(const QImage& image) {
    std::lock_guard lock(m_crossThreadMutex);
    m_shareBgImage = image;
}

QString VazAvaVud::shareHostUrl() const {
    std::lock_guard lock(m_crossThreadMutex);
    return m_shareHostUrl;
}

void VazAvaVud::setShareHostUrl(const QString& url) {
    std::lock_guard lock(m_crossThreadMutex);
    m_shareHostUrl = url;
}

QImage VazAvaVud::shareIcon() const {
    std::lock_guard lock(m_crossThreadMutex);
    return m_shareIcon;
}

void VazAvaVud::setShareIcon(const QImage& image) {
    std::lock_guard lock(m_crossThreadMutex);
    m_shareIcon = image;
}
