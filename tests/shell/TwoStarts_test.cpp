// Starts of the program with one home, as separate processes (offscreen, against the local
// backend on 127.0.0.1): the second hands its link to the running first and exits; after the
// first has died its socket file is left, a start that only delivers finds nobody, and the next
// full start takes the file over. A payload longer than the channel takes is refused by the
// sender; something other than a socket at the socket's path ends a start; signals end a window.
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
    QString home() const { return m_home.isEmpty() ? dir.filePath("home") : m_home; }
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
    std::pair<int, QString> runToEnd(const QStringList& extra, int ms = 15000) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program(), common() + extra);
        EXPECT_TRUE(p.waitForFinished(ms));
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
    QString m_home; // another home than dir/home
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

// A payload file at its own bound still grows past the channel's once wrapped: the sender
// refuses it and says so, rather than report a delivery the window drops.
TEST_F(TwoStartsTest, APushLongerThanTheChannelTakesIsRefusedBySender) {
    QProcess& window = startWindow();
    ASSERT_TRUE(waitFor([&] { return InstanceChannel::instanceAnswers(socket()); }));
    const QString payload = dir.filePath("push.json");
    {
        QFile f(payload);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray head = "{\"aps\":{\"alert\":\"";
        const QByteArray tail = "\"}}";
        f.write(head + QByteArray(65536 - head.size() - tail.size(), 'x') + tail);
    }
    ASSERT_EQ(QFileInfo(payload).size(), 65536);
    const auto [status, output] = runToEnd({"--push", payload});
    EXPECT_EQ(status, 2) << output.toStdString();
    EXPECT_TRUE(output.contains("not delivered")) << output.toStdString();
    EXPECT_FALSE(output.contains("delivered to the running instance")) << output.toStdString();
    EXPECT_EQ(window.state(), QProcess::Running);
}

// A folder at the socket's path would let every start run without the channel, and two windows
// share one home: the start ends naming it and leaves it as it is.
TEST_F(TwoStartsTest, AFolderAtTheSocketsPathEndsTheStartUntouched) {
    ASSERT_TRUE(QDir().mkpath(socket() + "/kept"));
    const auto [status, output] = runToEnd({});
    EXPECT_EQ(status, 1) << output.toStdString();
    EXPECT_TRUE(output.contains(socket() + " is not a socket")) << output.toStdString();
    EXPECT_TRUE(QFileInfo(socket() + "/kept").isDir());
}

// A home whose socket path is too long for a socket address still starts, without the channel.
TEST_F(TwoStartsTest, AHomeTooLongForASocketStillStarts) {
    m_home = dir.filePath(QString(110, QLatin1Char('h')));
    const auto [status, output] = runToEnd({"--bench-first-frame"}, 60000);
    EXPECT_EQ(status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("first frame")) << output.toStdString();
}

} // namespace
