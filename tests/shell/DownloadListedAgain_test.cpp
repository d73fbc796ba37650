// A finished download whose home lost its database (removed, or a page of it damaged) is listed
// again from its folder at the next start and plays: the program itself on an X server of its
// own, against its local backend on 127.0.0.1, clicked as a user clicks (我的 → 我的缓存 → the
// title → its episode), once after that start and again after one more; and 去观看 on the play
// screen of the same episode plays the copy too. The start lists the folders before its local
// web server runs, so the address it writes must follow the server to where it answers.
#include "DownloadedCopyWindow.h"

#include "kit/db/Database.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using shelltest::waitReally;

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

class DownloadListedAgain : public shelltest::DownloadedCopyWindow,
                            public testing::WithParamInterface<Row> {
protected:
    QString shotPrefix() const override {
        return QStringLiteral("listed_again_") + GetParam().name + QLatin1Char('_');
    }
};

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

} // namespace
