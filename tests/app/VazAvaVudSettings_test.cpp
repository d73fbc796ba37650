// The controller's persisted settings: defaults on a clean store, the restore of stored values,
// the on/off encodings (some stored the other way round) and the setters the store refuses.
#include "ControllerFixture.h"

#include "app/AppNotifications.h"
#include "net/NetConfig.h"
#include "store/QRXDao.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using apptest::ControllerTest;

// Runs the restore on a store with no values and checks three things in turn: the getters'
// defaults, the values the restore writes back, and the keys it leaves absent.
TEST_F(ControllerTest, CleanStoreGivesTheDefaultsAndStoresTheSwitchesAndLaunchTimes) {
    VazAvaVud& c = controller();
    int queueReloads = 0;
    DownloadQueueHooks hooks;
    hooks.getCacheData = [&] {
        // The tables exist before the download queue is read back.
        EXPECT_TRUE(store::QRXDao::dao().isOpen());
        ++queueReloads;
    };
    // The hooks must be in place before initUserLocalData, which calls getCacheData while it runs.
    // Set afterwards, queueReloads would still be 0 at the check that follows.
    c.setDownloadQueueHooks(hooks);
    c.initUserLocalData();
    EXPECT_EQ(queueReloads, 1);

    EXPECT_TRUE(c.indexTipHistory());
    EXPECT_TRUE(c.autoPlayNextMedia());
    EXPECT_TRUE(c.allowCellurCacheMedia());
    EXPECT_TRUE(c.isFirstCacheMedia());
    // Both first-run flags come from absent keys here, yet they differ: first use reads as true
    // and first login as false. The restore leaves those keys absent, as the contains checks below
    // show.
    EXPECT_TRUE(c.isFirstUseApp());
    EXPECT_FALSE(c.isFirstLoginApp());
    EXPECT_EQ(c.launchShowTime(), 5u);
    EXPECT_EQ(c.launchBackgroundTime(), 300u);
    EXPECT_EQ(c.launchIntervalShowTime(), 10u);
    EXPECT_EQ(c.lastTerminateTime(), 0u);
    EXPECT_EQ(c.lastTipSetAlertTime(), "000000");
    EXPECT_EQ(c.netType(), 0u);
    EXPECT_EQ(c.hasClosePlayerTime(), 0);
    EXPECT_EQ(c.timeOption(), 0);
    EXPECT_EQ(c.loacalipv4(), "127.0.0.1");
    ASSERT_TRUE(c.userModel());
    EXPECT_TRUE(c.userModel()->isCelluar());
    EXPECT_TRUE(c.userModel()->token().isEmpty());

    // QJsonValue equality compares type as well as content, so the table also pins how each
    // setting is stored: the switches as text codes, the launch times and net type as numbers. A
    // stored "5" would not match 5.
    struct Stored {
        const char* key;
        QJsonValue value;
    } stored[] = {
        {"indextiphistory", "2222"},         {"userautoplaynextmedia", "2222"},
        {"allowcellularcachemedia", "2222"}, {"isFirstCacheMedia", "1111"},
        {"isCellularDown", "2222"},          {"launchadshowtime", 5},
        {"launchadbackgroundtime", 300},     {"launchIntervalTime", 10},
        {"lasttipalerttime", "000000"},      {"APPNettype", 0},
    };
    for (const auto& s : stored)
        EXPECT_EQ(settings().value(s.key), s.value) << s.key;
    // Not written back at the restore.
    EXPECT_FALSE(settings().contains("isFirstPlayMedia"));
    EXPECT_FALSE(settings().contains("isFirstLoginApp"));
    EXPECT_FALSE(settings().contains("siftdatadic"));
}

