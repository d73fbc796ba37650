// Time, speed and version texts, the device model table and identifier, colours, disk sizes.
#include "kit/core/AppPaths.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "support/VirtualClock.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// Each pair sits on either side of a change: 59 and 3599 are the last values before a carry, and
// 3600 brings in the hours field. Hours do not wrap at a day or stop at two digits, so 360000 /
// 3600 gives 100.
TEST(Tools, TimeFormatsAtTheirBoundaries) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {{0, "00:00"},       {59, "00:59"},       {3599, "59:59"},
                 {3600, "01:00:00"}, {86399, "23:59:59"}, {360000, "100:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(Tools::timeformatFromSeconds(c.seconds), c.text) << c.seconds;
}

// The unit is chosen from the byte count before rounding. 1048575 is one byte short of a megabyte,
// so it stays in KB and 1023.999 rounds up to 1024.0. KB has one decimal, MB two.
TEST(Tools, SpeedTexts) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{0, "0B/S"},
                 {1023, "1023B/S"},
                 {1024, "1.0KB/S"},
                 {1048575, "1024.0KB/S"},
                 {1048576, "1.00MB/S"}};
    for (const auto& c : cases)
        EXPECT_EQ(Tools::formatNetWork(c.bytes), c.text) << c.bytes;
}

// The figure passed in is shown as it is, not as a difference from the sample before: 4096 after
// 2048 reads 4.0KB/S. With last at 0 the first call samples at once, and a gap of exactly 2000 ms
// is enough for the next sample.
TEST(Tools, ByteRateSamplesAtMostEveryTwoSeconds) {
    testsupport::ScopedVirtualClock vc;
    std::int64_t above = 0;
    std::uint64_t last = 0;
    EXPECT_EQ(Tools::getByteRate(2048, above, last), "2.0KB/S");
    vc.clock.advance(1000);
    EXPECT_EQ(Tools::getByteRate(4096, above, last), "2.0KB/S"); // one second: same sample
    vc.clock.advance(1000);
    EXPECT_EQ(Tools::getByteRate(4096, above, last), "4.0KB/S");
}

TEST(Tools, ClockReadsTheKitClock) {
    testsupport::ScopedVirtualClock vc;
    EXPECT_EQ(Tools::getNowTimestamp(), 1'700'000'000);
    QString hour = Tools::getCurrentTimes();
    ASSERT_EQ(hour.size(), 2);
    // Only the range is checked, because the hour for one timestamp depends on the machine's time
    // zone.
    EXPECT_GE(hour.toInt(), 0);
    EXPECT_LE(hour.toInt(), 23);
}

TEST(Tools, VersionTextsAndNewerVersionTest) {
    // These three texts and the table below belong to one version, so raising the version means
    // changing them together: 1.3.9 with build 03 gives the code 13903.
    EXPECT_EQ(Tools::getCurVersionString(), "1.3.9");
    EXPECT_EQ(Tools::getCurBuildVersion(), "03");
    EXPECT_EQ(Tools::getCurVersionCode(), 13903);
    // Dotted texts are compared part by part, so 1.3.10 is newer although its last part starts
    // with a 1. A text without dots is compared with the whole code: 14001 is newer than 13903,
    // while 2 is not. A build of 3 equals 03, and a missing build, an empty text or letters never
    // count as newer.
    struct Case {
        const char* versions;
        bool newer;
    } cases[] = {{"1.4.0", true},    {"1.3.10", true},   {"2", false},     {"14001", true},
                 {"13903", false},   {"13904", true},    {"1.3.9", false}, {"1.3.9.03", false},
                 {"1.3.9.04", true}, {"1.3.9.3", false}, {"1.3.8", false}, {"0.9.9", false},
                 {"", false},        {"abc", false}};
    for (const auto& c : cases)
        EXPECT_EQ(Tools::isNewerVersion(c.versions), c.newer) << c.versions;
}

TEST(Tools, DeviceModelTable) {
    EXPECT_EQ(Tools::deviceModelForIdentifier("iPhone10,4"), "iPhone_8");
    EXPECT_EQ(Tools::deviceModelForIdentifier("iPhone10,6"), "iPhone X");
    // An identifier that is not in the table comes back unchanged.
    EXPECT_EQ(Tools::deviceModelForIdentifier("iPhone13,2"), "iPhone13,2");
    EXPECT_EQ(Tools::deviceModelForIdentifier("x86_64"), "Simulator");
    EXPECT_FALSE(Tools::getCurrentDeviceModel().isEmpty());
}

TEST(Tools, DeviceIdIsStoredOnceAndAnEmptyEntryIsReplaced) {
    // An empty entry counts as no id, so the next call has to make one and store it.
    kit::SecretStore::standard().set("UUID", "com.velmora.app", "");
    const QString first = Tools::getDevice_id();
    EXPECT_FALSE(QUuid::fromString(first).isNull()) << first.toStdString();
    EXPECT_EQ(first, first.toUpper());
    EXPECT_EQ(Tools::getDevice_id(), first);
    // A stored text is returned as it is, even when it is not a UUID.
    kit::SecretStore::standard().set("UUID", "com.velmora.app", "KEPT-ID");
    EXPECT_EQ(Tools::getDevice_id(), "KEPT-ID");
    // The store is shared by the tests of this program, so the generated id is put back.
    kit::SecretStore::standard().set("UUID", "com.velmora.app", first);
}

// Each user of the computer has a secret store of their own, and signs in as their own device.
TEST(Tools, TwoUsersOfOneMachineGetTwoDeviceIds) {
    // Reading the id first makes sure that this user's store holds one to come back to.
    const QString mine = Tools::getDevice_id();
    const QByteArray home = qgetenv("VELMORA_HOME");
    QTemporaryDir otherUser;
    // The variable is changed first, then the paths are reset and the store reloaded, so that the
    // store is read from the new folder. The way back below keeps the same order.
    qputenv("VELMORA_HOME", otherUser.path().toLocal8Bit());
    kit::AppPaths::reset();
    kit::SecretStore::reloadStandard();
    const QString theirs = Tools::getDevice_id();
    // The old home returns before any check and before the temporary folder is deleted at the end
    // of the scope.
    qputenv("VELMORA_HOME", home);
    kit::AppPaths::reset();
    kit::SecretStore::reloadStandard();
    EXPECT_FALSE(theirs.isEmpty());
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(Tools::getDevice_id(), mine);
}

TEST(Tools, SizesOfFilesAndFolders) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a/b");
    QFile f1(dir.path() + "/a/one.ts");
    f1.open(QIODevice::WriteOnly);
    f1.write(QByteArray(1000, 'x'));
    // Closing writes out what QFile still buffers, so the size on disk is the full 1000 bytes.
    f1.close();
    QFile f2(dir.path() + "/a/b/two.ts");
    f2.open(QIODevice::WriteOnly);
    f2.write(QByteArray(24, 'y'));
    f2.close();
    EXPECT_EQ(Tools::getSizeAtPath(dir.path() + "/missing"), 0);
    EXPECT_EQ(Tools::getSizeAtPath(f1.fileName()), 1000);
    // The two files add up to 1000 + 24 = 1024, one of them a level deeper, so a sum that skipped
    // subfolders would miss it.
    EXPECT_GE(Tools::getSizeAtPath(dir.path()), 1024); // folders count their own entries too
    EXPECT_GT(Tools::getTotalDiskSize(), 0);
    EXPECT_GE(Tools::getTotalDiskSize(), Tools::getAvailableDiskSize());
    EXPECT_TRUE(Tools::getDiskUse().startsWith("已使用"));
}

