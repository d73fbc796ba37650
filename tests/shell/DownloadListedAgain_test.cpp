// A finished download whose home lost its database (removed, or a page of it damaged) is listed
// again from its folder at the next start and plays: the program itself on an X server of its
// own, against its local backend on 127.0.0.1, clicked as a user clicks (我的 → 我的缓存 → the
// title → its episode), once after that start and again after one more; and 去观看 on the play
// screen of the same episode plays the copy too. The start lists the folders before its local
// web server runs, so the address it writes must follow the server to where it answers.
//
// One listing per copy: a finished episode whose folder went, downloaded again from the play
// screen's download panel, is one row, not a twin of the hidden one; and where two rows name one
// folder (a title garbled into another episode's), deleting one listing leaves the folder to the
// other, which plays.
#include "DownloadedCopyWindow.h"

#include "kit/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace {

using shelltest::orangePixels;
using shelltest::rowsDrawn;
using shelltest::waitReally;

// Where a finger goes in the 375 × 812 window, in points (the window's pixels), beside the
// fixture's own.
const QPoint kSecondRow(187, 208); // the second episode's row of the title's list

const QString kFirst = QStringLiteral("锦绣山河 第1集");
const QString kSecond = QStringLiteral("锦绣山河 第2集");
const QString kThird = QStringLiteral("锦绣山河 第3集");

struct Row {
    const char* name;
    bool damaged; // a page of the download table damaged, else the file removed
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Pages of a table, after folding the log into the file.
std::vector<qint64> pagesOf(const QString& path, const char* table, qint64* pageSize) {
    std::vector<qint64> pages;
    kit::db::Database db;
    if (!db.open(path) || !db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
        return pages;
    auto size = db.prepare(QStringLiteral("PRAGMA page_size"));
    *pageSize = size.step() ? size.integer(0) : 0;
    auto st = db.prepare(QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype "
                                        "IN ('leaf', 'internal') ORDER BY pageno"));
    st.bind(1, QString::fromLatin1(table));
    while (st.step())
        pages.push_back(st.integer(0));
    return pages;
}

using DownloadHome = shelltest::DownloadedCopyWindow;

class DownloadListedAgain : public DownloadHome, public testing::WithParamInterface<Row> {};

TEST_P(DownloadListedAgain, PlaysFromMyDownloadsAndFromThePlayScreen) {
    ASSERT_TRUE(download()) << m_log.toStdString();
    const QString db = home() + "/Documents/qrx.db";
    if (GetParam().damaged) {
        qint64 pageSize = 0;
        const auto pages = pagesOf(db, "cachemedias", &pageSize);
        ASSERT_FALSE(pages.empty());
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek((pages[0] - 1) * pageSize));
        ASSERT_EQ(file.write(QByteArray(int(pageSize), char(0xa5))), pageSize);
    } else {
        for (const char* part : {"", "-wal", "-shm"})
            QFile::remove(db + QLatin1String(part));
    }

    // The start that lists the folder again, then one more.
    for (const char* when : {"first_start", "next_start"}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(start()) << m_log.toStdString();
        settle();
        playFromMyDownloads(QString::fromLatin1(when));
        end();
    }
    EXPECT_TRUE(m_log.contains("again from its folder (finished)")) << m_log.toStdString();

