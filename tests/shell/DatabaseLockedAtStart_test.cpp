// Another process holding a write lock on the home's database from before the program starts (a
// database shell with an open write) until 3 s after its window shows: the program itself on an
// X server of its own, against its local backend on 127.0.0.1, clicked as a user clicks. Once the
// lock goes, 我的缓存 lists the downloaded copy and it plays offline from where it was left; the
// position it reaches is in the file at the end.
#include "DownloadedCopyWindow.h"

#include "kit/db/Database.h"

#include <gtest/gtest.h>

namespace {

using shelltest::waitReally;

constexpr qint64 kLeftAt = 10; // seconds into the twenty of the copy

// The stored positions of the copy in the home's database, the last one written; -1 when none.
qint64 storedPosition(const QString& home) {
    kit::db::Database db;
    if (!db.open(home + "/Documents/qrx.db"))
        return -1;
    db.setBusyTimeout(5000);
    auto st = db.prepare(QStringLiteral("SELECT progress FROM cacheplaymedias WHERE playurl = "
                                        "(SELECT localplayerurl FROM cachemedias) ORDER BY id"));
    qint64 seconds = -1;
    while (st.step())
        seconds = st.integer(0);
    return seconds;
}

using DatabaseLockedAtStart = shelltest::DownloadedCopyWindow;

TEST_F(DatabaseLockedAtStart, OnceTheLockGoesTheCopyIsListedAndPlaysFromWhereItWasLeft) {
    ASSERT_TRUE(download()) << m_log.toStdString();
    {
        // An earlier run left the copy at kLeftAt seconds.
        kit::db::Database db;
        ASSERT_TRUE(db.open(home() + "/Documents/qrx.db"));
        auto url = db.prepare(QStringLiteral("SELECT localplayerurl FROM cachemedias"));
        ASSERT_TRUE(url.step());
        const QString playUrl = url.text(0);
        auto st = db.prepare(QStringLiteral("INSERT INTO cacheplaymedias (playurl, progress, "
                                            "totaltime) VALUES (?, ?, 20)"));
        st.bind(1, playUrl).bind(2, kLeftAt);
        ASSERT_TRUE(st.run());
    }
    ASSERT_EQ(storedPosition(home()), kLeftAt);

    kit::db::Database holder;
    ASSERT_TRUE(holder.open(home() + "/Documents/qrx.db"));
    ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
    ASSERT_TRUE(start()) << output();
    settle();
    waitReally([] { return false; }, 3000);
    ASSERT_TRUE(holder.rollback());
    holder.close();

    playFromMyDownloads(QStringLiteral("database_locked_at_start"));
    waitReally([] { return false; }, 2000); // two more seconds of it
    ASSERT_TRUE(shelltest::closeWindowTitled(m_x.display(), "velmora"));
    ASSERT_TRUE(m_window.waitForFinished(30'000)) << output();
    const std::string log = output();
    EXPECT_EQ(m_window.exitCode(), 0) << log;
    // Started at 0:00, the copy would have reached a few seconds by now; from where it was
    // left, some seconds past it. Nothing saved leaves the position it was left at.
    EXPECT_GT(storedPosition(home()), kLeftAt) << log;
    EXPECT_LT(storedPosition(home()), 20) << log;
}

} // namespace
