// VazAvaVud: the one application controller. It holds the state the whole application shares
// (current user, network type, play key, launch-advertising fields, settings switches, data
// fetched at start, flags of the playing title), writes the persisted part through to the
// settings store, runs the launch sequence, the life cycle and network watch, the local web
// server and the sleep timer.
//
// Threads: everything runs on the main thread except where a comment says otherwise. The sleep
// timer changes hasClosePlayerTime and timeOption from a global queue; the attribution callback
// sets shareId and channelTitle wherever the service delivers it. Those fields are guarded so
// that a read from the main thread is not a data race. The share data (picture, address, icon) is
// fetched and stored on the main thread.
#pragma once

#include "app/AdvertisingHooks.h"
#include "app/DownloadQueueHooks.h"
#include "kit/core/NotificationCenter.h"
#include "kit/core/ObservableProperty.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class ScreenRouter;
class ActivityAlertDeleage;
class OverlayPresenter;

namespace model {
class UserModel;
class MediaModel;
} // namespace model

namespace kit::ui {
class ViewController;
} // namespace kit::ui

namespace kit {
class RepeatingTimer;
class LocalFileServer;
class Reachability;
} // namespace kit

class VazAvaVud {
public:
    // Created on first use, from any thread; lives for the whole process.
    static VazAvaVud& defaultObj();
    // Tests only: drops the instance (its timer, server and observations) so that the next
    // defaultObj() builds a fresh one, as a restart would.
    static void resetForTesting();

    VazAvaVud(const VazAvaVud&) = delete;
    VazAvaVud& operator=(const VazAvaVud&) = delete;
    ~VazAvaVud();

    // ---- collaborators, set at start (tests set fakes) ----
    void setScreenRouter(std::shared_ptr<ScreenRouter> router);
    ScreenRouter& screenRouter() const;
    void setDownloadQueueHooks(DownloadQueueHooks hooks) { m_downloadHooks = std::move(hooks); }
    void setAdvertisingHooks(AdvertisingHooks hooks) { m_adHooks = std::move(hooks); }

    // ---- restore at start ----
    void initUserLocalData();

    // ---- user and sign-in ----
    // The shared record of the signed-in user (model::UserModel::current()).
    std::shared_ptr<model::UserModel> userModel() const;
    void setUserModel(std::shared_ptr<model::UserModel> user);
    // The program changed the user's record itself (a confirmed avatar, say): a profile reply
    // asked for before then describes the older record, and is dropped. Main thread.
    void noteUserRecordEdited() { ++m_userRecordEdits; }
    // The play key: read from the settings on every call; when none is stored a new one is
    // requested and the (empty) stored value is still returned.
    QString nowSecret();
    void setNowSecret(const QString& secret);
    // Read by media requests on download threads, hence the lock.
    QString playRef() const {
        std::lock_guard lock(m_crossThreadMutex);
        return m_playRef;
    }
    void setPlayRef(const QString& ref) {
        std::lock_guard lock(m_crossThreadMutex);
        m_playRef = ref;
    }
    QString serverVersionCode() const { return m_serverVersionCode; }
    void setServerVersionCode(const QString& code) { m_serverVersionCode = code; }
    QString shareId() const;
    void setShareId(const QString& id);
    QString channelTitle() const;
    void setChannelTitle(const QString& channel);

    // ---- network and hosts ----
    // 0 no network, 1 undetermined, 2 cellular, 3 Wi-Fi; persisted.
    std::uint64_t netType() const { return m_netType; }
    void setNetType(std::uint64_t type);
    // 0 undetermined, 1 not restricted, 2 restricted.
    std::uint64_t cellularType() const { return m_cellularType; }
    void setCellularType(std::uint64_t type) { m_cellularType = type; }
    // The reachability monitor the network watch uses (the shared one).
    kit::Reachability& manager() const;
    QJsonArray hostList() const { return m_hostList; }
    void setHostList(const QJsonArray& list) { m_hostList = list; }
    QString lastSuccessHostPath() const { return m_lastSuccessHostPath; }
    void setLastSuccessHostPath(const QString& path);
    QString localSeverPath() const { return m_localSeverPath; }
    void setLocalSeverPath(const QString& path) { m_localSeverPath = path; }
    QString loacalipv4() const { return m_loacalipv4; }
    void setLoacalipv4(const QString& address) { m_loacalipv4 = address; }
    std::uint64_t lastToastTime() const { return m_lastToastTime; }
    void setLastToastTime(std::uint64_t time) { m_lastToastTime = time; }