    // The title's play screen offers the copy: 去观看 plays it.
    ASSERT_TRUE(start({"--open-url", "qevideo://video?vodId=1011"})) << m_log.toStdString();
    // The offer's 去观看 is drawn in the alert's blue once the title's details are in (the
    // screen's loading indicator never stands still, so a busy machine may show it long after).
    const QRect goWatch(kGoWatch - QPoint(30, 12), QSize(60, 24));
    waitReally([&] { return bluePixels(picture(), goWatch) > 20; }, 60'000);
    EXPECT_GT(bluePixels(shot("go_watch_offer"), goWatch), 20) << "no 去观看 offered";
    click(kGoWatch, false);
    QImage playing;
    EXPECT_TRUE(playsPictures(&playing)) << "去观看 plays no pictures\n"
                                         << m_log.toStdString() << m_window.readAll().toStdString();
    EXPECT_TRUE(middleLit(keep("go_watch_playing", playing))) << "去观看: no picture";
    end();
    EXPECT_FALSE(m_log.contains("refused input")) << m_log.toStdString();
}

const Row kRows[] = {{"DatabaseRemoved", false}, {"DownloadTablePageDamaged", true}};

INSTANTIATE_TEST_SUITE_P(Homes, DownloadListedAgain, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

class DownloadListings : public DownloadHome {};

// The user frees space by emptying the caches folder: the finished 第1集 is hidden at the next
// start, and downloaded again from the play screen it is one row, which plays.
TEST_F(DownloadListings, ACopyWhoseFolderWentDownloadedAgainIsOneRow) {
    ASSERT_TRUE(download()) << m_log.toStdString();
    ASSERT_TRUE(QDir(folderOf(kFirst)).removeRecursively());

    ASSERT_TRUE(start({"--open-url", "qevideo://video?vodId=1011"})) << m_log.toStdString();
    QImage playing;
    ASSERT_TRUE(playsPictures(&playing)) << "the title plays\n" << m_log.toStdString();
    click(kDownloadIcon);
    // The panel's episode cells, light grey on its white.
    const QImage panel = shot("download_panel");
    int cell = 0;
    for (int y = 315; y < 355; ++y)
        for (int x = 15; x < 115; ++x)
            cell += panel.pixelColor(x, y) == QColor(243, 243, 243);
    EXPECT_GT(cell, 2000) << "the download panel shows its episodes";
    click(kFirstInPanel, false);
    // Finished once its playlist is written and its row says so.
    EXPECT_TRUE(waitReally(
        [&] {
            const auto [all, finished] = rowsOf(kFirst);
            return QFileInfo::exists(folderOf(kFirst) + "/movie.m3u8") && all > 0 &&
                   finished == all;
        },
        120'000))
        << "the download did not finish";
    end();
    EXPECT_EQ(rowsOf(kFirst), std::make_pair(1, 1)) << "one finished row of 第1集";

    ASSERT_TRUE(start()) << m_log.toStdString();
    settle();
    playFromMyDownloads(QStringLiteral("next_start"));
    end();
}

// A page of the download table changed under the database's own check: 第3集's row reads
// 第2集, so two rows name 第2集's folder and 第3集's folder, named by none, is listed again from
// its record. Deleting the garbled listing keeps 第2集's folder, and the listings left play.
TEST_F(DownloadListings, DeletingOneOfTwoListingsOfAFolderLeavesItToTheOther) {
    ASSERT_TRUE(download(QStringLiteral("第2集"), "demo05")) << m_log.toStdString();
    ASSERT_TRUE(download(QStringLiteral("第3集"), "demo06")) << m_log.toStdString();
    {
        kit::db::Database db;
        ASSERT_TRUE(db.open(home() + "/Documents/qrx.db"));
        auto st = db.prepare(QStringLiteral("UPDATE cachemedias SET title = ? WHERE title = ?"));
        st.bind(1, kSecond);
        st.bind(2, kThird);
        ASSERT_TRUE(st.run());
    }

    ASSERT_TRUE(start()) << m_log.toStdString();
    settle();
    const auto before = rows();
    ASSERT_EQ(before.size(), 3u) << "第3集's folder is listed again";
    ASSERT_TRUE(openTitleInMyDownloads(QStringLiteral("before"))) << "我的缓存 lists no title";
    EXPECT_EQ(rowsDrawn(shot("title_list")), 3);
    // 编辑, the second 第2集 (the garbled row), 删除.
    click(kEdit);
    click(kSecondRow);
    const QImage ticked = shot("ticked");
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(orangePixels(ticked, QRect(12, 118 + 80 * row, 20, 20)) > 100, row == 1)
            << "row " << row << ": ticked only the second";
    click(kDelete);
    EXPECT_EQ(rowsDrawn(shot("deleted")), 2);
    EXPECT_TRUE(waitReally([&] { return rows().size() == 2; }, 20'000));
    const auto after = rows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]) << "the real 第2集 keeps its row";
    EXPECT_EQ(after[1], before[2]) << "第3集 keeps its row";
    EXPECT_TRUE(QFileInfo::exists(folderOf(kSecond) + "/movie.m3u8")) << "第2集 keeps its folder";
    EXPECT_TRUE(QFileInfo::exists(folderOf(kThird) + "/movie.m3u8")) << "第3集 keeps its folder";

    // What stays listed plays: the first row is 第2集.
    click(kEpisodePlay, false);
    QImage playing;
    EXPECT_TRUE(playsPictures(&playing)) << "第2集 plays no pictures\n"
                                         << m_log.toStdString() << m_window.readAll().toStdString();
    EXPECT_TRUE(middleLit(keep("playing", playing)));
    end();
}

} // namespace
