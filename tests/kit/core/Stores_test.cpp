// Settings, secrets and the application folders.
#include "kit/core/AppPaths.h"
#include "kit/core/AtomicFile.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "support/Descriptors.h"
#include "support/LogLines.h"
#include "support/OwnThread.h"
#include "support/ResidentGrowth.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(Settings, TypedValuesSurviveARestartOfTheStore) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    {
        kit::Settings s(path);
        ASSERT_TRUE(s.setValue("text", "首页"));
        ASSERT_TRUE(s.setValue("int", 13903));
        ASSERT_TRUE(s.setValue("big", qint64(1'700'000'000'123)));
        ASSERT_TRUE(s.setValue("double", 0.5));
        ASSERT_TRUE(s.setValue("bool", true));
        ASSERT_TRUE(s.setValue("array", QJsonArray{"a", 1, QJsonObject{{"k", "v"}}}));
        ASSERT_TRUE(s.setValue("dict", QJsonObject{{"nested", QJsonArray{1, 2}}}));
    }
    kit::Settings s(path);
    EXPECT_EQ(s.string("text"), "首页");
    EXPECT_EQ(s.integer("int"), 13903);
    EXPECT_EQ(s.integer("big"), 1'700'000'000'123);
    EXPECT_DOUBLE_EQ(s.number("double"), 0.5);
    EXPECT_TRUE(s.boolean("bool"));
    EXPECT_EQ(s.array("array").at(2).toObject().value("k").toString(), "v");
    EXPECT_EQ(s.object("dict").value("nested").toArray().size(), 2);
}

TEST(Settings, ReadsLenientlyAndWithDefaults) {
    QTemporaryDir dir;
    kit::Settings s(dir.path() + "/s.json");
    s.setValue("numText", "300");
    s.setValue("num", 5);
    s.setValue("yes", "YES");
    s.setValue("junk", "abc");
    EXPECT_EQ(s.integer("numText"), 300);
    EXPECT_EQ(s.string("num"), "5");
    EXPECT_TRUE(s.boolean("yes"));
    EXPECT_EQ(s.integer("junk"), 0);
    EXPECT_EQ(s.integer("missing", 10), 10);
    EXPECT_EQ(s.string("missing", "000000"), "000000");
    EXPECT_FALSE(s.contains("missing"));
    EXPECT_TRUE(s.value("missing").isUndefined());
}

TEST(Settings, RefusesANullAnywhereAndKeepsTheStoredValue) {
    QTemporaryDir dir;
    kit::Settings s(dir.path() + "/s.json");
    ASSERT_TRUE(s.setValue("homenavdataarray", QJsonArray{"kept"}));
    QString error;
    EXPECT_FALSE(
        s.setValue("homenavdataarray", QJsonArray{QJsonObject{{"x", QJsonValue()}}}, &error));
    EXPECT_TRUE(error.contains("null"));
    EXPECT_FALSE(s.setValue("plain", QJsonValue(), &error));
    EXPECT_EQ(s.array("homenavdataarray").at(0).toString(), "kept");
    EXPECT_FALSE(s.contains("plain"));
}

TEST(Settings, RemoveOneKeyAndRemoveAll) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/s.json";
    kit::Settings s(path);
    s.setValue("a", 1);
    s.setValue("b", 2);
    s.remove("a");
    s.flush();
    EXPECT_FALSE(kit::Settings(path).contains("a"));
    EXPECT_TRUE(kit::Settings(path).contains("b"));
    s.removeAll();
    s.flush();
    EXPECT_FALSE(kit::Settings(path).contains("b"));
}

TEST(Settings, AWriterKilledMidWayNeverLeavesABrokenFile) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/s.json";
    {
        kit::Settings s(path);
        s.setValue("stable", "yes");
    }
    for (int round = 0; round < 10; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            kit::Settings s(path);
            QString big(20000, 'x');
            for (int i = 0;; ++i) {
                s.setValue("counter", QJsonArray{i, big});
                s.flush();
            }
        }
        // A fixed pause, different each round, so that the kill lands at some point of a write;
        // where it lands is not asserted, only that the file is whole afterwards.
        usleep(static_cast<useconds_t>(2000 + round * 1500));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        kit::Settings reread(path);
        EXPECT_EQ(reread.string("stable"), "yes") << "round " << round;
    }
}