    // ---- launch and life cycle ----
    std::uint64_t lastTerminateTime() const { return m_lastTerminateTime; }
    void setLastTerminateTime(std::uint64_t time);
    std::uint64_t launchIntervalShowTime() const { return m_launchIntervalShowTime; }
    void setLaunchIntervalShowTime(std::uint64_t seconds);
    std::uint64_t lastEnterBackTime() const { return m_lastEnterBackTime; }
    void setLastEnterBackTime(std::uint64_t time) { m_lastEnterBackTime = time; }
    bool isEnterBack() const { return m_isEnterBack; }
    void setIsEnterBack(bool value) { m_isEnterBack = value; }
    bool isShowAdVc() const { return m_isShowAdVc; }
    void setIsShowAdVc(bool value) { m_isShowAdVc = value; }
    bool launchAdIsShow() const { return m_launchAdIsShow; }
    void setLaunchAdIsShow(bool value) { m_launchAdIsShow = value; }
    bool isLaunchClickAd() const { return m_isLaunchClickAd; }
    void setIsLaunchClickAd(bool value) { m_isLaunchClickAd = value; }
    // The launch-advertising texts keep the reply's value as received (an id may be a number);
    // the getters give its text form, empty for none.
    QString launchAdID() const { return textOf(m_launchAdID); }
    void setLaunchAdID(const QJsonValue& value);
    QString launchAdImageUrl() const { return textOf(m_launchAdImageUrl); }
    void setLaunchAdImageUrl(const QJsonValue& value);
    QString launchAdUrl() const { return textOf(m_launchAdUrl); }
    void setLaunchAdUrl(const QJsonValue& value);
    QString launchAdName() const { return m_launchAdName; }
    void setLaunchAdName(const QString& name) { m_launchAdName = name; }
    QString launchAdEndTime() const { return textOf(m_launchAdEndTime); }
    void setLaunchAdEndTime(const QJsonValue& value);
    std::uint64_t launchShowTime() const { return m_launchShowTime; }
    void setLaunchShowTime(std::uint64_t seconds);
    std::uint64_t launchBackgroundTime() const { return m_launchBackgroundTime; }
    void setLaunchBackgroundTime(std::uint64_t seconds);
    bool isFirstLoginApp() const { return m_isFirstLoginApp; }
    void setIsFirstLoginApp(bool value);
    QJsonObject remoteData() const { return m_remoteData; }
    void setRemoteData(const QJsonObject& payload) { m_remoteData = payload; }
    QString urlVodid() const { return m_urlVodid; }
    void setUrlVodid(const QString& id) { m_urlVodid = id; }

    // ---- settings switches ----
    bool indexTipHistory() const { return m_indexTipHistory; }
    void setIndexTipHistory(bool on);
    bool autoPlayNextMedia() const { return m_autoPlayNextMedia; }
    void setAutoPlayNextMedia(bool on);
    bool allowCellurCacheMedia() const { return m_allowCellurCacheMedia; }
    void setAllowCellurCacheMedia(bool on);
    bool isFirstCacheMedia() const { return m_isFirstCacheMedia; }
    void setIsFirstCacheMedia(bool value);
    bool isFirstUseApp() const { return m_isFirstUseApp; }
    void setIsFirstUseApp(bool value);
    QString lastTipSetAlertTime() const { return m_lastTipSetAlertTime; }
    void setLastTipSetAlertTime(const QString& time);

