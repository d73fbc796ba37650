// The program on an X server of its own (Xvfb) that goes away under it: the program ends by
// itself, with status 0 and no signal (no abort, no crash in exit-time destructors), having
// run its termination steps.
#include "BackendServer.h"
#include "OwnXServer.h"

#include "shell/DisplayLoss.h"
#include "shell/InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    return shelltest::waitReally(done, ms);
}

using shelltest::OwnXServer;

TEST(DisplayLossTest, KnowsQtsWordForABrokenDisplayConnection) {
    EXPECT_TRUE(DisplayLossWatch::isDisplayLost(
        "The X11 connection broke (error 1). Did the X11 server die?"));
    EXPECT_TRUE(DisplayLossWatch::isDisplayLost("The X11 connection broke: I/O error (code 1)"));
    EXPECT_FALSE(DisplayLossWatch::isDisplayLost("qt.qpa.xcb: could not connect to display"));
    EXPECT_FALSE(DisplayLossWatch::isDisplayLost(nullptr));
}

TEST(DisplayLossTest, TheProgramEndsCleanlyWhenItsDisplayGoesAway) {
    backend::BackendServer server;
    ASSERT_GT(server.start(0), 0);
    const QString program =
        QStringLiteral(VELMORA_TEST_BINARY_DIR) + QStringLiteral("/src/velmora");
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // Before the fix every such run ended by a signal (an abort or a segmentation fault).
    OwnXServer x;
    if (!x.start())
        GTEST_SKIP() << "no Xvfb here";
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    x.placeOn(env);
    env.remove(QStringLiteral("VELMORA_HOME"));
    QProcess window;
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(program,
                 {QStringLiteral("--home"), home, QStringLiteral("--backend"), server.baseUrl()});
    ASSERT_TRUE(window.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] {
        return InstanceChannel::instanceAnswers(InstanceChannel::socketPath(home)) ||
               window.state() == QProcess::NotRunning;
    }));
    ASSERT_EQ(window.state(), QProcess::Running) << window.readAll().toStdString();
    // The launch's requests have gone out, so the program's threads are at work.
    waitFor([&] { return !server.requestLog().empty(); }, 10000);

    x.stop();
    ASSERT_TRUE(window.waitForFinished(20000));
    const std::string output = window.readAll().toStdString();
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(window.exitCode(), 0) << output;
    QFile settings(home + QStringLiteral("/Library/Preferences/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_GT(QJsonDocument::fromJson(settings.readAll())
                  .object()
                  .value(QStringLiteral("lastTerminatetime"))
                  .toInteger(),
              0);
}

} // namespace