// A launch changes dozens of settings within seconds: they are written together, to a file
// only the user can read, and nothing is lost at a flush or when the store goes.
TEST(Settings, ChangesAreWrittenTogetherToAPrivateFile) {
    testsupport::ScopedVirtualClock vc;
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    {
        kit::Settings s(path);
        for (int i = 0; i < 37; ++i)
            s.setValue(QString("key%1").arg(i % 5), i);
        vc.clock.advance(kit::Settings::kWriteDelayMs - 1);
        EXPECT_EQ(s.writeCount(), 0);
        vc.clock.advance(1);
        EXPECT_EQ(s.writeCount(), 1);
        EXPECT_EQ(kit::Settings(path).integer("key1"), 36);
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        // A flush writes at once, and only when something changed.
        s.setValue("flushed", true);
        EXPECT_TRUE(s.flush());
        EXPECT_TRUE(s.flush());
        EXPECT_EQ(s.writeCount(), 2);
        EXPECT_TRUE(kit::Settings(path).boolean("flushed"));
        vc.clock.advance(10'000);
        EXPECT_EQ(s.writeCount(), 2);

        s.setValue("atTheEnd", "yes"); // written by the destructor
    }
    EXPECT_EQ(kit::Settings(path).string("atTheEnd"), "yes");
}

TEST(SecretStore, KeepsSecretsInAFileOnlyTheUserCanRead) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/secrets.json";
    kit::SecretStore store(path);
    EXPECT_FALSE(store.get("velmora", "usertoken").has_value());
    ASSERT_TRUE(store.set("velmora", "usertoken", "tok-123"));
    ASSERT_TRUE(store.set("velmora", "deviceid", "dev-9"));
    EXPECT_EQ(kit::SecretStore(path).get("velmora", "usertoken").value_or(""), "tok-123");
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    store.remove("velmora", "usertoken");
    EXPECT_FALSE(store.get("velmora", "usertoken").has_value());
    EXPECT_EQ(store.get("velmora", "deviceid").value_or(""), "dev-9");
}

// A stored file cut short (a disk that filled, a copy broken by hand) is kept beside the new one,
// once, with what it held; the new one is written in its place.
QStringList damagedCopies(const QString& folder) {
    return QDir(folder).entryList({"*.damaged-*"}, QDir::Files, QDir::Name);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(DamagedStores, ACutSettingsFileIsKeptAndANewOneWritten) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    const QByteArray cut = R"({"playRate": 1.5, "homenavdata)";
    writeBytes(path, cut);
    {
        kit::Settings s(path);
        EXPECT_TRUE(s.keys().isEmpty());
        ASSERT_TRUE(s.setValue("playRate", 2.0));
        ASSERT_TRUE(s.flush());
    }
    const QStringList kept = damagedCopies(dir.path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith("settings.damaged-") && kept[0].endsWith(".json"));
    EXPECT_EQ(readBytes(dir.path() + "/" + kept[0]), cut);
    kit::Settings again(path);
    EXPECT_DOUBLE_EQ(again.number("playRate"), 2.0);
    EXPECT_EQ(damagedCopies(dir.path()).size(), 1);
}

TEST(DamagedStores, ACutSecretsFileIsKeptBeforeANewSecretReplacesIt) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/secrets.json";
    const QByteArray cut = R"({"velmora":{"deviceid":"dev-)";
    writeBytes(path, cut);
    kit::SecretStore store(path);
    EXPECT_FALSE(store.get("velmora", "deviceid").has_value());
    ASSERT_TRUE(store.set("velmora", "deviceid", "dev-new"));
    const QStringList kept = damagedCopies(dir.path());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(readBytes(dir.path() + "/" + kept[0]), cut);
    EXPECT_EQ(kit::SecretStore(path).get("velmora", "deviceid").value_or(""), "dev-new");
    EXPECT_EQ(damagedCopies(dir.path()).size(), 1);
}

