// Another process holding a write lock on the home's database (a database shell with an open
// write): the program itself on an X server of its own, against its local backend on 127.0.0.1,
// clicked as a user clicks.
// - A lock from before the start until 3 s after the window shows: once it goes, 我的缓存 lists
//   the downloaded copy and it plays offline from where it was left; the position it reaches is
//   in the file at the end.
// - A download made and deleted while the lock is held: once it goes the file has no row of it,
//   and the next start neither lists it nor downloads it again.
// - The other process inserts download rows of its own during its lock while the user downloads
//   one episode, deletes another and plays the new copy: once it commits, the file holds its rows
//   and the user's download with its position, and not the deleted one; so does the next start.
#include "DownloadedCopyWindow.h"

#include "kit/db/Database.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace {

using shelltest::orangePixels;
using shelltest::rowsDrawn;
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

using DownloadsUnderADatabaseLock = shelltest::DownloadedCopyWindow;

TEST_F(DownloadsUnderADatabaseLock, ALockAtTheStartGoesAndTheCopyPlaysFromWhereItWasLeft) {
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

    playFromMyDownloads(QStringLiteral("locked_at_start"));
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

TEST_F(DownloadsUnderADatabaseLock, ADownloadDeletedWhileLockedIsGoneAfterItAndAtTheNextStart) {
    const QString episode = QStringLiteral("锦绣山河 第1集");
    ASSERT_TRUE(start({"--open-url", "qevideo://video?vodId=1011"})) << output();
    QImage playing;
    ASSERT_TRUE(playsPictures(&playing)) << "the title plays\n" << output();

    kit::db::Database holder;
    ASSERT_TRUE(holder.open(home() + "/Documents/qrx.db"));
    ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
    click(kDownloadIcon);
    click(kFirstInPanel, false);
    ASSERT_TRUE(
        waitReally([&] { return QFileInfo::exists(folderOf(episode) + "/movie.m3u8"); }, 120'000))
        << "the download did not finish\n"
        << output();
    // 查看缓存列表 → the title → 编辑 → its episode ticked → 删除.
    click(kCacheList);
    ASSERT_TRUE(openListedTitle(QStringLiteral("locked_download"))) << "no title listed";
    EXPECT_EQ(rowsDrawn(shot("locked_title_list")), 1);
    click(kEdit);
    click(kFirstRow);
    click(kDelete);
    EXPECT_EQ(rowsDrawn(shot("locked_deleted")), 0);
    EXPECT_TRUE(waitReally([&] { return !QFileInfo::exists(folderOf(episode)); }, 20'000))
        << "the folder stays";

    ASSERT_TRUE(holder.rollback());
    holder.close();
    EXPECT_TRUE(waitReally(
        [&] { return output().find("kept writes written") != std::string::npos; }, 20'000))
        << output();
    EXPECT_TRUE(rows().empty()) << "the deleted download's row is in the file";
    EXPECT_GE(end(), 0);

    // The next start: nothing listed, nothing downloaded (a download would make its row and its
    // folder as it starts, which the start of the lists comes after).
    ASSERT_TRUE(start()) << output();
    settle();
    click(kMineTab);
    click(kMyDownloads);
    const QImage listed = shot("next_start_my_downloads");
    // 暂无缓存视频 under its orange arrow, and no title's folder icon below the banner.
    EXPECT_GT(orangePixels(listed, QRect(160, 355, 55, 55)), 50) << "a title listed";
    EXPECT_LT(bluePixels(listed, QRect(15, 190, 52, 52)), 100) << "a title listed";
    EXPECT_TRUE(rows().empty()) << "a row at the next start";
    EXPECT_FALSE(QFileInfo::exists(folderOf(episode))) << "downloaded again";
    EXPECT_GE(end(), 0);
}

// The position stored for the copy of `title`; -1 when none.
qint64 positionOf(const QString& home, const QString& title) {
    kit::db::Database db;
    if (!db.open(home + "/Documents/qrx.db"))
        return -1;
    db.setBusyTimeout(5000);
    auto st = db.prepare(QStringLiteral("SELECT progress FROM cacheplaymedias WHERE playurl IN "
                                        "(SELECT localplayerurl FROM cachemedias WHERE title = ?) "
                                        "ORDER BY id"));
    st.bind(1, title);
    qint64 seconds = -1;
    while (st.step())
        seconds = st.integer(0);
    return seconds;
}

TEST_F(DownloadsUnderADatabaseLock, AnotherProcesssRowsStayBesideWhatTheUserDidDuringItsLock) {
    const QString added = QStringLiteral("锦绣山河 第1集");
    const QString deleted = QStringLiteral("锦绣山河 第2集");
    const QStringList theirs = {QStringLiteral("外部 第1集"), QStringLiteral("外部 第2集")};
    ASSERT_TRUE(download(QStringLiteral("第2集"), "demo06")) << m_log.toStdString();
    ASSERT_TRUE(start({"--open-url", "qevideo://video?vodId=1011"})) << output();
    QImage playing;
    ASSERT_TRUE(playsPictures(&playing)) << "the title plays\n" << output();

    // A sync tool writes two finished downloads of its own in its transaction.
    kit::db::Database other;
    ASSERT_TRUE(other.open(home() + "/Documents/qrx.db"));
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN IMMEDIATE")));
    for (const QString& title : theirs) {
        auto st = other.prepare(QStringLiteral(
            "INSERT INTO cachemedias (title, downurl, isok, cachestatus, localplayerurl, progress, "
            "mediatitle, vodid, filesize) VALUES (?, 'http://127.0.0.1:9/x.m3u8', 'YES', 5, "
            "'default', 1000000, '外部', '77', 1)"));
        st.bind(1, title);
        ASSERT_TRUE(st.run());
    }
    click(kDownloadIcon);
    click(kFirstInPanel, false);
    ASSERT_TRUE(
        waitReally([&] { return QFileInfo::exists(folderOf(added) + "/movie.m3u8"); }, 120'000))
        << "the download did not finish\n"
        << output();
    // 查看缓存列表 → the title: 第1集, then 第2集 (downloaded before). 编辑 → 第2集 → 删除.
    click(kCacheList);
    ASSERT_TRUE(openListedTitle(QStringLiteral("other_writer"))) << "no title listed";
    EXPECT_EQ(rowsDrawn(shot("other_writer_title_list")), 2);
    click(kEdit);
    click(kFirstRow + QPoint(0, 80));
    click(kDelete);
    EXPECT_EQ(rowsDrawn(shot("other_writer_deleted")), 1);
    EXPECT_TRUE(waitReally([&] { return !QFileInfo::exists(folderOf(deleted)); }, 20'000))
        << "the folder stays";
    EXPECT_TRUE(QFileInfo::exists(folderOf(added) + "/movie.m3u8"));
    // ▶ on the one left: the new copy plays offline.
    click(kEpisodePlay, false);
    ASSERT_TRUE(playsPictures(&playing)) << "the copy plays\n" << output();
    waitReally([] { return false; }, 3000);

    ASSERT_TRUE(other.commit());
    other.close();
    EXPECT_TRUE(waitReally(
        [&] { return output().find("kept writes written") != std::string::npos; }, 20'000))
        << output();
    EXPECT_EQ(output().find("dropped"), std::string::npos) << output();
    EXPECT_GE(end(), 0);
    const auto titles = [&] {
        QStringList found;
        for (const auto& row : rows())
            found << row.second;
        found.sort();
        return found;
    };
    QStringList expected = theirs + QStringList{added};
    expected.sort();
    EXPECT_EQ(titles(), expected) << output();
    EXPECT_GT(positionOf(home(), added), 0) << output();

    // The next start lists the user's download, which plays from where it was left.
    const qint64 leftAt = positionOf(home(), added);
    ASSERT_TRUE(start()) << output();
    settle();
    ASSERT_TRUE(openTitleInMyDownloads(QStringLiteral("other_writer_next_start")))
        << "no title listed";
    EXPECT_EQ(rowsDrawn(shot("other_writer_next_start_list")), 1);
    EXPECT_GE(end(), 0);
    EXPECT_EQ(titles(), expected) << output();
    EXPECT_GE(positionOf(home(), added), leftAt) << output();
}

} // namespace
