// A downloading process killed (SIGKILL) at random moments and restarted until the title is
// finished: the segments are the source's bytes, and the database agrees with the folder after
// every kill (a finished row always has a complete folder) and at the end. The server answers
// segments only up to a point each round, so every round is killed, however fast the machine.
#include "DownloadTestSupport.h"

#include "kit/db/Database.h"
#include "support/OwnThread.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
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
    // Segment n is answered only while n < limit; everything else (the playlist) always. Made
    // before the server, so that it outlives the server's threads.
    std::atomic<int> limit{0};
    const auto gate = [&limit](const std::string& path) {
        const auto at = path.rfind("/seg");
        return at == std::string::npos || std::stoi(path.substr(at + 4)) < limit.load();
    };
    testsupport::TestMediaServer server(mediaRoot().toStdString());
    const QString base = QString::fromStdString(server.baseUrl());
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
    // the middle of transfers, renames and row updates. The two segments past that number are
    // answered too (in transfer at the kill), the rest are held: the title cannot finish first.
    const auto stored = [&] {
        return QDir(folder).entryList({QStringLiteral("id*.ts")}, QDir::Files).size();
    };
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> further(0, 8);
    std::uniform_int_distribution<int> jitterUs(0, 1500);
    constexpr int kRounds = 12;
    int kills = 0;
    // The children start on a thread of their own (see support/OwnThread.h).
    testsupport::onOwnThread([&, environment, args] {
        for (int round = 0; round < kRounds; ++round) {
            QProcess p;
            p.setProcessEnvironment(environment);
            p.start(QStringLiteral(DOWNLOAD_HELPER_PATH), args);
            // Drawn once the child is on its way, while it is still loading: this thread writes
            // nothing the test shares before its first child (see support/OwnThread.h).
            const auto target = std::min<qsizetype>(stored() + further(random), 97);
            limit = int(target) + 2;
            server.setGate(gate);
            ASSERT_TRUE(p.waitForStarted(5000));
            // Polls for the target count of segments (the next two are answered, so it comes
            // unless the child ends), with a generous ceiling for a machine with every CPU busy.
            QElapsedTimer waited;
            waited.start();
            while (stored() < target && p.state() == QProcess::Running && waited.elapsed() < 30000)
                QThread::usleep(300);
            // Not a wait: the kill's random moment within the next segment's transfer.
            QThread::usleep(static_cast<unsigned long>(jitterUs(random)));
            ASSERT_EQ(p.state(), QProcess::Running)
                << "round " << round << ": the child ended with " << p.exitCode();
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
            p.waitForFinished(5000);
            server.dropHeld();
            ++kills;
            checkConsistent("after a kill");
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(kills, kRounds);

    limit = 1000;
    server.setGate(gate);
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
    // The segments, movie.m3u8, the record of their source and the record of the task.
    EXPECT_EQ(files.size(), 103) << files.join(',').toStdString();
    server.stop();
}

} // namespace
