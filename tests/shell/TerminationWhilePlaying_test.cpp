// A logout or Ctrl+C while a title plays in the program (offscreen, real playback against the
// local backend on 127.0.0.1 serving the HLS fixture) keeps the position reached, as closing
// the window does: the whole path from the signal to the stored row.
#include "BackendServer.h"

#include "kit/db/Database.h"
#include "support/HlsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/types.h>

namespace {

namespace fs = std::filesystem;

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The position the home's database keeps for a title, -1 when it keeps none.
qint64 storedSeconds(const QString& home, const QString& id) {
    kit::db::Database db;
    if (!db.open(home + "/Documents/qrx.db"))
        return -1;
    kit::db::Statement st = db.prepare("select progress from playmedias where mediaid=?");
    st.bind(1, id);
    return st.step() ? st.integer(0) : -1;
}

TEST(TerminationWhilePlaying, ASignalKeepsThePositionReached) {
    QTemporaryDir dir;
    const fs::path media = fs::path(dir.path().toStdString()) / "media";
    for (const char* name : {"demo01", "demo02", "demo03", "demo04", "demo05", "demo06"}) {
        fs::create_directories(media / name);
        fs::copy(testsupport::HlsFixture::plain().dir, media / name,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    backend::BackendOptions options;
    options.mediaDir = QString::fromStdString(media.string());
    backend::BackendServer server(options);
    ASSERT_GT(server.start(0), 0);
    // No pre-roll holds the episode back.
    server.replaceData("/App/Index/getPlayAdInfo", QJsonObject{});

    const QString program = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    const QString home = dir.filePath("home");
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELMORA_MPV_AO", "null");
    env.remove("VELMORA_HOME");
    window.setProcessEnvironment(env);
    window.start(program, {"--home", home, "--backend", server.baseUrl(), "--open-url",
                           "qevideo://video?vodId=1012"});
    ASSERT_TRUE(window.waitForStarted(5000));

    // The episode has started once its first history entry (at the start of play) arrives.
    const auto started = [&] {
        for (const auto& r : server.requestLog())
            if (r.path == "/App/UserHistory/add" &&
                r.params.toObject()["vod_id"].toString() == QLatin1String("1012"))
                return true;
        return false;
    };
    const bool playing = waitFor(started, 60'000);
    if (playing) {
        // Real playback in another process: a few seconds of it, of the fixture's six.
        waitFor([] { return false; }, 3'000);
        EXPECT_EQ(window.state(), QProcess::Running);
        ::kill(pid_t(window.processId()), SIGTERM);
    }
    const bool ended = window.waitForFinished(20'000);
    if (!ended) {
        window.kill();
        window.waitForFinished(5000);
    }
    server.stop();
    ASSERT_TRUE(playing) << window.readAllStandardError().toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
    // Two seconds at least, allowing for a slow start of the picture.
    EXPECT_GE(storedSeconds(home, "1012"), 2);
}

} // namespace