// A settings file past the bound is never read into memory: it is kept aside and the store
// starts from its defaults, whatever the file holds.
TEST(DamagedStores, ASettingsFilePastTheBoundIsKeptAsideUnread) {
    struct Case {
        const char* name;
        qint64 size; // a sparse file of zeros when `valid` is false
        bool valid;  // a real dictionary just past the bound
    } const cases[] = {
        {"1 GiB of nothing", qint64(1) << 30, false},
        {"a valid dictionary past the bound", kit::Settings::kMaxFileBytes + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + "/settings.json";
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            if (c.valid) {
                const QByteArray head = R"({"playRate": 2.0, "pad": ")";
                f.write(head + QByteArray(int(c.size - head.size() - 2), 'x') + R"("})");
            } else {
                ASSERT_TRUE(f.resize(c.size));
            }
        }
        ASSERT_EQ(QFileInfo(path).size(), c.size);
        // The peak starts afresh where the kernel allows it; else it is the process's own peak,
        // which a read of the whole file would still raise.
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 base = testsupport::residentStatusBytes("VmRSS");
        {
            kit::Settings s(path);
            EXPECT_LT(testsupport::residentStatusBytes("VmHWM") - base, 50 * 1024 * 1024);
            EXPECT_TRUE(s.keys().isEmpty());
            EXPECT_DOUBLE_EQ(s.number("playRate", 1.0), 1.0);
            ASSERT_TRUE(s.setValue("playRate", 1.5));
        }
        const QStringList kept = damagedCopies(dir.path());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(QFileInfo(dir.path() + "/" + kept[0]).size(), c.size);
        EXPECT_DOUBLE_EQ(kit::Settings(path).number("playRate"), 1.5);
    }
}

using testsupport::NoFreeDescriptor;