// The store is filled before initUserLocalData, which reads it. Usable values must come through
// unchanged, while unusable ones are replaced by the default in the getter and, where checked
// below, in the store too.
TEST_F(ControllerTest, StoredValuesAreRestoredAndOddOnesRepaired) {
    auto& s = settings();
    s.setValue("indextiphistory", "1111");
    s.setValue("userautoplaynextmedia", "yes"); // neither code: reads as on, rewritten
    s.setValue("allowcellularcachemedia", "1111");
    // This flag uses the codes the other way round: "2222" means off here, while the same text
    // means on for indextiphistory. The getter is therefore expected to be false.
    s.setValue("isFirstCacheMedia", "2222");
    // Stored inverted: true under isFirstPlayMedia makes isFirstUseApp false. The next key,
    // isFirstLoginApp, is read without inversion.
    s.setValue("isFirstPlayMedia", true);
    s.setValue("isFirstLoginApp", true);
    s.setValue("launchadshowtime", 0); // a stored 0 counts as missing
    s.setValue("launchadbackgroundtime", 120);
    s.setValue("launchIntervalTime", 0);
    s.setValue("lastTerminatetime", 1'699'999'000);
    s.setValue("launchadimageurl", "http://127.0.0.1/ad.png");
    // Stored as a number but handed out as text: 17 comes back from launchAdID as "17".
    s.setValue("launchadid", 17);
    s.setValue("launchadendtime", "1800000000");
    s.setValue("APPNettype", 3);
    s.setValue("lasttipalerttime", "");
    s.setValue("homenavtitlesarray", QJsonArray{"电影", "剧集"});
    s.setValue("siftdatadic", QJsonObject{{"1", QJsonObject{}}});
    s.setValue("isCellularDown", 1111); // not text: dropped, the flag on
    s.setValue("user_name", "小明");

    VazAvaVud& c = controller();
    c.initUserLocalData();

    EXPECT_FALSE(c.indexTipHistory());
    EXPECT_TRUE(c.autoPlayNextMedia());
    EXPECT_EQ(s.value("userautoplaynextmedia"), QJsonValue("2222"));
    EXPECT_FALSE(c.allowCellurCacheMedia());
    EXPECT_FALSE(c.isFirstCacheMedia());
    EXPECT_FALSE(c.isFirstUseApp());
    EXPECT_TRUE(c.isFirstLoginApp());
    EXPECT_EQ(c.launchShowTime(), 5u);
    // The repair reaches the store as well as the getter: the 0 written above has become the
    // number 5.
    EXPECT_EQ(s.value("launchadshowtime"), QJsonValue(5));
    EXPECT_EQ(c.launchBackgroundTime(), 120u);
    EXPECT_EQ(c.launchIntervalShowTime(), 10u);
    EXPECT_EQ(c.lastTerminateTime(), 1'699'999'000u);
    EXPECT_EQ(c.launchAdImageUrl(), "http://127.0.0.1/ad.png");
    EXPECT_EQ(c.launchAdID(), "17");
    EXPECT_EQ(c.launchAdEndTime(), "1800000000");
    EXPECT_EQ(c.netType(), 3u);
    EXPECT_EQ(c.lastTipSetAlertTime(), "000000");
    EXPECT_EQ(c.homeNavTitles(), (QJsonArray{"电影", "剧集"}));
    EXPECT_TRUE(c.siftDataSource().contains("1"));
    EXPECT_TRUE(c.userModel()->isCelluar());
    EXPECT_EQ(s.value("isCellularDown"), QJsonValue("2222"));
    EXPECT_EQ(c.userModel()->userName(), "小明");
}

// Pins the stored form of each flag for both values, so that a change of encoding, which would
// make existing stores read back wrongly, fails here.
TEST_F(ControllerTest, FlagSettersStoreTheirEncodings) {
    VazAvaVud& c = controller();
    struct Case {
        const char* name;
        std::function<void(bool)> set;
        const char* key;
        // QJsonValue holds either a text code or a boolean, so both kinds of encoding fit one
        // table. For example, setIsFirstCacheMedia(true) stores "1111", and setIsFirstUseApp(true)
        // stores false under isFirstPlayMedia.
        QJsonValue storedForYes;
        QJsonValue storedForNo;
    } cases[] = {
        {"switch", [&](bool v) { c.setIndexTipHistory(v); }, "indextiphistory", "2222", "1111"},
        {"switch", [&](bool v) { c.setAutoPlayNextMedia(v); }, "userautoplaynextmedia", "2222",
         "1111"},
        {"switch", [&](bool v) { c.setAllowCellurCacheMedia(v); }, "allowcellularcachemedia",
         "2222", "1111"},
        {"first download, reversed", [&](bool v) { c.setIsFirstCacheMedia(v); },
         "isFirstCacheMedia", "1111", "2222"},
        {"first use, inverted boolean", [&](bool v) { c.setIsFirstUseApp(v); }, "isFirstPlayMedia",
         false, true},
        {"first login, boolean", [&](bool v) { c.setIsFirstLoginApp(v); }, "isFirstLoginApp", true,
         false},
    };
    // Each setter is called with true and then false on the same key, so the second check also
    // proves that a later call overwrites the earlier value.
    for (const auto& k : cases) {
        k.set(true);
        EXPECT_EQ(settings().value(k.key), k.storedForYes) << k.name << " " << k.key;
        k.set(false);
        EXPECT_EQ(settings().value(k.key), k.storedForNo) << k.name << " " << k.key;
    }
}

TEST_F(ControllerTest, LastSuccessHostIgnoresTheFallbackHostButStillWritesTheOldValue) {
    VazAvaVud& c = controller();
    c.setLastSuccessHostPath("http://127.0.0.1:9001");
    // Passing the fallback host must not replace the last good one: the getter and the store both
    // still give the address ending in 9001.
    c.setLastSuccessHostPath(NetConfig::fallbackHost());
    EXPECT_EQ(c.lastSuccessHostPath(), "http://127.0.0.1:9001");
    EXPECT_EQ(settings().value("lastSuccessHostUrl"), QJsonValue("http://127.0.0.1:9001"));
    c.setLastSuccessHostPath("");
    EXPECT_EQ(c.lastSuccessHostPath(), "");
    EXPECT_EQ(settings().value("lastSuccessHostUrl"), QJsonValue(""));
}

// A JSON null, whether passed directly or nested inside an array or object, keeps a value out of
// the store. The setter reports this by a toast instead of failing.
TEST_F(ControllerTest, RefusedValuesShowTheirToastAndStayInMemoryForThisRunOnly) {
    VazAvaVud& c = controller();
    c.initUserLocalData();
    // The null sits two levels down, in an object inside the array, so a test of the top-level
    // elements alone would not find it.
    const QJsonArray withNull{QJsonObject{{"name", "电影"}, {"pid", QJsonValue::Null}}};
    c.setHomeDataArrays(withNull);
    c.setHomeNavTitles(QJsonArray{QJsonValue::Null});
    c.setUserCenterAdData(QJsonObject{{"pic", QJsonValue::Null}});
    c.setSiftDataSource(QJsonObject{{"1", QJsonValue::Null}});
    c.setLaunchAdImageUrl(QJsonValue::Null);
    c.setLaunchAdID(QJsonValue::Null);
    c.setLaunchAdEndTime(QJsonValue::Null); // no toast of its own, and no crash
    // The whole list is compared, so the order of the toasts must follow the order of the calls.
    // Seven setters ran but six texts are expected, which proves that setLaunchAdEndTime added
    // none.
    EXPECT_EQ(feedback->toasts,
              QStringList({"首页数据获取异常！", "首页导航数据获取异常！", "用户中心数据获取异常！",
                           "筛选数据获取异常！", "启动页图片数据获取异常！",
                           "启动页跳转数据获取异常！"}));
    // Memory and store part ways here: the getter returns the refused array, while its key was
    // never created. That is why the restarted controller below has nothing to read back and gives
    // an empty array.
    EXPECT_EQ(c.homeDataArrays(), withNull);
    EXPECT_FALSE(settings().contains("homenavdataarray"));

    VazAvaVud& after = restart();
    EXPECT_TRUE(after.homeDataArrays().isEmpty());
}

// The posted notification carries no value, so the controller has to choose between stop and start
// from its own net type and cellular switch at that moment.
TEST_F(ControllerTest, NotificationForCellularDownloadsActsOnlyOnMobileData) {
    VazAvaVud& c = controller();
    QStringList calls;
    // The hooks are filled by position: the first two stay empty, the third records "stop" and the
    // fourth "start". Reordering the fields of DownloadQueueHooks would change what this test
    // records.
    c.setDownloadQueueHooks({{}, {}, [&] { calls << "stop"; }, [&] { calls << "start"; }});
    auto post = [] {
        kit::NotificationCenter::defaultCenter().post(AppNotification::OpenOrCloseAllowCacheMedia);
    };
    // With net type 3 the post calls neither hook, even though the switch is off.
    c.setNetType(3);
    c.setAllowCellurCacheMedia(false);
    post();
    EXPECT_TRUE(calls.isEmpty());
    // With net type 2 the same post acts: the switch is still off, giving "stop", and once it is
    // turned on the next post gives "start".
    c.setNetType(2);
    post();
    c.setAllowCellurCacheMedia(true);
    post();
    // Exactly two entries also show that setNetType and setAllowCellurCacheMedia call neither hook
    // themselves; only the posts do.
    EXPECT_EQ(calls, QStringList({"stop", "start"}));
}

} // namespace
