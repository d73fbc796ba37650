// The program itself (offscreen, against the local backend on 127.0.0.1) whose home shows posters
// of heavy decodes: an RGB PNG of 20000 x 20000 (1.2 MB, refused from its header), and pictures
// within the bounds that take a second or so to decode (an RGB PNG of 8000 x 8000, a progressive
// JPEG of hundreds of scans). SIGTERM while they decode ends the program within its bound all the
// same.
#include "BackendServer.h"
#include "support/HeavyPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

// CPU time the process `pid` has used, in milliseconds (user and system, all threads).
qint64 cpuMs(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    // Fields 14 and 15 (utime, stime) in clock ticks; the command (field 2) has no spaces here.
    qint64 ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i >= 14)
            ticks += std::stoll(field);
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// Runs the event loop until `done` or `ms` pass (another process's work, not timed behaviour).
bool waitReally(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

} // namespace

TEST(TerminationWithSlowPictures, SigtermEndsTheProgramWhilePicturesDecode) {
    QTemporaryDir dir;
    const QString covers = dir.filePath("media/static/cover");
    ASSERT_TRUE(QDir().mkpath(covers));
    // Every title's poster is heavy, the three kinds in turn, so that the posters the home shows
    // first are among them.
    const QByteArray heavy[] = {
        testsupport::blackPng({8000, 8000}),
        testsupport::blackPng({20000, 20000}),
        testsupport::progressiveJpegOfScans({2048, 2048}, 500),
    };
    QFile titlesFile(QStringLiteral(VELMORA_TEST_SOURCE_DIR "/tools/backend/data/titles.json"));
    ASSERT_TRUE(titlesFile.open(QIODevice::ReadOnly));
    const QJsonArray titles = QJsonDocument::fromJson(titlesFile.readAll()).array();
    for (int i = 0; i < titles.size(); ++i) {
        QFile out(covers + "/" + QFileInfo(titles[i]["vod_pic"].toString()).fileName());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(heavy[i % 3]);
    }

    backend::BackendOptions options;
    options.mediaDir = dir.filePath("media");
    backend::BackendServer server(options);
    ASSERT_GT(server.start(0), 0);
    const QString program = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VELMORA_MPV_AO", "null");
    env.remove("VELMORA_HOME");
    window.setProcessEnvironment(env);
    window.start(program, {"--home", dir.filePath("home"), "--backend", server.baseUrl()});
    ASSERT_TRUE(window.waitForStarted(5000));
    const qint64 pid = window.processId();

    // The home's sections arrive, then its posters decode: the program is busy with them.
    ASSERT_TRUE(waitReally(
        [&] {
            for (const auto& r : server.requestLog())
                if (r.path.find("/App/Index/") != std::string::npos)
                    return true;
            return false;
        },
        60'000))
        << window.readAllStandardError().toStdString();
    // Up to 15 s for the program to spend a second and a half on its pictures: it ends while
    // they decode, or (when its pages show few of them) while it shows the home.
    const qint64 before = cpuMs(pid);
    waitReally([&] { return cpuMs(pid) - before > 1500; }, 15'000);
    ASSERT_EQ(window.state(), QProcess::Running);

    QElapsedTimer took;
    took.start();
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    const bool ended = window.waitForFinished(20'000);
    const qint64 ms = took.elapsed();
    if (!ended) {
        window.kill();
        window.waitForFinished(5000);
    }
    server.stop();
    ASSERT_TRUE(ended) << "still running 20 s after SIGTERM";
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0);
    // Its 3 s: the termination steps' requests answer at once here, and the decodes are called off
    // (one still running past its second is left as the process ends). Under the sanitizers
    // everything takes twice as long or more.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr qint64 kEndsWithinMs = 6000;
#else
    constexpr qint64 kEndsWithinMs = 3000;
#endif
    EXPECT_LT(ms, kEndsWithinMs) << window.readAllStandardError().toStdString();
}