// A key this file reads as configuration, declared as the program's readers declare theirs.
const kit::KeptSetting kTestConfiguration("test.configuration");

// Fills the settings with declared and undeclared keys, clears them, and expects only the two
// declared ones to be left.
TEST(Tools, ClearingSettingsKeepsExactlyTheDeclaredKeys) {
    auto& s = kit::Settings::standard();
    s.setValue("homenavdataarray", QJsonArray{"x"});
    s.setValue("hostUrls", QJsonArray{"http://127.0.0.1:1"});
    // The switches and first-use flags go with the rest: they read as on and as new again.
    for (const char* key :
         {"isCellularDown", "indextiphistory", "userautoplaynextmedia", "allowcellularcachemedia"})
        s.setValue(key, "1111");
    s.setValue("isFirstCacheMedia", "2222");
    s.setValue("isFirstPlayMedia", true);
    s.setValue("isFirstLoginApp", true);
    s.setValue("appupdateversion", "1.3.9.04");
    // Declared keys stay; an undeclared one goes whatever its name looks like.
    s.setValue(kTestConfiguration, "kept");
    // This key is not declared in the test, yet it has to stay: its declaration comes from the
    // program's own code.
    s.setValue("net.fallbackHost", "http://127.0.0.1:8360");
    s.setValue("services.share.appKey", "k");
    // It begins with the whole name of a declared key, which shows that keys are matched in full
    // and not by prefix.
    s.setValue("test.configuration.other", "x");
    Tools::removeAllUDF();
    for (const char* key : {"homenavdataarray", "hostUrls", "appupdateversion", "isCellularDown",
                            "indextiphistory", "userautoplaynextmedia", "allowcellularcachemedia",
                            "isFirstCacheMedia", "isFirstPlayMedia", "isFirstLoginApp",
                            "services.share.appKey", "test.configuration.other"})
        EXPECT_FALSE(s.contains(key)) << key;
    EXPECT_EQ(s.string(kTestConfiguration), "kept");
    EXPECT_EQ(s.string("net.fallbackHost"), "http://127.0.0.1:8360");
}

// Every # is dropped first, wherever it stands, and fewer than six remaining characters give an
// invalid colour. Then pairs are read up to their first bad digit: "zz" gives 0 and "3g" gives 3.
// Characters after the sixth are ignored, so the 12 in ffad4312 does not become the alpha.
TEST(UIColor, HexTexts) {
    struct Case {
        const char* text;
        bool valid;
        int r, g, b;
    } cases[] = {
        {"ffad43", true, 0xff, 0xad, 0x43},
        {"#ffad43", true, 0xff, 0xad, 0x43},
        {"#fff", false, 0, 0, 0},
        {"ffad4312", true, 0xff, 0xad, 0x43},
        {"zzad43", true, 0, 0xad, 0x43},
        {"a#b#c#d#e#f", true, 0xab, 0xcd, 0xef},
        {"f#fad43", true, 0xff, 0xad, 0x43},
        {"3g3333", true, 3, 0x33, 0x33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QColor colour = UIColor::hexString(c.text);
        ASSERT_EQ(colour.isValid(), c.valid);
        // An invalid colour has no parts worth comparing, so its case ends here.
        if (!c.valid)
            continue;
        EXPECT_EQ(colour.red(), c.r);
        EXPECT_EQ(colour.green(), c.g);
        EXPECT_EQ(colour.blue(), c.b);
        EXPECT_EQ(colour.alpha(), 255);
    }
    // QColor keeps alpha as an integer, which cannot hold exactly 0.5, hence the tolerance.
    EXPECT_NEAR(UIColor::hexString("000000", 0.5).alphaF(), 0.5, 0.01);
}

} // namespace