    // ---- data fetched from the server ----
    QJsonArray homeNavTitles() const { return m_homeNavTitles; }
    void setHomeNavTitles(const QJsonArray& titles);
    QJsonArray homeDataArrays() const { return m_homeDataArrays; }
    void setHomeDataArrays(const QJsonArray& entries);
    QJsonObject siftDataSource() const { return m_siftDataSource; }
    void setSiftDataSource(const QJsonObject& data);
    QJsonArray searchOrderArray() const { return m_searchOrderArray; }
    void setSearchOrderArray(const QJsonArray& orders) { m_searchOrderArray = orders; }
    QJsonObject userCenterAdData() const { return m_userCenterAdData; }
    void setUserCenterAdData(const QJsonObject& data);
    bool hasUserCenterAd() const { return m_hasUserCenterAd; }
    void setHasUserCenterAd(bool value) { m_hasUserCenterAd = value; }
    // Set from a global queue by the share-data fetch.
    QImage shareBgImage() const;
    void setShareBgImage(const QImage& image);
    QString shareHostUrl() const;
    void setShareHostUrl(const QString& url);
    QImage shareIcon() const;
    void setShareIcon(const QImage& image);
    QJsonObject activityData() const { return m_activityData; }
    void setActivityData(const QJsonObject& data) { m_activityData = data; }
    QJsonArray payDataArray() const { return m_payDataArray; }
    void setPayDataArray(const QJsonArray& data) { m_payDataArray = data; }
    void getPayData() {}

    // ---- shared playback state ----
    QJsonObject fullAdData() const { return m_fullAdData; }
    void setFullAdData(const QJsonObject& data) { m_fullAdData = data; }
    QJsonObject centerAdData() const { return m_centerAdData; }
    void setCenterAdData(const QJsonObject& data) { m_centerAdData = data; }
    QJsonObject bottomAdData() const { return m_bottomAdData; }
    void setBottomAdData(const QJsonObject& data) { m_bottomAdData = data; }
    bool hasFullAd() const { return m_hasFullAd; }
    void setHasFullAd(bool value) { m_hasFullAd = value; }
    bool hasCenterAd() const { return m_hasCenterAd; }
    void setHasCenterAd(bool value) { m_hasCenterAd = value; }
    bool hasBottomAd() const { return m_hasBottomAd; }
    void setHasBottomAd(bool value) { m_hasBottomAd = value; }
    bool fullAdShowing() const { return m_fullAdShowing; }
    void setFullAdShowing(bool value) { m_fullAdShowing = value; }
    bool centerAdShowing() const { return m_centerAdShowing; }
    void setCenterAdShowing(bool value) { m_centerAdShowing = value; }
    bool mediaIslinking() const { return m_mediaIslinking; }
    void setMediaIslinking(bool value) { m_mediaIslinking = value; }
    bool isScreenFull() const { return m_isScreenFull; }
    void setIsScreenFull(bool value) { m_isScreenFull = value; }
    std::shared_ptr<model::MediaModel> curPlayModel() const { return m_curPlayModel; }
    void setCurPlayModel(std::shared_ptr<model::MediaModel> media) {
        m_curPlayModel = std::move(media);
    }
    double sysVolume() const { return m_sysVolume; }
    void setSysVolume(double volume) { m_sysVolume = volume; }
    bool allowRotation() const { return m_allowRotation; }
    void setAllowRotation(bool value) { m_allowRotation = value; }
    bool onlyRight() const { return m_onlyRight; }
    void setOnlyRight(bool value) { m_onlyRight = value; }
    QString curSearchWords() const { return m_curSearchWords; }
    void setCurSearchWords(const QString& words) { m_curSearchWords = words; }
    bool mediaCacheEditing() const { return m_mediaCacheEditing; }
    void setMediaCacheEditing(bool value) { m_mediaCacheEditing = value; }

