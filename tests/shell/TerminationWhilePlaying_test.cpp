// A logout, Ctrl+C or a closed window while a title plays in the program (real playback against
// the local backend on 127.0.0.1 serving an HLS fixture) keeps the position reached, in the
// home's database and in the backend's play history: the program waits, briefly, for the
// history request its termination steps send. A backend that is down or never answers does not
// hold the exit.
#include "BackendServer.h"
#include "OwnXServer.h"

#include "kit/db/Database.h"
#include "support/HlsFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <sys/types.h>

namespace {

namespace fs = std::filesystem;
using shelltest::waitReally;

constexpr const char* kTitle = "1012";
const QString kHistoryAdd = QStringLiteral("/App/UserHistory/add");

// The position the home's database keeps for a title, -1 when it keeps none.
qint64 storedSeconds(const QString& home, const QString& id) {
    kit::db::Database db;
    if (!db.open(home + "/Documents/qrx.db"))
        return -1;
    kit::db::Statement st = db.prepare("select progress from playmedias where mediaid=?");
    st.bind(1, id);
    return st.step() ? st.integer(0) : -1;
}

// The program playing a title against its own backend, on the offscreen platform or on an X
// server of its own.
class PlayingProgram {
public:
    // False (with the reason in `failure`) when the title did not start playing.
    bool start(bool ownDisplay) {
        const fs::path media = fs::path(m_dir.path().toStdString()) / "media";
        // Twenty seconds of small pictures: the position keeps moving until the end comes.
        for (const char* name : {"demo01", "demo02", "demo03", "demo04", "demo05", "demo06"}) {
            fs::create_directories(media / name);
            fs::copy(testsupport::HlsFixture::hundredSegments().dir, media / name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        backend::BackendOptions options;
        options.mediaDir = QString::fromStdString(media.string());
        m_server = std::make_unique<backend::BackendServer>(options);
        if (m_server->start(0) <= 0)
            return fail("the backend did not start");
        // No pre-roll holds the episode back.
        m_server->replaceData("/App/Index/getPlayAdInfo", QJsonObject{});

        const QString program = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora";
        if (!QFileInfo(program).isExecutable())
            return fail("no program at " + program.toStdString());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_MPV_AO", "null");
        env.remove("VELMORA_HOME");
        if (ownDisplay) {
            if (!m_x.start())
                return fail("no Xvfb here");
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", m_x.display());
            env.remove("WAYLAND_DISPLAY");
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        m_window.setProcessEnvironment(env);
        m_window.start(program, {"--home", home(), "--backend", m_server->baseUrl(), "--open-url",
                                 QStringLiteral("qevideo://video?vodId=%1").arg(kTitle)});
        if (!m_window.waitForStarted(5000))
            return fail("the program did not start");
        // The episode has started once its first history entry (at the start of play) arrives.
        if (!waitReally([&] { return historyEntries() > 0; }, 60'000))
            return fail("nothing played: " + m_window.readAllStandardError().toStdString());
        // Real playback in another process: some seconds of the fixture's twenty.
        waitReally([] { return false; }, 8'000);
        if (m_window.state() != QProcess::Running)
            return fail("the program ended by itself");
        return true;
    }

    // Ends the program as `endIt` does; the milliseconds it took to end, or nothing when it had
    // not ended after 20 s (it is then killed).
    std::optional<qint64> end(const std::function<bool()>& endIt) {
        QElapsedTimer took;
        took.start();
        if (!endIt())
            ADD_FAILURE() << "could not ask the program to end";
        const bool ended = m_window.waitForFinished(20'000);
        const qint64 ms = took.elapsed();
        if (!ended) {
            m_window.kill();
            m_window.waitForFinished(5000);
            return std::nullopt;
        }
        m_errors = m_window.readAllStandardError().toStdString();
        return ms;
    }

    int historyEntries() const {
        int n = 0;
        for (const auto& r : m_server->requestLog())
            n += r.path == kHistoryAdd.toStdString() &&
                 r.params.toObject()["vod_id"].toString() == QLatin1String(kTitle);
        return n;
    }
    // The position (in seconds) of the title's last history entry sent to the backend.
    double lastHistorySeconds() const {
        double seconds = -1;
        for (const auto& r : m_server->requestLog())
            if (r.path == kHistoryAdd.toStdString() &&
                r.params.toObject()["vod_id"].toString() == QLatin1String(kTitle))
                seconds = r.params.toObject()["nowtime"].toString().toDouble() / 1000.0;
        return seconds;
    }

    QString home() const { return m_dir.filePath("home"); }
    qint64 pid() const { return m_window.processId(); }
    backend::BackendServer& server() { return *m_server; }
    QProcess& window() { return m_window; }
    const std::string& errors() const { return m_errors; }
    const std::string& failure() const { return m_failure; }
    shelltest::OwnXServer& x() { return m_x; }

private:
    bool fail(std::string why) {
        m_failure = std::move(why);
        return false;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<backend::BackendServer> m_server;
    shelltest::OwnXServer m_x;
    QProcess m_window;
    std::string m_errors;
    std::string m_failure;
};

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
    const qint64 stored = storedSeconds(p.home(), kTitle);
    // A few seconds at least, allowing for a slow start of the picture.
    EXPECT_GE(stored, 3);
    // The termination's own entry went out, with the position the database keeps.
    EXPECT_GT(p.historyEntries(), before) << p.errors();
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
    // (about 70 ms alone, up to 1.3 s under AddressSanitizer beside other builds).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 kEndsWithinMs = 6000;
#else
    constexpr qint64 kEndsWithinMs = 3000;
#endif
    EXPECT_LT(*took, kEndsWithinMs) << p.errors();
    EXPECT_GE(storedSeconds(p.home(), kTitle), 3);
    EXPECT_NE(p.errors().find(GetParam().logged), std::string::npos) << p.errors();
    EXPECT_NE(p.errors().find("/App/UserHistory/add (vod_id 1012)"), std::string::npos)
        << p.errors();
}

INSTANTIATE_TEST_SUITE_P(Backends, TerminationWithDeadBackend, testing::ValuesIn(kDeadBackends),
                         [](const testing::TestParamInfo<DeadBackend>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