// What a run does with a store it cannot read: nothing found, a change kept in memory only and
// never written, nothing written at the end either.
bool secretsSession(const QString& path) {
    kit::SecretStore store(path);
    bool unreadable = false;
    const bool none = !store.get("UUID", "device", &unreadable).has_value();
    const bool refused = !store.set("UUID", "device", "DEV-NEW");
    store.remove("velmora.user", "usertoken_id");
    return none && unreadable && refused;
}
bool settingsSession(const QString& path, bool noDescriptor) {
    std::optional<kit::Settings> s;
    {
        std::optional<NoFreeDescriptor> full;
        if (noDescriptor)
            full.emplace();
        s.emplace(path);
    }
    const bool empty = s->keys().isEmpty() && s->isReadOnly();
    s->setValue("lastTerminateTime", 1'700'000'000);
    const bool kept = s->integer("lastTerminateTime") == 1'700'000'000;
    const bool notWritten = !s->flush();
    s.reset(); // the end of the run writes nothing either
    return empty && kept && notWritten;
}

struct Outcome {
    bool ok = false;
    bool logged = false;
};
Outcome runSession(const QString& path, bool secrets) {
    testsupport::LogLines log;
    Outcome out;
    out.ok = secrets ? secretsSession(path) : settingsSession(path, false);
    out.logged = log.has("cannot be read");
    return out;
}

constexpr const char* kChildEnv = "VELMORA_STORES_CHILD";

// The session as "nobody": run in a fresh copy of this binary (see asAnotherUser). Its exit
// status carries the outcome.
TEST(UnreadableStoresChild, Session) {
    const QString spec = qEnvironmentVariable(kChildEnv);
    if (spec.isEmpty())
        GTEST_SKIP() << "runs only as the child of UnreadableStores";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
        _exit(9);
    const Outcome out = runSession(spec.section(':', 1), spec.startsWith("secrets:"));
    std::fflush(nullptr);
    _exit((out.ok ? 1 : 0) | (out.logged ? 2 : 0));
}

// Runs a session with the file at `path` (mode 000) refused to its user: as root (who reads any
// file), in a fresh copy of this binary that becomes "nobody", the folder and the file handed to
// it (a forked copy of this process could inherit a lock one of its threads held); else here. The
// session's answer and whether it logged the unreadable file.
Outcome asAnotherUser(const QString& path, bool secrets) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (nobody) {
        EXPECT_EQ(::chown(folder.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_EQ(::chown(file.constData(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    EXPECT_EQ(::chmod(file.constData(), 0), 0);
    Outcome out;
    if (!nobody) {
        out = runSession(path, secrets);
    } else {
        int status = -1;
        const QString spec = (secrets ? "secrets:" : "settings:") + path;
        testsupport::onOwnThread([spec, &status] {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kChildEnv, spec);
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(),
                        {"--gtest_filter=UnreadableStoresChild.Session"});
            if (child.waitForFinished(60'000) && child.exitStatus() == QProcess::NormalExit)
                status = child.exitCode();
        });
        EXPECT_TRUE(status >= 0 && status != 9) << "status " << status;
        out.ok = status >= 0 && (status & 1);
        out.logged = status >= 0 && (status & 2);
        EXPECT_EQ(::chown(folder.constData(), 0, 0), 0);
        EXPECT_EQ(::chown(file.constData(), 0, 0), 0);
    }
    EXPECT_EQ(::chmod(file.constData(), 0600), 0);
    return out;
}

// A stored file that is there but cannot be read may hold all the user set and the account: a
// start, a change and the end of the store leave it byte for byte as it was, with a line in the
// log; once it reads again, everything it held is there.
TEST(UnreadableStores, AreLeftAsTheyAreAndServeAgainOnceReadable) {
    const struct Case {
        const char* name;
        bool secrets;
        bool noDescriptor; // else a mode the user is refused
    } cases[] = {
        {"settings, no free descriptor at start", false, true},
        {"settings, refused to the user", false, false},
        {"secrets, refused to the user", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + (c.secrets ? "/secrets.json" : "/settings.json");
        if (c.secrets) {
            kit::SecretStore store(path);
            ASSERT_TRUE(store.set("UUID", "device", "DEV-1"));
            ASSERT_TRUE(store.set("velmora.user", "usertoken_id", "10001"));
        } else {
            kit::Settings s(path);
            s.setValue("cast.interfaces", QJsonArray{"veth-a"});
            s.setValue("searchHistory", QJsonArray{"长河"});
        }
        const QByteArray before = readBytes(path);
        ASSERT_FALSE(before.isEmpty());

        Outcome out;
        if (c.noDescriptor) {
            testsupport::LogLines log;
            out.ok = settingsSession(path, true);
            out.logged = log.has("cannot be read");
        } else {
            out = asAnotherUser(path, c.secrets);
        }
        EXPECT_TRUE(out.ok);
        EXPECT_TRUE(out.logged);
        EXPECT_TRUE(readBytes(path) == before) << "the file was written over";
        EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

        if (c.secrets) {
            kit::SecretStore store(path);
            EXPECT_EQ(store.get("UUID", "device").value_or(""), "DEV-1");
            EXPECT_EQ(store.get("velmora.user", "usertoken_id").value_or(""), "10001");
        } else {
            kit::Settings s(path);
            EXPECT_FALSE(s.isReadOnly());
            EXPECT_EQ(s.array("cast.interfaces"), QJsonArray{"veth-a"});
            EXPECT_EQ(s.array("searchHistory"), QJsonArray{"长河"});
        }
    }
}

// The store writes only what a start reads back: compact, and never past the read bound. A
// change that would pass it is refused and the value held before stays; a value from a reply is
// held to its own, smaller bound.
TEST(Settings, NeverWritesWhatAStartWouldRefuse) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    const qint64 bound = kit::Settings::kMaxFileBytes;
    {
        kit::Settings s(path);
        ASSERT_TRUE(s.setValue("cast.interfaces", QJsonArray{"veth-a"}));
        ASSERT_TRUE(s.setValue("nested", QJsonObject{{"a", QJsonArray{1, 2}}}));
    }
    EXPECT_EQ(readBytes(path).toStdString(),
              R"({"cast.interfaces":["veth-a"],"nested":{"a":[1,2]}})");

    {
        kit::Settings s(path);
        // Each fits alone; together they would pass the bound.
        const QString third(int(bound / 3), 'x');
        ASSERT_TRUE(s.setValue("screenData", third));
        ASSERT_TRUE(s.setValue("activity", third));
        testsupport::LogLines log;
        EXPECT_FALSE(s.setValue("userCentre", third + third));
        EXPECT_TRUE(log.has("\"userCentre\" not stored")) << log.joined();
        EXPECT_FALSE(s.contains("userCentre"));
        // A replaced value counts once.
        ASSERT_TRUE(s.setValue("activity", third + "y"));
        QString error;
        EXPECT_FALSE(s.setValue("activity", third + third, &error));
        EXPECT_TRUE(error.contains("MiB"));
        EXPECT_EQ(s.string("activity").size(), third.size() + 1);

        EXPECT_FALSE(s.setReplyValue("homeData", QString(kit::Settings::kMaxReplyValueBytes, 'h')));
        EXPECT_FALSE(s.contains("homeData"));
        EXPECT_TRUE(s.setReplyValue("homeData", QString(1000, 'h')));
        // Removing makes room again.
        s.remove("screenData");
        EXPECT_TRUE(s.setValue("userCentre", third));
    }
    EXPECT_LE(QFileInfo(path).size(), bound);
    kit::Settings again(path);
    EXPECT_EQ(again.array("cast.interfaces"), QJsonArray{"veth-a"});
    EXPECT_EQ(again.string("userCentre").size(), bound / 3);
    EXPECT_EQ(again.string("homeData").size(), 1000);
    EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
}

// A valid file of exactly the bound, laid out as an indented writer left it, is read, takes a
// change and reads again at the next start.
TEST(Settings, AValidFileAtTheBoundSurvivesAChangeAndARestart) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    const qint64 bound = kit::Settings::kMaxFileBytes;
    QJsonObject values{{"cast.interfaces", QJsonArray{"veth-a"}}, {"pad", ""}};
    const qint64 unpadded = QJsonDocument(values).toJson(QJsonDocument::Indented).size();
    values.insert("pad", QString(int(bound - unpadded), 'p'));
    const QByteArray file = QJsonDocument(values).toJson(QJsonDocument::Indented);
    ASSERT_EQ(file.size(), bound);
    writeBytes(path, file);
    {
        kit::Settings s(path);
        ASSERT_EQ(s.array("cast.interfaces"), QJsonArray{"veth-a"});
        EXPECT_TRUE(s.setValue("cast.interfaces", QJsonArray{"veth-a", "veth-b"}));
    }
    EXPECT_LE(QFileInfo(path).size(), bound);
    kit::Settings again(path);
    EXPECT_EQ(again.array("cast.interfaces"), (QJsonArray{"veth-a", "veth-b"}));
    EXPECT_EQ(again.string("pad").size(), bound - unpadded);
    EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
}

// Numbers past the integer's range read as its ends instead of an undefined conversion.
TEST(Settings, HugeStoredNumbersAreClampedToTheIntegerRange) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/settings.json";
    writeBytes(path,
               R"({"huge": 1e300, "tiny": -1e300, "hugeText": "1e300", "big": 9007199254740993})");
    kit::Settings s(path);
    EXPECT_EQ(s.integer("huge"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(s.integer("tiny"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(s.integer("hugeText"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(s.integer("big"), 9007199254740993);
    EXPECT_EQ(s.string("huge").toDouble(), 1e300);
}

TEST(AppPaths, FoldersLiveUnderTheRootAndAreCreated) {
    QTemporaryDir dir;
    QByteArray previous = qgetenv("VELMORA_HOME");
    qputenv("VELMORA_HOME", dir.path().toUtf8());
    kit::AppPaths::reset();
    EXPECT_EQ(kit::AppPaths::documents(), dir.path() + "/Documents");
    EXPECT_EQ(kit::AppPaths::caches(), dir.path() + "/Library/Caches");
    EXPECT_TRUE(QDir(kit::AppPaths::caches()).exists());
    EXPECT_TRUE(QDir(kit::AppPaths::temporary()).exists());
    qputenv("VELMORA_HOME", previous);
    kit::AppPaths::reset();
}

// The root holds the database, the downloads and the sign-in: a new one is private, and an
// existing default root left open by an earlier version is closed at the first look.
TEST(AppPaths, TheRootIsPrivateToTheUser) {
    QTemporaryDir dir;
    const QByteArray previousHome = qgetenv("VELMORA_HOME");
    const QByteArray previousUserHome = qgetenv("HOME");
    auto mode = [](const QString& path) {
        struct stat st {};
        return stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };

    qputenv("VELMORA_HOME", (dir.path() + "/new/root").toUtf8());
    kit::AppPaths::reset();
    EXPECT_EQ(mode(kit::AppPaths::root()), 0700u);
    EXPECT_EQ(mode(dir.path() + "/new"), 0700u); // made for it, so private as well
    EXPECT_TRUE(QDir(kit::AppPaths::documents()).exists());

    const QString defaultRoot = dir.path() + "/user/.local/share/velmora";
    ASSERT_TRUE(QDir().mkpath(defaultRoot));
    ASSERT_EQ(chmod(QFile::encodeName(defaultRoot).constData(), 0755), 0);
    qunsetenv("VELMORA_HOME");
    qputenv("HOME", (dir.path() + "/user").toUtf8());
    kit::AppPaths::reset();
    EXPECT_EQ(kit::AppPaths::root(), defaultRoot);
    EXPECT_EQ(mode(defaultRoot), 0700u);

    qputenv("HOME", previousUserHome);
    qputenv("VELMORA_HOME", previousHome);
    kit::AppPaths::reset();
}

} // namespace

namespace {

// What a writer killed before its rename leaves behind goes; other files stay.
TEST(AtomicFile, StaleTemporariesAreRemovedAndNothingElse) {
    QTemporaryDir dir;
    const QStringList names = {
        "movie.m3u8.tmp.Ab12Cd", "key0.key.tmp.zzzzzz", "movie.m3u8", "id1.ts",
        "notes.tmp.x",           "a.tmp.ABCDEFG"};
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    kit::removeStaleTemporaries(dir.path());
    QStringList left = QDir(dir.path()).entryList(QDir::Files);
    left.sort();
    EXPECT_EQ(left, QStringList({"a.tmp.ABCDEFG", "id1.ts", "movie.m3u8", "notes.tmp.x"}));
}

} // namespace

namespace {

// The device id outlives any other entry: a value past what the store keeps of one, or one that
// would take the file past what a read takes back, is refused and the file stays readable.
TEST(SecretStore, NeverWritesWhatItWouldNotReadBack) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/secrets.json";
    kit::SecretStore store(path);
    ASSERT_TRUE(store.set("UUID", "device", "dev-9"));
    const qint64 oneKiB = 1024;
    EXPECT_FALSE(store.set("velmora.user", "usertoken",
                           QString(int(kit::SecretStore::kMaxValueBytes + 1), QLatin1Char('t'))));
    EXPECT_TRUE(store.set("velmora.user", "usertoken",
                          QString(int(kit::SecretStore::kMaxValueBytes), QLatin1Char('t'))));
    // Entries just inside the bound of one, until the file is full.
    int refused = 0;
    for (int i = 0; i < 20; ++i)
        refused += !store.set("filler", QString::number(i),
                              QString(int(kit::SecretStore::kMaxValueBytes - oneKiB), 'f'));
    EXPECT_GT(refused, 0);
    EXPECT_LE(QFileInfo(path).size(), kit::SecretStore::kMaxFileBytes);
    kit::SecretStore again(path);
    EXPECT_EQ(again.get("UUID", "device").value_or(""), "dev-9");
    EXPECT_EQ(again.get("velmora.user", "usertoken").value_or("").size(),
              kit::SecretStore::kMaxValueBytes);
    EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
}

// A FIFO, a socket or a link to a device in a store's place is unreadable at once (the FIFO
// would hold the open for ever), logged, and left as it is; nothing is written over it.
TEST(UnreadableStores, SomethingOtherThanAFileIsLeftAsItIs) {
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"a FIFO",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"a socket",
         [](const QString& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray name = QFile::encodeName(p);
             std::memcpy(address.sun_path, name.constData(),
                         std::min(sizeof address.sun_path - 1, size_t(name.size())));
             const bool bound =
                 ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         }},
        {"a link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString settingsPath = dir.filePath("settings.json");
        const QString secretsPath = dir.filePath("secrets.json");
        ASSERT_TRUE(c.make(settingsPath) && c.make(secretsPath));
        const auto kind = [](const QString& p) {
            struct stat st {};
            return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & S_IFMT)
                                                                       : -1;
        };
        const int before = kind(settingsPath);
        testsupport::LogLines log;
        {
            kit::Settings settings(settingsPath);
            EXPECT_TRUE(settings.isReadOnly());
            settings.setValue("a", 1);
            EXPECT_FALSE(settings.flush());
        }
        kit::SecretStore secrets(secretsPath);
        bool unreadable = false;
        EXPECT_FALSE(secrets.get("UUID", "device", &unreadable).has_value());
        EXPECT_TRUE(unreadable);
        EXPECT_FALSE(secrets.set("UUID", "device", "dev-9"));
        EXPECT_EQ(kind(settingsPath), before);
        EXPECT_EQ(kind(secretsPath), before);
        EXPECT_TRUE(log.has(settingsPath + " cannot be read")) << log.joined();
        EXPECT_TRUE(log.has(secretsPath + " cannot be read")) << log.joined();
        EXPECT_TRUE(damagedCopies(dir.path()).isEmpty());
    }
}

} // namespace