    // Sleep timer: seconds left, observable (observers run on the thread that changed it: the
    // timer's global queue while it runs). Changes only through setHasClosePlayerTime.
    std::int64_t hasClosePlayerTime() const { return m_hasClosePlayerTime.value(); }
    void setHasClosePlayerTime(std::int64_t seconds) { m_hasClosePlayerTime.set(seconds); }
    kit::ObservableProperty<std::int64_t>& hasClosePlayerTimeProperty() {
        return m_hasClosePlayerTime;
    }
    // 0 off, 1 end of the episode, 2 sixty minutes, 3 thirty minutes; observable too.
    std::int64_t timeOption() const { return m_timeOption.value(); }
    void setTimeOption(std::int64_t option) { m_timeOption.set(option); }
    kit::ObservableProperty<std::int64_t>& timeOptionProperty() { return m_timeOption; }

    // ---- launch sequence and first requests ----
    void qzplayobj_didFinishLaunchingWithApplication(const QJsonObject& launchOptions = {});
    void startNetRequest();
    void initNetData();
    void getNowSecretRquest();
    void registDevice();
    void getUserInfo();
    void getHomeNavData();
    void getUserCenterAdInfo();
    void getNetShareData();
    // The share data request on its own: the share picture and the host address (and the icon
    // when asked), stored on the main thread; `stored` runs after a reply of code 200 has been
    // stored. Failures do nothing.
    void requestShareData(bool withIcon, std::function<void()> stored = {});
    void initSDKs();
    void initShareSDK();
    void initCloudPush() {}
    void initMobileAnalitics() {}
    void registerAPNS();
    void checkHasHostUrls();

