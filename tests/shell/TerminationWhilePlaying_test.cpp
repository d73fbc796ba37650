// A logout, Ctrl+C or a closed window while a title plays in the program (real playback against
// the local backend on 127.0.0.1 serving an HLS fixture) keeps the position reached, in the
// home's database and in the backend's play history: the program waits, briefly, for the
// history request its termination steps send. A backend that is down or never answers does not
// hold the exit.
#include "PlayingProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <sys/types.h>

namespace {

using shelltest::kHistoryAdd;
using shelltest::kTitle;
using shelltest::PlayingProgram;
using shelltest::storedSeconds;

struct Way {
    const char* name;
    bool ownDisplay;
    std::function<bool(PlayingProgram&)> endIt;
};

void PrintTo(const Way& way, std::ostream* os) {
    *os << way.name;
}

bool sendSignal(PlayingProgram& p, int number) {
    return ::kill(pid_t(p.pid()), number) == 0;
}

// The position the database file keeps on its own, copied without its log files as a backup of
// qrx.db would be: -1 when it keeps none. Read before anything opens the home's database, which
// would move the log into the file itself.
qint64 storedSecondsInTheFileAlone(const QString& home, const QString& id) {
    QTemporaryDir copy;
    if (!QDir().mkpath(copy.filePath("Documents")) ||
        !QFile::copy(home + "/Documents/qrx.db", copy.filePath("Documents/qrx.db")))
        return -1;
    return storedSeconds(copy.path(), id);
}

const Way kWays[] = {
    {"SIGTERM", false, [](PlayingProgram& p) { return sendSignal(p, SIGTERM); }},
    {"SIGINT", false, [](PlayingProgram& p) { return sendSignal(p, SIGINT); }},
    {"ClosedWindow", true,
     [](PlayingProgram& p) { return shelltest::closeWindowTitled(p.x().display(), "velmora"); }},
};

class TerminationWhilePlaying : public testing::TestWithParam<Way> {};

TEST_P(TerminationWhilePlaying, ThePositionReachesTheDatabaseAndTheBackend) {
    const Way& way = GetParam();
    PlayingProgram p;
    if (!p.start(way.ownDisplay)) {
        if (p.failure() == "no Xvfb here")
            GTEST_SKIP() << p.failure();
        FAIL() << p.failure();
    }
    const int before = p.historyEntries();
    const auto took = p.end([&] { return way.endIt(p); });
    ASSERT_TRUE(took) << "the program did not end";
    p.server().stop();
    EXPECT_EQ(p.window().exitStatus(), QProcess::NormalExit) << p.errors();
    EXPECT_EQ(p.window().exitCode(), 0) << p.errors();
    // The end wrote the database's log into the file: the file alone holds the position.
    const qint64 alone = storedSecondsInTheFileAlone(p.home(), kTitle);
    EXPECT_FALSE(QFileInfo(p.home() + "/Documents/qrx.db-wal").size() > 0) << p.errors();
    const qint64 stored = storedSeconds(p.home(), kTitle);
    EXPECT_EQ(alone, stored) << p.errors();
    EXPECT_EQ(p.errors().find("closed at the end"), std::string::npos) << "written after the end";
    // A few seconds at least, allowing for a slow start of the picture.
    EXPECT_GE(stored, 3);
    // The termination's own entry went out, once, with the position the database keeps.
    EXPECT_EQ(p.historyEntries(), before + 1) << p.errors();
    EXPECT_NEAR(p.lastHistorySeconds(), double(stored), 2.0) << p.errors();
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminationWhilePlaying, testing::ValuesIn(kWays),
                         [](const testing::TestParamInfo<Way>& row) {
                             return std::string(row.param.name);
                         });

// The backend gone, or holding every history request unanswered: the program still ends
// promptly after SIGTERM, its position kept locally and the entry that did not go out logged.
struct DeadBackend {
    const char* name;
    std::function<void(backend::BackendServer&)> kill;
    const char* logged;
};

const DeadBackend kDeadBackends[] = {
    {"Stopped", [](backend::BackendServer& s) { s.stop(); }, "not delivered before the end"},
    {"NeverAnswers",
     [](backend::BackendServer& s) {
         backend::Fault hold;
         hold.kind = backend::Fault::Kind::Hold;
         s.setFault(kHistoryAdd, hold);
     },
     "no answer before the end"},
};

void PrintTo(const DeadBackend& backend, std::ostream* os) {
    *os << backend.name;
}

class TerminationWithDeadBackend : public testing::TestWithParam<DeadBackend> {};

TEST_P(TerminationWithDeadBackend, TheProgramStillEndsPromptly) {
    PlayingProgram p;
    ASSERT_TRUE(p.start(false)) << p.failure();
    GetParam().kill(p.server());
    const auto took = p.end([&] { return sendSignal(p, SIGTERM); });
    ASSERT_TRUE(took) << "the program did not end";
    p.server().releaseHeld();
    p.server().stop();
    EXPECT_EQ(p.window().exitCode(), 0) << p.errors();
    // The wait for the backend is 2 s in all and the rest of the end well under a second
    // (about 70 ms alone, up to 1.3 s under AddressSanitizer beside other builds): the second
    // left over is 14 times the rest's quiet figure, room for a machine with every CPU busy.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 kEndsWithinMs = 6000;
#else
    constexpr qint64 kEndsWithinMs = 3000;
#endif
    EXPECT_LT(*took, kEndsWithinMs) << p.errors();
    EXPECT_GE(storedSeconds(p.home(), kTitle), 3);
    EXPECT_NE(p.errors().find(GetParam().logged), std::string::npos) << p.errors();
    // One entry was due at the end, and one is said not to have gone out.
    const std::string entry = "/App/UserHistory/add (vod_id 1012)";
    int said = 0;
    for (auto at = p.errors().find(entry); at != std::string::npos;
         at = p.errors().find(entry, at + 1))
        ++said;
    EXPECT_EQ(said, 1) << p.errors();
}

INSTANTIATE_TEST_SUITE_P(Backends, TerminationWithDeadBackend, testing::ValuesIn(kDeadBackends),
                         [](const testing::TestParamInfo<DeadBackend>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
