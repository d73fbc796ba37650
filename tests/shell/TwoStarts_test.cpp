// Two starts of the program with one home, as separate processes (offscreen, against the local
// backend on 127.0.0.1): the second hands its link to the running first and exits; after the
// first has died its socket file is left, a start that only delivers finds nobody, and the next
// full start takes the file over.
#include "BackendServer.h"

#include "shell/AppCommandLine.h"
#include "shell/InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

class TwoStartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GT(server.start(0), 0);
        ASSERT_TRUE(QFileInfo(program()).isExecutable()) << program().toStdString();
    }
    void TearDown() override {
        for (auto& p : running) {
            p->kill();
            p->waitForFinished(5000);
        }
        server.stop();
    }

    static QString program() {
        return QStringLiteral(VELMORA_TEST_BINARY_DIR) + QStringLiteral("/src/velmora");
    }
    QString home() const { return dir.filePath("home"); }
    QString socket() const { return InstanceChannel::socketPath(home()); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("VELMORA_HOME");
        return env;
    }
    QStringList common() const { return {"--home", home(), "--backend", server.baseUrl()}; }
    // A start that keeps running (the window).
    QProcess& startWindow(const QStringList& extra = {}) {
        running.push_back(std::make_unique<QProcess>());
        QProcess& p = *running.back();
        p.setProcessEnvironment(environment());
        p.start(program(), common() + extra);
        EXPECT_TRUE(p.waitForStarted(5000));
        return p;
    }
    // A start expected to end by itself; its exit status and output.
    std::pair<int, QString> runToEnd(const QStringList& extra) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program(), common() + extra);
        EXPECT_TRUE(p.waitForFinished(15000));
        return {p.exitCode(),
                QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    static bool waitFor(const std::function<bool()>& done, int ms = 15000) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }

    QTemporaryDir dir;
    backend::BackendServer server;
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(TwoStartsTest, TheSecondHandsItsLinkToTheFirstAndAStaleSocketIsTakenOver) {
    const QString shots = dir.filePath("shots");
    QProcess& first = startWindow({"--screenshots", shots});
    ASSERT_TRUE(waitFor([&] { return InstanceChannel::instanceAnswers(socket()); }));

    const auto [status, output] = runToEnd({"--open-url", "qevideo://video?vodId=5"});
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(output.contains("delivered to the running instance")) << output.toStdString();
    // The first shows the link (its screenshot after a link) and still runs.
    EXPECT_TRUE(waitFor([&] { return !QDir(shots).entryList({"*-open-url.png"}).isEmpty(); }));
    EXPECT_EQ(first.state(), QProcess::Running);

    // The first dies without cleaning up: its socket file stays behind.
    first.kill();
    first.waitForFinished(5000);
    ASSERT_TRUE(QFileInfo::exists(socket()));
    EXPECT_FALSE(InstanceChannel::instanceAnswers(socket()));
    const auto [deliverStatus, deliverOutput] =
        runToEnd({"--open-url", "qevideo://video?vodId=6", "--deliver-only"});
    EXPECT_EQ(deliverStatus, AppCommandLine::kNoInstance) << deliverOutput.toStdString();

    // A new start takes the file over and answers there.
    startWindow();
    EXPECT_TRUE(waitFor([&] { return InstanceChannel::instanceAnswers(socket()); }));
    const auto [againStatus, againOutput] = runToEnd({});
    EXPECT_EQ(againStatus, 0);
    EXPECT_TRUE(againOutput.contains("delivered to the running instance"));
}

// A logout or Ctrl+C ends a running window as closing it does: a normal exit that stored the
// termination time in the home's settings.
TEST_F(TwoStartsTest, TermAndIntEndTheProgramWithItsTerminationSteps) {
    const QString settings = home() + "/Library/Preferences/settings.json";
    for (const int number : {SIGTERM, SIGINT}) {
        QFile::remove(settings);
        QProcess& window = startWindow();
        ASSERT_TRUE(waitFor([&] { return InstanceChannel::instanceAnswers(socket()); }));
        ASSERT_EQ(::kill(pid_t(window.processId()), number), 0);
        ASSERT_TRUE(window.waitForFinished(15000)) << "signal " << number;
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << "signal " << number;
        EXPECT_EQ(window.exitCode(), 0) << "signal " << number;
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "signal " << number;
        const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        EXPECT_GT(stored.value("lastTerminatetime").toInteger(), 0) << "signal " << number;
    }
}

} // namespace