    // ---- life cycle and network watch ----
    void qzplayobj_applicationDidBecomeActive();
    void qzplayobj_applicationDidEnterBackground();
    void qzplayobj_applicationWillTerminate();
    void qzplayobj_didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray&) {}
    void qzplayobj_didFailToRegisterForRemoteNotificationsWithError(const QString&) {}
    void startJudgeNetwork();
    void stopJudgeNetwork();
    void networkStatus();
    void tosttWithPlayVcWithStr(const QString& text);
    void checkNetTypeWhenCacheMedia();
    void startBgTask() {}

    // ---- local web server and sleep timer ----
    void openLocalSever();
    void closeLocalSever();
    // The port the server listens on while it runs (0 when it does not).
    int localSeverPort() const;
    void startClosePlayTimerWithTime(std::int64_t seconds);
    void stopClosePlayTimer();
    void pauseClosePlayTimer();
    void resumeClosePlayTimer();

    // ---- main shell, current screen, play-screen entries and routing ----
    // Implemented by the application shell (VazAvaVudShell.cpp, VazAvaVudRouting.cpp).
    void showMain();
    // The home screen of the latest shell (nullptr before the first showMain).
    std::shared_ptr<kit::ui::ViewController> homeVc() const;
    kit::ui::ViewController* getCurrentVC();
    kit::ui::ViewController* getCurrentVCFrom(kit::ui::ViewController* controller);
    // True when the screen on top sits in a navigation stack, where links and payloads open
    // their screens (the launch advertising and presented pages have none).
    bool currentVCHasNavigationStack();
    unsigned qzplayobj_supportedInterfaceOrientationsForWindow() const;
    void removePlayerVc();
    void enterMediaPalyerVcWithMediaId(const QString& mediaId, kit::ui::ViewController* curVc);
    void enterMediaPalyerVcWithMediaModel(const model::MediaModel& media,
                                          kit::ui::ViewController* curVc);
    void enterMediaPalyerVcWithModel(std::shared_ptr<model::MediaModel> history,
                                     kit::ui::ViewController* curVc);
    void enterMediaPalyerVcIndexWithModel(const model::MediaModel& media,
                                          kit::ui::ViewController* curVc);
    void presentMediaPalyerVcWithMediaId(const QString& mediaId);
    // A finished download: its local playlist URL and title.
    void enterMediaPlayerVcWithLocalModel(const QString& localPlayUrl, const QString& vodTitle,
                                          kit::ui::ViewController* curVc);
    void selectedIndexWithData(const QJsonObject& data);
    void selectedWithAd(const QJsonObject& data);
    void remoteJumpPageWithData(const QJsonObject& data);
    void pushSomthingPageWithVcName(const QString& name, const QJsonValue& value,
                                    const QString& keypath, bool hiddenTabBar, bool checkIsLogin);
    void presentSomthingPageWithVcName(const QString& name, const QJsonValue& value,
                                       const QString& keypath, bool hiddenTabBar,
                                       bool checkIsLogin);
    // With no screen the page is presented on the key window's root screen.
    void pushWebViewWithUrlStr(const QString& url, kit::ui::ViewController* curVc);
    void presentPrivacyPage();
    void pushPrivacyPageWithCurVc(kit::ui::ViewController* curVc);
    void addAdinfoWithLocation(int location, const QString& adId);

    // ---- activity pop-ups and full-screen overlays ----
    // Implemented in VazAvaVudActivity.cpp; the overlays themselves go through the presenter.
    void setOverlayPresenter(std::shared_ptr<OverlayPresenter> presenter);
    // The stored list ("activityCacheData"); empty once any of its records has ended.
    QJsonArray activityCacheArray();
    void setActivityCacheArray(const QJsonArray& list);
    // Show counts per activity id ("activityShowCounts"); every read starts from the store.
    QJsonObject activityShowCountDic();
    void setActivityShowCountDic(const QJsonObject& counts);
    QJsonArray reloadActivityDataWithArray(const QJsonArray& list);
    void setActivityShowCountDataWithDic(const QJsonObject& record);
    void startIndexActivityAlertWithCurVc(kit::ui::ViewController* curVc,
                                          const QJsonArray& dataArray);
    void activityAlertCloseClicked();
    void alertActivityViewWithDataDic(const QJsonObject& record, kit::ui::ViewController* curVc);
    QJsonArray activityDataArray() const { return m_activityDataArray; }
    std::int64_t curActivityIndex() const { return m_curActivityIndex; }
    void alertWithUrl(const QString& imageUrl, const QString& btnUrl, const QString& vipTime,
                      kit::ui::ViewController* curVc);
    void alertVersionAlertViewWithDataDic(const QJsonObject& data);
    void alertVipExpireViewWithCurVc(kit::ui::ViewController* curVc);
    void initXAD() {}

    // ---- share actions (VazAvaVudShare.cpp) ----
    // Slides the share sheet up over the key window; the page name does not change what is
    // shared.
    void alertShareCustomViewWithPageName(const QString& pageName);
    // The invitation link as a web-page message: 1 a chat, 2 the moments timeline, anything else
    // a chat. `shareURL` is not used: the link is always the user's invitation link.
    void shareWithType(unsigned type, const QString& shareURL);
    // A GIF file (when `gifPath` is not empty) through the share service, else `image` as a
    // JPEG image message.
    void shareWithType(unsigned type, const QString& gifPath, const QImage& image);

