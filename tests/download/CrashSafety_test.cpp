// A downloading process killed (SIGKILL) at random moments and restarted until the title is
// finished: the segments are the source's bytes, and the database agrees with the folder after
// every kill (a finished row always has a complete folder) and at the end.
#include "DownloadTestSupport.h"

#include "kit/db/Database.h"
#include "kit/net/LocalFileServer.h"
#include "support/OwnThread.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <random>

#include <csignal>

namespace {

struct Row {
    QString title;
    bool isok = false;
    qint64 progress = 0;
    qint64 status = 0;
};

std::vector<Row> rows(const QString& home) {
    std::vector<Row> out;
    kit::db::Database db;
    if (!QFile::exists(home + QStringLiteral("/Documents/qrx.db")) ||
        !db.open(home + QStringLiteral("/Documents/qrx.db")))
        return out;
    db.setBusyTimeout(2000);
    if (!db.tableExists(QStringLiteral("cachemedias")))
        return out;
    auto st =
        db.prepare(QStringLiteral("select title, isok, progress, cachestatus from cachemedias"));
    while (st.step())
        out.push_back(
            {st.text(0), st.text(1) == QLatin1String("YES"), st.integer(2), st.integer(3)});
    return out;
}

TEST(DownloadCrashSafety, KilledAtRandomMomentsAndRestartedUntilFinished) {
    // The local file server answers without Nagle's delay, so a run takes a fraction of a second.
    kit::LocalFileServer server(mediaRoot().toStdString(), {0});
    ASSERT_TRUE(server.start());
    const QString base = QStringLiteral("http://") + server.hostText();
    QTemporaryDir home;
    const QString folder = home.path() + QStringLiteral("/Library/Caches/KKVMMedias/Crash 第1集");
    const QStringList args{base + QStringLiteral("/hundred/index.m3u8"), QStringLiteral("Crash"),
                           QStringLiteral("第1集"), QStringLiteral("r")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_HOME"), home.path());

    const auto checkConsistent = [&](const char* when) {
        const auto r = rows(home.path());
        ASSERT_LE(r.size(), 1u) << when;
        if (r.empty() || r[0].progress < 100 * 10000)
            return;
        // A finished row means a complete folder.
        ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/movie.m3u8"))) << when;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(fileBytes(folder + QStringLiteral("/id%1.ts").arg(i)),
                      fileBytes(mediaRoot() +
                                QStringLiteral("/hundred/seg%1.ts").arg(i, 3, 10, QChar('0'))))
                << when << " segment " << i;
    };

    // Each round is killed once a random number of further segments (0 to 8) has landed, plus a
    // random fraction of a segment's time, so the kills fall at start-up, between segments and in
    // the middle of transfers, renames and row updates.
    const auto stored = [&] {
        return QDir(folder).entryList({QStringLiteral("id*.ts")}, QDir::Files).size();
    };
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> further(0, 8);
    std::uniform_int_distribution<int> jitterUs(0, 1500);
    int kills = 0;
    int finishedEarly = 0;
    // The children start on a thread of their own (see support/OwnThread.h).
    testsupport::onOwnThread([&, environment, args] {
        for (int round = 0; round < 12; ++round) {
            QProcess p;
            p.setProcessEnvironment(environment);
            p.start(QStringLiteral(DOWNLOAD_HELPER_PATH), args);
            // Drawn once the child is on its way, while it is still loading: this thread writes
            // nothing the test shares before its first child (see support/OwnThread.h).
            const auto target = std::min<qsizetype>(stored() + further(random), 100);
            ASSERT_TRUE(p.waitForStarted(5000));
            QElapsedTimer waited;
            waited.start();
            while (stored() < target && p.state() == QProcess::Running && waited.elapsed() < 5000)
                QThread::usleep(300);
            QThread::usleep(static_cast<unsigned long>(jitterUs(random)));
            if (p.state() != QProcess::Running) {
                ++finishedEarly; // it finished before the kill came
                EXPECT_EQ(p.exitCode(), 0);
                break;
            }
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished(5000);
            ++kills;
            checkConsistent("after a kill");
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    // How many kills land before the title is complete depends on the machine's speed; a few are
    // enough to show that no kill leaves a broken copy.
    EXPECT_GE(kills + finishedEarly, 3);
    EXPECT_GE(kills, 3) << "the title finished before three kills; shorten the moments";

    QElapsedTimer lastTimer;
    lastTimer.start();
    bool lastFinished = false;
    int lastExit = -1;
    testsupport::onOwnThread([environment, args, &lastFinished, &lastExit] {
        QProcess last;
        last.setProcessEnvironment(environment);
        last.start(QStringLiteral(DOWNLOAD_HELPER_PATH), args);
        lastFinished = last.waitForFinished(30000);
        lastExit = last.exitCode();
    });
    ASSERT_TRUE(lastFinished);
    EXPECT_EQ(lastExit, 0);

    const auto r = rows(home.path());
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].isok);
    EXPECT_EQ(r[0].status, 5);
    EXPECT_GE(r[0].progress, 100 * 10000);
    checkConsistent("at the end");
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 101) << files.join(',').toStdString(); // segments and movie.m3u8
    server.stop();
}

} // namespace
