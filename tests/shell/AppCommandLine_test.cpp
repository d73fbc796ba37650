// The command line: each option, its errors, --deliver-only needing something to deliver, which
// backends count as on this machine, the push-payload file reader, and a new home's mode.
#include "shell/AppCommandLine.h"

#include "kit/core/AppPaths.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Three of the tests are tables: a case names its input and the expected outcome, and SCOPED_TRACE
// puts that name on a failure. In the option and payload tables an empty expected error picks the
// success branch and its value checks; otherwise the message is matched only in part, so its
// details may change freely. The last test differs in that it touches state the whole process
// shares, the environment and the root held by kit::AppPaths, so it resets both before it ends.
TEST(AppCommandLineTest, OptionsAndErrors) {
    struct Case {
        const char* name;
        QStringList arguments;
        QString error; // empty: parses
        // Left empty by the error cases; the loop tests it first because calling an empty
        // std::function throws.
        std::function<void(const AppCommandLine&)> check;
    };
    const std::vector<Case> cases = {
        {"nothing",
         {},
         "",
         [](const AppCommandLine& l) {
             EXPECT_EQ(l.screen, QSize(375, 812));
             EXPECT_FALSE(l.deliverOnly);
         }},
        {"a smaller phone",
         {"--screen", "375x667"},
         "",
         [](const AppCommandLine& l) { EXPECT_EQ(l.screen, QSize(375, 667)); }},
        {"a size that does not parse", {"--screen", "big"}, "--screen wants", {}},
        {"a backend",
         {"--backend", "http://127.0.0.1:8080"},
         "",
         [](const AppCommandLine& l) { EXPECT_TRUE(l.backendOnLoopback()); }},
        {"a backend that is no web address", {"--backend", "ftp://x"}, "--backend wants", {}},
        {"a link and a home",
         {"--home", "/tmp/h", "--open-url", "qevideo://video?vodId=1"},
         "",
         [](const AppCommandLine& l) {
             EXPECT_EQ(l.home, "/tmp/h");
             EXPECT_EQ(l.openUrl, "qevideo://video?vodId=1");
         }},
        {"deliver a link only",
         {"--open-url", "qevideo://video", "--deliver-only"},
         "",
         [](const AppCommandLine& l) { EXPECT_TRUE(l.deliverOnly); }},
        {"deliver a payload only",
         {"--deliver-only", "--push", "p.json"},
         "",
         [](const AppCommandLine& l) { EXPECT_EQ(l.pushFile, "p.json"); }},
        {"deliver nothing", {"--deliver-only"}, "--deliver-only needs", {}},
        {"an option without its value", {"--open-url"}, "--open-url needs a value", {}},
        {"an unknown option", {"--fullscreen"}, "unknown option --fullscreen", {}},
        {"help", {"-h"}, "", [](const AppCommandLine& l) { EXPECT_TRUE(l.help); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program's name goes first, as in argv, so a case lists only what follows it:
        // {"--screen", "375x667"} is parsed as three strings.
        const AppCommandLine line = AppCommandLine::parse(QStringList{"velmora"} + c.arguments);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
            if (c.check)
                c.check(line);
        } else {
            EXPECT_TRUE(line.error.startsWith(c.error)) << line.error.toStdString();
        }
    }
}

TEST(AppCommandLineTest, BackendsOnThisMachine) {
    struct Case {
        const char* backend;
        bool loopback;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080", true}, {"http://127.8.9.1", true},
        {"http://localhost:9000", true}, {"https://LOCALHOST", true},
        {"http://[::1]:8080", true},     {"http://192.168.1.5:8080", false},
        {"https://api.example", false},  {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.backend);
        AppCommandLine line;
        // Set directly rather than through parse, so the answer depends on this field alone.
        line.backend = QString::fromLatin1(c.backend);
        EXPECT_EQ(line.backendOnLoopback(), c.loopback);
    }
}

TEST(AppCommandLineTest, PushPayloadFiles) {
    QTemporaryDir dir;
    // The QFile closes as the lambda returns, which flushes the bytes before the reader opens the
    // path. The files go with `dir`.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    struct Case {
        const char* name;
        QString path;
        QString error; // empty: reads
    };
    // The big file is valid JSON, so only its size can reject it: 65,536 letters plus 9 bytes of
    // syntax make 65,545, just over the limit of 65,536.
    const std::vector<Case> cases = {
        {"a payload", write("ok.json", R"({"type": 1, "vod_id": "61"})"), ""},
        {"missing", dir.filePath("none.json"), "cannot read"},
        {"an array", write("array.json", "[1]"), "is not a JSON object"},
        {"not JSON", write("text.json", "type=1"), "is not a JSON object"},
        {"larger than 64 KiB", write("big.json", "{\"a\": \"" + QByteArray(64 * 1024, 'x') + "\"}"),
         "is larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const QJsonObject payload = readPushPayloadFile(c.path, &error);
        if (c.error.isEmpty()) {
            EXPECT_TRUE(error.isEmpty());
            EXPECT_EQ(payload.value("vod_id").toString(), "61");
        } else {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
            // A failed read must hand back no fields, not even for the array, which parses as
            // JSON.
            EXPECT_TRUE(payload.isEmpty());
        }
    }
}

// A new home named by --home in folders that do not exist yet is private to the user, and so is
// each folder made for it, as the start makes it (at the root's first use).
TEST(AppCommandLineTest, ANewNestedHomeIsPrivate) {
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("VELMORA_HOME");
    const QString home = dir.filePath("new/nested/home");
    AppCommandLine::parse({"velmora", "--home", home}).useHome();
    // Comes after useHome and before root(), so that the root is worked out for the new home and
    // not kept from earlier use.
    kit::AppPaths::reset();
    EXPECT_EQ(kit::AppPaths::root(), home);
    // The parents are checked too: making the path with default modes and tightening only the last
    // folder would leave them at, say, 0755.
    for (const QString& folder : {home, dir.filePath("new/nested"), dir.filePath("new")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // The mask drops the file type bits: a private folder's 040700 becomes 0700.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder.toStdString();
    }
    qputenv("VELMORA_HOME", previous);
    kit::AppPaths::reset();
}

} // namespace