private:
    VazAvaVud();
    void addNtf();
    void showToast(const QString& text);
    // Stores `value` under `key`; when the store refuses it, shows `failureToast` (when given).
    bool persist(const QString& key, const QJsonValue& value, const QString& failureToast = {});
    void persistSwitch(const QString& key, bool on);
    void applyLaunchAdReply(const QJsonObject& data);
    static QString textOf(const QJsonValue& value);
    // Wraps a callback so that it does nothing once this instance is gone (a test reset); the
    // singleton itself is never destroyed in the application.
    template <typename F> auto guarded(F fn) const {
        std::weak_ptr<std::atomic<bool>> alive = m_alive;
        return [alive, fn = std::move(fn)](auto&&... args) {
            auto stillAlive = alive.lock();
            if (stillAlive && *stillAlive)
                fn(std::forward<decltype(args)>(args)...);
        };
    }

    kit::Observations m_observations{this};
    std::shared_ptr<ScreenRouter> m_router;
    DownloadQueueHooks m_downloadHooks;
    AdvertisingHooks m_adHooks;
    // Lets callbacks that outlive a test reset find out that this instance is gone.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);

    QString m_nowSecret;
    std::uint64_t m_userRecordEdits = 0; // see noteUserRecordEdited()
    QString m_playRef;
    QString m_serverVersionCode;
    mutable std::mutex m_crossThreadMutex; // shareId, channelTitle, share fields
    QString m_shareId;
    QString m_channelTitle;

    std::uint64_t m_netType = 0;
    std::atomic<std::uint64_t> m_cellularType{0};
    QJsonArray m_hostList;
    QString m_lastSuccessHostPath;
    QString m_localSeverPath;
    QString m_loacalipv4;
    std::uint64_t m_lastToastTime = 0;

    std::uint64_t m_lastTerminateTime = 0;
    std::uint64_t m_launchIntervalShowTime = 0;
    std::uint64_t m_lastEnterBackTime = 0;
    bool m_isEnterBack = false;
    bool m_isShowAdVc = false;
    bool m_launchAdIsShow = false;
    bool m_isLaunchClickAd = false;
    QJsonValue m_launchAdID;
    QJsonValue m_launchAdImageUrl;
    QJsonValue m_launchAdUrl;
    QString m_launchAdName;
    QJsonValue m_launchAdEndTime;
    std::uint64_t m_launchShowTime = 0;
    std::uint64_t m_launchBackgroundTime = 0;
    bool m_isFirstLoginApp = false;
    QJsonObject m_remoteData;
    QString m_urlVodid;

    bool m_indexTipHistory = false;
    bool m_autoPlayNextMedia = false;
    bool m_allowCellurCacheMedia = false;
    bool m_isFirstCacheMedia = false;
    bool m_isFirstUseApp = false;
    QString m_lastTipSetAlertTime;

    QJsonArray m_homeNavTitles;
    QJsonArray m_homeDataArrays;
    QJsonObject m_siftDataSource;
    QJsonArray m_searchOrderArray;
    QJsonObject m_userCenterAdData;
    bool m_hasUserCenterAd = false;
    QImage m_shareBgImage;
    QString m_shareHostUrl;
    QImage m_shareIcon;
    QJsonObject m_activityData;
    QJsonArray m_payDataArray;

    QJsonObject m_fullAdData;
    QJsonObject m_centerAdData;
    QJsonObject m_bottomAdData;
    bool m_hasFullAd = false;
    bool m_hasCenterAd = false;
    bool m_hasBottomAd = false;
    bool m_fullAdShowing = false;
    bool m_centerAdShowing = false;
    bool m_mediaIslinking = false;
    bool m_isScreenFull = false;
    std::shared_ptr<model::MediaModel> m_curPlayModel;
    double m_sysVolume = 0;
    bool m_allowRotation = false;
    bool m_onlyRight = false;
    QString m_curSearchWords;
    bool m_mediaCacheEditing = false;

    kit::ObservableProperty<std::int64_t> m_hasClosePlayerTime{0};
    kit::ObservableProperty<std::int64_t> m_timeOption{0};
    std::shared_ptr<kit::RepeatingTimer> m_sleepTimer;
    std::unique_ptr<kit::LocalFileServer> m_localServer;

    // Activity pop-ups (VazAvaVudActivity.cpp).
    std::shared_ptr<OverlayPresenter> m_overlayPresenter;
    std::shared_ptr<ActivityAlertDeleage> m_activityDelegate;
    QJsonArray m_activityCacheArray;
    QJsonObject m_activityShowCountDic;
    QJsonArray m_activityDataArray;
    std::int64_t m_curActivityIndex = 0;
    std::weak_ptr<kit::ui::ViewController> m_activityCurVc;
};
