// scripts/run.sh as a person starts it, without a display (it runs the window under xvfb-run):
// one home has one demo backend however its path is spelt. A start on the running home, its
// path written with a trailing slash, with "." in it, through a link, or as VELMORA_HOME, uses
// the running backend: the home's port file, pid file and backend log stay as they were.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RunScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script runs the tree's own build folder.
        if (QFileInfo(QStringLiteral(VELMORA_TEST_BINARY_DIR)).canonicalFilePath() !=
            QFileInfo(QStringLiteral(VELMORA_TEST_SOURCE_DIR "/build")).canonicalFilePath())
            GTEST_SKIP() << "run.sh runs the tree's build/, not this build";
        for (const char* tool : {"/build/src/velmora", "/build/tools/backend/velmora-backend"})
            ASSERT_TRUE(QFileInfo(QStringLiteral(VELMORA_TEST_SOURCE_DIR) + tool).isExecutable())
                << tool;
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // Each start leads a process group of its own (its display, window and backend): a
        // start left running goes with its group.
        for (auto& p : starts)
            if (p->state() != QProcess::NotRunning) {
                ::kill(-pid_t(p->processId()), SIGTERM);
                if (!p->waitForFinished(20'000)) {
                    ::kill(-pid_t(p->processId()), SIGKILL);
                    p->waitForFinished(5000);
                }
            }
    }

    QString home() const { return dir.filePath("home"); }
    QString inHome(const char* name) const { return home() + "/" + name; }
    static std::string read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

    // A start of the script (`extra` set in its environment), leading a process group of its own.
    QProcess& start(const QStringList& args, const QStringList& extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "VELMORA_HOME", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("VELMORA_RUN_NO_SETUP", "1");
        env.insert("VELMORA_MPV_AO", "null");
        for (const QString& pair : extra)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        starts.push_back(std::make_unique<QProcess>());
        QProcess& p = *starts.back();
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        // Its own session, so that its process group can be ended as one.
        p.setChildProcessModifier([] { ::setsid(); });
        p.start("bash", QStringList{QStringLiteral(VELMORA_TEST_SOURCE_DIR "/scripts/run.sh"),
                                    "--screenshots", dir.filePath("shots")} +
                            args);
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }
    static bool waitFor(const std::function<bool()>& done, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        return done();
    }
    // Whether the home's window listens for the starts handed to it.
    bool windowListens() const {
        struct stat st {};
        return ::stat(QFile::encodeName(inHome("velmora.sock")).constData(), &st) == 0 &&
               S_ISSOCK(st.st_mode);
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> starts;
};

TEST_F(RunScriptTest, OneHomeHasOneBackendWhateverItsPathsSpelling) {
    QProcess& first = start({"--home", home()});
    // The first start makes the demo media when the tree has none yet.
    ASSERT_TRUE(waitFor(
        [&] {
            return first.state() == QProcess::Running && windowListens() &&
                   !read(inHome("demo-backend-pid")).empty();
        },
        240'000))
        << first.readAll().toStdString();
    const std::string port = read(inHome("demo-backend-port"));
    const std::string pid = read(inHome("demo-backend-pid"));
    const std::string log = read(inHome("demo-backend.log"));
    ASSERT_FALSE(port.empty());
    EXPECT_TRUE(log.starts_with(port)) << "the home keeps its backend's log, its port first";
    ASSERT_TRUE(QFile::link(home(), dir.filePath("link")));

    struct Case {
        const char* name;
        QStringList args;
        QStringList env;
    };
    const Case cases[] = {
        {"a trailing slash, as completion writes it", {"--home", home() + "/"}, {}},
        {"with . and .. in it", {"--home", dir.path() + "/./shots/../home"}, {}},
        {"through a link", {"--home", dir.filePath("link")}, {}},
        {"relative to the caller's folder", {"--home", "home/"}, {}},
        {"as VELMORA_HOME with a trailing slash", {}, {"VELMORA_HOME=" + home() + "/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess& again = start(c.args, c.env);
        ASSERT_TRUE(again.waitForFinished(120'000));
        const std::string said = again.readAll().toStdString();
        EXPECT_EQ(again.exitCode(), 0) << said;
        EXPECT_NE(said.find("this home's backend already runs"), std::string::npos) << said;
        EXPECT_EQ(said.find("run: backend at"), std::string::npos) << "a second backend: " << said;
        EXPECT_EQ(read(inHome("demo-backend-port")), port);
        EXPECT_EQ(read(inHome("demo-backend-pid")), pid);
        const std::string logNow = read(inHome("demo-backend.log"));
        EXPECT_TRUE(!log.empty() && logNow.starts_with(log))
            << "the log goes on: " << logNow.substr(0, 200);
        EXPECT_EQ(first.state(), QProcess::Running) << "the window and its backend run on";
    }
}

} // namespace
