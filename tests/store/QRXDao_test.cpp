// The local database: schema and upgrades, the reload's grouping, scaled progress, latest-row
// rules, re-entrant callbacks, a killed writer, and damaged or unusable files at open.
#include "store/QRXDao.h"

#include "FaultyFiles.h"
#include "support/Descriptors.h"
#include "support/LogLines.h"
#include "support/OwnThread.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <thread>

using kit::db::Database;
using kit::db::Statement;
using store::CacheHomeRow;
using store::CacheMediaRow;
using store::QRXDao;
using testsupport::LogLines;

namespace {

QStringList columns(Database& db, const QString& table) {
    QStringList names;
    Statement st = db.prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    st.bind(1, table);
    while (st.step())
        names << st.text(0);
    return names;
}

CacheMediaRow task(const QString& title, const QString& vodId, bool done, double progress = 0.5) {
    CacheMediaRow t;
    t.vod_title = title;
    t.downUrl = "http://d/" + title + ".m3u8";
    t.isok = done;
    t.taskStatus = done ? 5 : 3;
    t.localPlayUrl = done ? "http://127.0.0.1/" + title + "/movie.m3u8" : "default";
    t.progress = done ? 100 : progress;
    t.vod_mediaTitle = "Title " + vodId;
    t.vod_id = vodId;
    t.fileSize = done ? 12.5 : 0;
    t.mediaIndex = 1;
    return t;
}

struct Reload {
    std::vector<CacheMediaRow> tasks;
    std::vector<CacheHomeRow> groups;
};

Reload reload(QRXDao& dao) {
    Reload r;
    dao.getAllCacheMedias([&](std::vector<CacheMediaRow> t, std::vector<CacheHomeRow> g) {
        r.tasks = std::move(t);
        r.groups = std::move(g);
    });
    return r;
}

class QRXDaoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("Documents/qrx.db");
    }
    std::unique_ptr<QRXDao> open() {
        auto dao = std::make_unique<QRXDao>(path);
        EXPECT_TRUE(dao->dbInit());
        dao->createCacheMediaTable();
        dao->createPlayMediaTable();
        dao->createCacheMediaPlayTable();
        return dao;
    }
    // Raw statements against the file from the test's own connection.
    void sql(QRXDao& dao, const QString& text) {
        dao.inDatabase(
            [&](Database& db) { ASSERT_TRUE(db.exec(text)) << db.lastError().toStdString(); });
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(QRXDaoTest, FreshFileGetsTablesInOrder) {
    auto dao = open();
    dao->inDatabase([](Database& db) {
        EXPECT_EQ(columns(db, "cachemedias"),
                  QStringList({"id", "title", "downurl", "isok", "cachestatus", "localplayerurl",
                               "progress", "mediatitle", "vodid", "filesize", "localplayprogress",
                               "curTime", "totalTime", "mediaindex", "checklimit"}));
        EXPECT_EQ(columns(db, "playmedias"), QStringList({"id", "playurl", "progress", "medianame",
                                                          "mediaindex", "addtime", "mediaid"}));
        EXPECT_EQ(columns(db, "cacheplaymedias"),
                  QStringList({"id", "playurl", "progress", "totaltime"}));
        Statement mode = db.prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), "wal");
    });
    EXPECT_TRUE(dao->checkColumnExistWithTableName("cachemedias", "curtime")); // case-insensitive
    EXPECT_FALSE(dao->checkColumnExistWithTableName("cachemedias", "time"));   // no substring match
    EXPECT_FALSE(dao->checkColumnExistWithTableName(QString(), "id"));
    EXPECT_FALSE(dao->addColumn("cachemedias", "x; DROP TABLE cachemedias", "VARCHAR"));
    EXPECT_TRUE(dao->addColumn("cachemedias", "mediaindex", "VARCHAR")); // exists already
}

TEST_F(QRXDaoTest, OlderLayoutIsUpgradedKeepingRows) {
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        Database old;
        ASSERT_TRUE(old.open(path));
        ASSERT_TRUE(old.exec(
            "create table playmedias(id integer primary key autoincrement,playurl vchar(255),"
            "progress integer);"
            "insert into playmedias (playurl,progress) values ('http://a/old.m3u8', 77);"
            "create table cachemedias(id integer primary key autoincrement,title vchar(255),"
            "downurl vchar(255),isok vchar(20),cachestatus integer,localplayerurl vchar(255),"
            "progress integer, mediatitle VARCHAR, vodid VARCHAR);"
            "insert into cachemedias (title,downurl,isok,cachestatus,localplayerurl,progress,"
            "mediatitle,vodid) values ('Old "
            "1','http://d/o1','YES',5,'http://l/o1',1000000,'Old','9');"));
    }
    testsupport::ScopedVirtualClock clock;
    for (int start = 0; start < 2; ++start) { // a second start changes nothing
        SCOPED_TRACE(start);
        auto dao = open();
        dao->inDatabase([](Database& db) {
            EXPECT_EQ(columns(db, "playmedias").size(), 7);
            EXPECT_EQ(columns(db, "cachemedias").size(), 15);
            Statement st = db.prepare("SELECT playurl, progress, addtime, mediaid FROM playmedias");
            ASSERT_TRUE(st.step());
            EXPECT_EQ(st.text(0), "http://a/old.m3u8");
            EXPECT_EQ(st.integer(1), 77);
            EXPECT_TRUE(st.isNull(2));
            EXPECT_TRUE(st.isNull(3));
            EXPECT_FALSE(st.step());
        });
        const Reload r = reload(*dao);
        ASSERT_EQ(r.tasks.size(), 1u);
        EXPECT_EQ(r.tasks[0].vod_title, "Old 1");
        EXPECT_EQ(r.tasks[0].curTime, 0u);
        ASSERT_EQ(r.groups.size(), 1u);
        EXPECT_EQ(r.groups[0].vod_id, "9");
    }
    // The old row's missing addtime sorts after every stored time.
    auto dao = open();
    model::MediaModel m;
    m.vod_id = "5";
    m.vod_name = "New";
    m.play_index = "第2集";
    dao->insertPlayModelWithPlayUrl("http://a/new.m3u8", m, 30);
    model::MediaModelPtr last;
    dao->selectLastPlayMediaSuccess([&](model::MediaModelPtr p) { last = p; });
    ASSERT_TRUE(last);
    EXPECT_EQ(last->vod_id, "5");
    EXPECT_EQ(last->historyPalySeconds, 30u);
}

TEST_F(QRXDaoTest, ProgressIsStoredScaledAndReadBack) {
    struct Case {
        const char* name;
        double progress; // written through the task row; NAN: raw stored value below
        qint64 rawStored;
        const char* isok;
        qint64 stored;
        double reloaded;
        bool finished;
        qint64 status;
    };
    const Case cases[] = {
        {"half", 0.5, 0, nullptr, 5000, 0.5, false, 3},
        {"truncated toward zero", 0.12345678, 0, nullptr, 1234, 0.1234, false, 3},
        {"complete", 100, 0, nullptr, 1000000, 100, true, 5},
        {"raw million says NO", NAN, 1000000, "NO", 1000000, 100, true, 5},
        {"raw just below", NAN, 999999, "NO", 999999, 99.9999, false, 3},
    };
    auto dao = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql(*dao, "delete from cachemedias");
        if (std::isnan(c.progress)) {
            dao->inDatabase([&](Database& db) {
                ASSERT_TRUE(
                    db.prepare("insert into cachemedias (title,isok,cachestatus,progress,vodid) "
                               "values ('raw',?1,3,?2,'1')")
                        .bind(1, QString(c.isok))
                        .bind(2, c.rawStored)
                        .run());
            });
        } else {
            // An unfinished task's state and flag, whatever its progress.
            dao->insertCacheModelWithModel(task("t", "1", false, c.progress));
        }
        dao->inDatabase([&](Database& db) {
            Statement st = db.prepare("select progress, typeof(progress) from cachemedias");
            ASSERT_TRUE(st.step());
            EXPECT_EQ(st.integer(0), c.stored);
            EXPECT_EQ(st.text(1), "integer"); // bound as text, kept as an integer by affinity
        });
        const Reload r = reload(*dao);
        ASSERT_EQ(r.tasks.size(), 1u);
        EXPECT_NEAR(r.tasks[0].progress, c.reloaded, 1e-5);
        EXPECT_EQ(r.tasks[0].isok, c.finished);
        EXPECT_EQ(r.tasks[0].taskStatus, c.status);
    }
}

TEST_F(QRXDaoTest, ReloadGroupsFinishedTasksByTitleInFirstSeenOrder) {
    auto dao = open();
    dao->insertCacheModelWithModel(task("A", "1", false));
    dao->insertCacheModelWithModel(task("B", "2", true));
    dao->insertCacheModelWithModel(task("C", "1", true));
    dao->insertCacheModelWithModel(task("D", "3", false)); // only unfinished: no group
    CacheMediaRow e = task("E", "2", true);
    e.vod_mediaTitle = "Renamed";
    e.fileSize = 2.25;
    dao->insertCacheModelWithModel(e);

    const Reload r = reload(*dao);
    ASSERT_EQ(r.tasks.size(), 5u);
    EXPECT_EQ(r.tasks[0].vod_title, "A");
    EXPECT_EQ(r.tasks[3].vod_title, "D");
    EXPECT_EQ(r.tasks[1].localPlayUrl, "http://127.0.0.1/B/movie.m3u8");
    EXPECT_DOUBLE_EQ(r.tasks[1].fileSize, 12.5);
    EXPECT_EQ(r.tasks[1].mediaIndex, 1);
    ASSERT_EQ(r.groups.size(), 2u);
    EXPECT_EQ(r.groups[0].vod_id, "1");
    EXPECT_EQ(r.groups[0].taskIndexes, std::vector<int>({2}));
    EXPECT_EQ(r.groups[0].mediaCount, 1u);
    EXPECT_EQ(r.groups[1].vod_id, "2");
    EXPECT_EQ(r.groups[1].taskIndexes, std::vector<int>({1, 4}));
    EXPECT_DOUBLE_EQ(r.groups[1].downloadSieze, 14.75);
    EXPECT_EQ(r.groups[1].title, "Renamed"); // from the last finished task
    EXPECT_TRUE(r.groups[1].downStatus);

    // Update and delete go by the task title, whatever it holds.
    CacheMediaRow a = task("A", "1", true);
    dao->updateCacheMediaWithModel(a);
    CacheMediaRow hostile = task("x' OR '1'='1", "1", false);
    EXPECT_TRUE(dao->cacheMediaRowIdsWithTitle(hostile.vod_title).empty());
    EXPECT_TRUE(dao->selectCacheMediaIsInTableWithModel(a));
    dao->deleteCacheMediaRows(dao->cacheMediaRowIdsWithTitle("D"));
    EXPECT_FALSE(dao->selectCacheMediaIsInTableWithModel(task("D", "3", false)));
    const Reload after = reload(*dao);
    ASSERT_EQ(after.tasks.size(), 4u);
    EXPECT_EQ(after.groups[0].taskIndexes, std::vector<int>({0, 2}));

    // A save of a task without a row inserts it only when the caller still wants it, once.
    const CacheMediaRow lost = task("Lost", "4", false);
    EXPECT_TRUE(dao->updateCacheMediaWithModel(lost));
    EXPECT_TRUE(dao->updateCacheMediaWithModel(lost, [] { return false; }));
    EXPECT_FALSE(dao->selectCacheMediaIsInTableWithModel(lost));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(dao->updateCacheMediaWithModel(lost, [] { return true; }));
    EXPECT_EQ(dao->cacheMediaRowIdsWithTitle("Lost").size(), 1u);
}

TEST_F(QRXDaoTest, LocalPositionsAndLatestRowWins) {
    auto dao = open();
    CacheMediaRow done = task("B", "2", true);
    dao->insertCacheModelWithModel(done);
    dao->insertCacheMediaWithPlayCacheModel(done);
    dao->insertCacheMediaWithPlayCacheModel(done); // a second row for the same URL

    CacheMediaRow save;
    save.localPlayUrl = done.localPlayUrl;
    save.curTime = 30;
    save.totalTime = 0;
    dao->updateCacaheMediaWithPlayCacheModel(save); // unknown duration: nothing changes
    qint64 progress = -1;
    dao->selectCacheMediaProgressInTableWithUrl(done.localPlayUrl, [&](qint64 p) { progress = p; });
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(reload(*dao).tasks[0].curTime, 0u);

    save.totalTime = 60;
    dao->updateCacaheMediaWithPlayCacheModel(save);
    const CacheMediaRow reloaded = reload(*dao).tasks[0];
    EXPECT_EQ(reloaded.curTime, 30u);
    EXPECT_EQ(reloaded.totalTime, 60u);
    EXPECT_DOUBLE_EQ(reloaded.localPlayProgress, 0.5);

    // Only the later row of the two moves on; the read gives the later one.
    dao->inDatabase([&](Database& db) {
        ASSERT_TRUE(
            db.prepare("update cacheplaymedias set progress=5 where id=(select min(id) from "
                       "cacheplaymedias)")
                .run());
    });
    dao->selectCacheMediaProgressInTableWithUrl(done.localPlayUrl, [&](qint64 p) { progress = p; });
    EXPECT_EQ(progress, 30);
    dao->selectCacheMediaProgressInTableWithUrl("http://nowhere", [&](qint64 p) { progress = p; });
    EXPECT_EQ(progress, 0);

    // Resume data of online titles: the last row of the title wins, updates never insert.
    testsupport::ScopedVirtualClock clock;
    model::MediaModel m;
    m.vod_id = "7";
    m.vod_name = "Show";
    m.play_index = "第1集";
    dao->updatePlayMediaWithPlayUrl("http://a/1.m3u8", m, 99);
    qint64 seconds = -1;
    dao->selectPlayProgressInTableWithMediaId("7", [&](qint64 s) { seconds = s; });
    EXPECT_EQ(seconds, 0);
    EXPECT_TRUE(dao->selectHavePlayProgressInTableWithModel(m).isNull());
    dao->insertPlayModelWithPlayUrl("http://a/1.m3u8", m, 0);
    clock.clock.advance(5000);
    m.play_index = "第2集";
    dao->updatePlayMediaWithPlayUrl("http://a/2.m3u8", m, 125);
    dao->selectPlayProgressInTableWithMediaId("7", [&](qint64 s) { seconds = s; });
    EXPECT_EQ(seconds, 125);
    EXPECT_EQ(dao->selectHavePlayProgressInTableWithModel(m), "第2集");

    model::MediaModel other;
    other.vod_id = "8";
    other.vod_name = "Film";
    clock.clock.advance(5000);
    dao->insertPlayModelWithPlayUrl("http://a/f.m3u8", other, 0);
    model::MediaModelPtr last;
    dao->selectLastPlayMediaSuccess([&](model::MediaModelPtr p) { last = p; });
    EXPECT_EQ(last->vod_id, "8");
    clock.clock.advance(5000);
    dao->updatePlayMediaWithPlayUrl("http://a/3.m3u8", m, 200);
    dao->selectLastPlayMediaSuccess([&](model::MediaModelPtr p) { last = p; });
    EXPECT_EQ(last->vod_id, "7");
    EXPECT_EQ(last->vod_name, "Show");
    EXPECT_EQ(last->historyPalySeconds, 200u);
}

TEST_F(QRXDaoTest, EmptyAndUnopenedAnswers) {
    auto dao = open();
    model::MediaModelPtr last;
    dao->selectLastPlayMediaSuccess([&](model::MediaModelPtr p) { last = p; });
    ASSERT_TRUE(last); // never nil
    EXPECT_TRUE(last->vod_id.isNull());
    EXPECT_EQ(last->historyPalySeconds, 0u);

    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QRXDao unopened(dir.filePath("blocker/qrx.db")); // its folder is a file
    EXPECT_FALSE(unopened.dbInit());
    bool called = false;
    unopened.selectLastPlayMediaSuccess([&](model::MediaModelPtr) { called = true; });
    unopened.getAllCacheMedias([&](auto, auto) { called = true; });
    unopened.insertCacheModelWithModel(task("A", "1", true));
    EXPECT_FALSE(called);
    EXPECT_FALSE(unopened.selectLocalHasCacheWithUrl("http://d/A.m3u8"));
}

TEST_F(QRXDaoTest, LocalCopyIsOfferedOncePerUrl) {
    auto dao = open();
    CacheMediaRow done = task("B", "2", true);
    dao->insertCacheModelWithModel(done);
    CacheMediaRow later = done;
    later.vod_title = "B again";
    dao->insertCacheModelWithModel(later); // same download URL: the last row wins
    auto first = dao->selectLocalHasCacheWithUrl(done.downUrl);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vod_title, "B again");
    EXPECT_EQ(first->localPlayUrl, done.localPlayUrl);
    EXPECT_TRUE(first->isok);
    EXPECT_FALSE(dao->selectLocalHasCacheWithUrl(done.downUrl));

    // Asked while unfinished: recorded, so not offered after finishing in this run either.
    CacheMediaRow pending = task("P", "3", false);
    dao->insertCacheModelWithModel(pending);
    EXPECT_FALSE(dao->selectLocalHasCacheWithUrl(pending.downUrl));
    pending.isok = true;
    pending.localPlayUrl = "http://127.0.0.1/P/movie.m3u8";
    dao->updateCacheMediaWithModel(pending);
    EXPECT_FALSE(dao->selectLocalHasCacheWithUrl(pending.downUrl));
    EXPECT_EQ(dao->cacheInLocalArray(), QStringList({done.downUrl, pending.downUrl}));
    EXPECT_FALSE(dao->selectLocalHasCacheWithUrl("http://d/unknown.m3u8"));
}

TEST_F(QRXDaoTest, CallbacksMayCallTheDatabaseAgain) {
    auto dao = open();
    dao->insertCacheModelWithModel(task("A", "1", false));
    // A write from inside a read's callback, and a read from inside that, on the queue itself.
    dao->getAllCacheMedias([&](std::vector<CacheMediaRow> tasks, std::vector<CacheHomeRow>) {
        ASSERT_EQ(tasks.size(), 1u);
        CacheMediaRow t = tasks[0];
        t.isok = true;
        t.progress = 100;
        dao->updateCacheMediaWithModel(t);
        EXPECT_EQ(reload(*dao).groups.size(), 1u);
    });
    // Transactions nest as savepoints: an inner rollback keeps the outer work.
    dao->inTransaction([&](Database&, bool&) {
        dao->insertCacheModelWithModel(task("B", "2", true));
        dao->inTransaction([&](Database& db, bool& rollback) {
            db.exec("insert into cachemedias (title) values ('discarded')");
            rollback = true;
        });
    });
    const Reload r = reload(*dao);
    ASSERT_EQ(r.tasks.size(), 2u);
    EXPECT_EQ(r.tasks[1].vod_title, "B");
    // An outer rollback takes the inner work with it.
    dao->inTransaction([&](Database&, bool& rollback) {
        dao->insertCacheModelWithModel(task("C", "3", true));
        rollback = true;
    });
    EXPECT_EQ(reload(*dao).tasks.size(), 2u);

    // Other threads wait their turn meanwhile.
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i) {
        writers.emplace_back([&, i] {
            for (int j = 0; j < 10; ++j)
                dao->insertCacheMediaWithPlayCacheModel(
                    task(QString("T%1-%2").arg(i).arg(j), "9", true));
        });
    }
    for (auto& w : writers)
        w.join();
    dao->inDatabase([](Database& db) {
        Statement st = db.prepare("select count(*) from cacheplaymedias");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 40);
    });
}

// The killed writer: run in a child copy of this binary (see KilledWriterKeepsCommittedRows).
TEST(QRXDaoKillChild, WriteThenDie) {
    const QString path = qEnvironmentVariable("VELMORA_QRXDB_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of KilledWriterKeepsCommittedRows";
    QRXDao dao(path);
    ASSERT_TRUE(dao.dbInit());
    dao.createCacheMediaTable();
    for (int i = 0; i < 50; ++i)
        dao.insertCacheModelWithModel(task(QString("row%1").arg(i), "1", true));
    dao.inTransaction([&](Database& db, bool&) {
        db.exec("insert into cachemedias (title) values ('uncommitted')");
        std::raise(SIGKILL);
    });
}

TEST_F(QRXDaoTest, KilledWriterKeepsCommittedRows) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    testsupport::onOwnThread([path = path, &finished, &status] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_QRXDB_CHILD", path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=QRXDaoKillChild.WriteThenDie"});
        finished = child.waitForFinished(30000);
        status = child.exitStatus();
    });
    ASSERT_TRUE(finished);
    EXPECT_EQ(status, QProcess::CrashExit);
    // The commits are still in the write-ahead log: reopening must recover them from it.
    EXPECT_GT(QFileInfo(path + "-wal").size(), 0);

    auto dao = open();
    const Reload r = reload(*dao);
    ASSERT_EQ(r.tasks.size(), 50u);
    EXPECT_EQ(r.tasks.front().vod_title, "row0");
    EXPECT_EQ(r.tasks.back().vod_title, "row49");
    dao->inDatabase([](Database& db) {
        Statement st = db.prepare("PRAGMA integrity_check");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), "ok");
    });
}

// A file that is not a database is kept beside the new one with its log files, never deleted,
// and a new database takes its place once: the next start keeps what the first one wrote.
TEST_F(QRXDaoTest, DamagedFileIsKeptAsideAndANewDatabaseStarts) {
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    QByteArray junk(64 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);
    for (const QString& file : {path, path + "-wal", path + "-shm"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(file == path ? junk : QByteArray("left by the damaged file"));
    }
    {
        auto dao = open();
        dao->insertCacheModelWithModel(task("A", "1", true));
        EXPECT_EQ(reload(*dao).tasks.size(), 1u);
    }
    const QStringList kept = QDir(folder).entryList({"qrx.damaged-*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 3) << kept.join(", ").toStdString();
    EXPECT_TRUE(kept[0].endsWith(".db")) << kept[0].toStdString();
    EXPECT_EQ(kept[1], kept[0] + "-shm");
    EXPECT_EQ(kept[2], kept[0] + "-wal");
    QFile keptDb(folder + "/" + kept[0]);
    ASSERT_TRUE(keptDb.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptDb.readAll(), junk);

    auto again = open();
    const Reload r = reload(*again);
    ASSERT_EQ(r.tasks.size(), 1u);
    EXPECT_EQ(r.tasks.front().vod_title, "A");
    EXPECT_EQ(QDir(folder).entryList({"qrx.damaged-*"}, QDir::Files).size(), 3);
}

// Two table pages overwritten under an intact schema, with a log the last run left: the open
// finds the damage, keeps the file as it was found beside its log files, says so in one line,
// and a new database serves this start and the next.
TEST_F(QRXDaoTest, DamageInsideATableIsKeptAsideWithItsLogFiles) {
    {
        auto dao = open();
        for (int i = 0; i < 300; ++i)
            dao->insertCacheModelWithModel(task(QString("row%1").arg(i), "1", true));
    }
    QList<qint64> leaves;
    qint64 pageSize = 0;
    {
        Database last;
        ASSERT_TRUE(last.open(path));
        sqlite3_db_config(last.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1,
                          static_cast<int*>(nullptr));
        ASSERT_TRUE(last.exec("insert into cacheplaymedias (playurl, progress, totaltime) "
                              "values ('http://127.0.0.1/a/movie.m3u8', 5, 60)"));
        Statement size = last.prepare("PRAGMA page_size");
        ASSERT_TRUE(size.step());
        pageSize = size.integer(0);
        Statement st = last.prepare("SELECT pageno FROM dbstat WHERE name = 'cachemedias' AND "
                                    "pagetype = 'leaf' ORDER BY pageno");
        while (st.step())
            leaves << st.integer(0);
    }
    ASSERT_GE(leaves.size(), 4);
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);
    ASSERT_TRUE(QFileInfo::exists(path + "-shm"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    for (const qint64 page : {leaves[1], leaves[2]}) {
        ASSERT_TRUE(file.seek((page - 1) * pageSize));
        file.write(QByteArray(int(pageSize), char(0xa5)));
    }
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray damaged = file.readAll();
    file.close();
    const qint64 walSize = QFileInfo(path + "-wal").size();

    LogLines log;
    {
        auto dao = open();
        dao->insertCacheModelWithModel(task("A", "1", true));
        EXPECT_EQ(reload(*dao).tasks.size(), 1u);
    }
    ASSERT_EQ(log.lines().size(), 1) << log.joined();
    EXPECT_TRUE(log.lines()[0].contains("is damaged")) << log.joined();

    const QString folder = QFileInfo(path).absolutePath();
    const QStringList kept = QDir(folder).entryList({"qrx.damaged-*"}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), 3) << kept.join(", ").toStdString();
    EXPECT_EQ(kept[1], kept[0] + "-shm");
    EXPECT_EQ(kept[2], kept[0] + "-wal");
    QFile keptDb(folder + "/" + kept[0]);
    ASSERT_TRUE(keptDb.open(QIODevice::ReadOnly));
    EXPECT_TRUE(keptDb.readAll() == damaged); // nothing folded in or tidied away
    EXPECT_EQ(QFileInfo(folder + "/" + kept[2]).size(), walSize);

    auto again = open();
    ASSERT_EQ(reload(*again).tasks.size(), 1u);
    EXPECT_EQ(QDir(folder).entryList({"qrx.damaged-*"}, QDir::Files).size(), 3);
}

// A file another connection holds, a file that cannot be written and a disk that fails reads say
// nothing about the file's pages: each is logged and the file stays where it is, whole.
TEST_F(QRXDaoTest, ALockedReadOnlyOrFailingFileIsNeverSetAside) {
    using storetest::FaultyFiles;
    struct Case {
        const char* name;
        bool lockedByAnother;
        std::optional<FaultyFiles::Fault> fault;
        QStringList logged;
    };
    const Case cases[] = {
        {"locked by another connection", true, {}, {"not checked for damage: database is locked"}},
        {"read-only or immutable file",
         false,
         FaultyFiles::Fault::ReadOnly,
         {"cannot be written", "attempt to write a readonly database (in: insert"}},
        {"reads fail with an I/O error",
         false,
         FaultyFiles::Fault::ReadError,
         {"not checked for damage: disk I/O error", "disk I/O error (in: select"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString("case%1/qrx.db").arg(n++));
        {
            QRXDao dao(file);
            ASSERT_TRUE(dao.dbInit());
            dao.createCacheMediaTable();
            dao.insertCacheModelWithModel(task("Kept", "1", true));
        }
        {
            Database holder;
            if (c.lockedByAnother) {
                ASSERT_TRUE(holder.open(file));
                ASSERT_TRUE(holder.exec("PRAGMA locking_mode=EXCLUSIVE"));
                ASSERT_TRUE(holder.exec("BEGIN EXCLUSIVE"));
            }
            std::optional<FaultyFiles> faulty;
            if (c.fault)
                faulty.emplace(*c.fault);
            // The other connection lets go once the check has met its lock.
            LogLines log([&](const QString& line) {
                if (line.contains("not checked for damage"))
                    holder.close();
            });
            QRXDao dao(file);
            EXPECT_TRUE(dao.dbInit());
            dao.insertCacheModelWithModel(task("New", "2", true));
            reload(dao);
            for (const QString& part : c.logged)
                EXPECT_TRUE(log.has(part)) << part.toStdString() << "\n" << log.joined();
            EXPECT_FALSE(log.has("damaged")) << log.joined();
        }
        EXPECT_TRUE(QDir(QFileInfo(file).absolutePath()).entryList({"qrx.damaged-*"}).isEmpty());
        QRXDao dao(file);
        ASSERT_TRUE(dao.dbInit());
        const Reload r = reload(dao);
        ASSERT_FALSE(r.tasks.empty());
        EXPECT_EQ(r.tasks.front().vod_title, "Kept");
    }
}

using testsupport::NoFreeDescriptor;

// A healthy file whose first bytes cannot be read at this start is no damage: it is logged and
// left where it is, unopened, and the next start finds everything it held.
TEST_F(QRXDaoTest, AFileThatCannotBeReadAtOpenIsLeftWhereItIs) {
    using storetest::FaultyFiles;
    const struct Case {
        const char* name;
        bool noDescriptor;
        QString logged;
    } cases[] = {
        {"no free descriptor", true, "Too many open files"},
        {"every read refused", false, "disk I/O error"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString("unread%1/qrx.db").arg(n++));
        {
            QRXDao dao(file);
            ASSERT_TRUE(dao.dbInit());
            dao.createCacheMediaTable();
            dao.insertCacheModelWithModel(task("Kept", "1", true));
        }
        const qint64 size = QFileInfo(file).size();
        {
            QRXDao dao(file);
            LogLines log;
            {
                std::optional<FaultyFiles> faulty;
                std::optional<NoFreeDescriptor> noDescriptor;
                if (c.noDescriptor)
                    noDescriptor.emplace();
                else
                    faulty.emplace(FaultyFiles::Fault::Unreadable);
                EXPECT_FALSE(dao.dbInit());
            }
            EXPECT_TRUE(log.has("cannot be read")) << log.joined();
            EXPECT_TRUE(log.has(c.logged)) << log.joined();
            EXPECT_FALSE(log.has("damaged")) << log.joined();
        }
        EXPECT_TRUE(QDir(QFileInfo(file).absolutePath()).entryList({"qrx.damaged-*"}).isEmpty());
        EXPECT_EQ(QFileInfo(file).size(), size);
        QRXDao dao(file);
        ASSERT_TRUE(dao.dbInit());
        const Reload r = reload(dao);
        ASSERT_EQ(r.tasks.size(), 1u);
        EXPECT_EQ(r.tasks.front().vod_title, "Kept");
    }
}

} // namespace

namespace {

// Only the file that was there, opened as it was, can tell which downloads exist: not one made
// because none was there, nor one that took a damaged file's place.
TEST_F(QRXDaoTest, TellsWhetherItOpenedTheFileThatWasThere) {
    {
        auto dao = open();
        EXPECT_FALSE(dao->openedAsItWas()) << "made because none was there";
        dao->insertCacheModelWithModel(task("Kept", "1", true));
    }
    {
        auto dao = open();
        EXPECT_TRUE(dao->openedAsItWas());
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, char(0x5a)));
    }
    LogLines log;
    auto dao = open();
    EXPECT_FALSE(dao->openedAsItWas()) << "a new one in a damaged file's place";
}

// Something other than a file where the database belongs (a FIFO would hold the open for ever,
// a link to a device would be read as damage) is not opened, logged, and left as it is.
TEST_F(QRXDaoTest, SomethingOtherThanAFileIsNotOpenedAndLeftAsItIs) {
    const struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
    } cases[] = {
        {"a FIFO",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"a link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString("odd%1/qrx.db").arg(n++));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(c.make(file));
        const QString target = QFileInfo(file).symLinkTarget();
        LogLines log;
        QRXDao dao(file);
        EXPECT_FALSE(dao.dbInit());
        EXPECT_TRUE(log.has("not a regular file")) << log.joined();
        EXPECT_EQ(QFileInfo(file).symLinkTarget(), target);
        EXPECT_TRUE(QFileInfo(file).exists());
        EXPECT_TRUE(QDir(QFileInfo(file).absolutePath()).entryList({"qrx.damaged-*"}).isEmpty());
    }
}

} // namespace

namespace {

// Beside a healthy file, a log file that is not a regular file (SQLite opens the journal for
// reading under its shared lock: a FIFO would hold the open for ever) makes the database
// unreadable for this start: not opened, logged, and everything left as it is.
TEST_F(QRXDaoTest, ALogFileThatIsNotAFileLeavesTheDatabaseUnopened) {
    open()->insertCacheModelWithModel(task("Kept", "1", true));
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString log = path + QLatin1String(suffix);
        QFile::remove(log);
        ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
        LogLines lines;
        QRXDao dao(path);
        EXPECT_FALSE(dao.dbInit());
        EXPECT_TRUE(lines.has(QStringLiteral("qrx.db%1 is a FIFO").arg(suffix))) << lines.joined();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_TRUE(QDir(dir.filePath("Documents")).entryList({"qrx.damaged-*"}).isEmpty());
        ASSERT_TRUE(QFile::remove(log));
    }
    const auto dao = open();
    ASSERT_EQ(reload(*dao).tasks.size(), 1u);
}

// Another process holding the write lock from before the start (a database shell with an open
// write) holds nothing up: the database opens at once on what the file holds, the downloads and
// positions are read, writes are kept, and once the lock goes the file gets them (and its
// tables, when it had none yet).
TEST_F(QRXDaoTest, AFileLockedForWritingAtStartOpensAtOnceAndIsWrittenOnceTheLockGoes) {
    testsupport::ScopedVirtualClock clock;
    for (const bool hadRows : {true, false}) {
        SCOPED_TRACE(hadRows ? "a file with rows" : "a new file");
        QTemporaryDir home;
        path = home.filePath("qrx.db");
        const CacheMediaRow copy = task("Kept", "1", true);
        if (hadRows) {
            auto before = open();
            ASSERT_TRUE(before->insertCacheModelWithModel(copy));
            before->insertCacheMediaWithPlayCacheModel(copy);
        }
        Database holder;
        ASSERT_TRUE(holder.open(path));
        ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
        LogLines lines;
        QElapsedTimer took;
        took.start();
        auto dao = std::make_unique<QRXDao>(path);
        ASSERT_TRUE(dao->dbInit());
        EXPECT_LT(took.elapsed(), QRXDao::kStartLockWaitMs) << "waited for the lock";
        EXPECT_TRUE(lines.has("locked by another process at start")) << lines.joined();
        const auto titles = [&] {
            QStringList listed;
            for (const CacheMediaRow& t : reload(*dao).tasks)
                listed << t.vod_title;
            return listed;
        };
        EXPECT_EQ(titles(), hadRows ? QStringList{"Kept"} : QStringList{});
        CacheMediaRow watched = copy;
        watched.curTime = 8;
        watched.totalTime = 600;
        if (!hadRows) {
            ASSERT_TRUE(dao->insertCacheModelWithModel(copy));
            dao->insertCacheMediaWithPlayCacheModel(copy);
        }
        dao->updateCacaheMediaWithPlayCacheModel(watched);
        qint64 at = -1;
        dao->selectCacheMediaProgressInTableWithUrl(copy.localPlayUrl, [&](qint64 s) { at = s; });
        EXPECT_EQ(at, 8);
        clock.clock.advance(QRXDao::kKeptRetryMs * 2);
        EXPECT_GT(dao->keptWrites(), 0);

        ASSERT_TRUE(holder.rollback());
        clock.clock.advance(QRXDao::kKeptRetryMs);
        EXPECT_EQ(dao->keptWrites(), 0);
        dao.reset();
        Database file;
        ASSERT_TRUE(file.open(path));
        Statement st = file.prepare("select title, curTime from cachemedias");
        ASSERT_TRUE(st.step()) << "no row in the file";
        EXPECT_EQ(st.text(0), "Kept");
        EXPECT_EQ(st.integer(1), 8);
        EXPECT_FALSE(st.step());
        EXPECT_EQ(columns(file, "playmedias").size(), 7);
        Statement mode = file.prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), "wal");
    }
}

// A lock that shuts out readers too would make each statement of the start wait its busy
// time-out: the open waits its bound once, then the database stays closed for the run, and the
// start's statements wait for nothing.
TEST_F(QRXDaoTest, AFileLockedAgainstReadingIsGivenUpWithinTheStartsBound) {
    open()->insertCacheModelWithModel(task("Kept", "1", true));
    Database holder;
    ASSERT_TRUE(holder.open(path));
    ASSERT_TRUE(holder.exec("PRAGMA locking_mode=EXCLUSIVE"));
    ASSERT_TRUE(holder.exec("BEGIN EXCLUSIVE"));
    ASSERT_TRUE(holder.exec("insert into cachemedias (title) values ('held')"));
    LogLines lines;
    QElapsedTimer took;
    took.start();
    QRXDao dao(path);
    EXPECT_FALSE(dao.dbInit());
    dao.createCacheMediaTable();
    dao.createPlayMediaTable();
    dao.createCacheMediaPlayTable();
    EXPECT_FALSE(dao.dbInit()) << "a later call waits again";
    // The bound, with room for a machine whose every CPU is busy (quiet: the bound itself); the
    // statements used to wait 5 s each.
    EXPECT_LT(took.elapsed(), QRXDao::kStartLockWaitMs + 3000);
    EXPECT_TRUE(lines.has("locked by another process (waited up to")) << lines.joined();
    ASSERT_TRUE(holder.rollback());
}

// Another process holding the lock while the program runs (a database shell with an open write):
// no statement waits for it (they waited 5 s each, on the main thread), every write is kept in
// order and written once the lock goes, a later save of the same row takes the earlier one's
// place, and meanwhile the reads answer as if the kept writes were written: positions kept, and
// no row whose deletion is kept. A deletion answers false until it is written.
TEST_F(QRXDaoTest, WritesMetByAnotherProcesssLockAreKeptInOrderAndWrittenOnceItGoes) {
    testsupport::ScopedVirtualClock clock;
    auto dao = open();
    const CacheMediaRow copy = task("A", "1", true);
    const CacheMediaRow deleted = task("B", "2", true);
    for (const CacheMediaRow& t : {copy, deleted}) {
        ASSERT_TRUE(dao->insertCacheModelWithModel(t));
        dao->insertCacheMediaWithPlayCacheModel(t);
    }
    model::MediaModel title;
    title.vod_id = "7";
    title.vod_name = "Show";
    title.play_index = "第1集";
    dao->insertPlayModelWithPlayUrl("http://a/1.m3u8", title, 10);
    const std::vector<qint64> deletedRows = dao->cacheMediaRowIdsWithTitle("B");
    ASSERT_EQ(deletedRows.size(), 1u);

    Database holder;
    ASSERT_TRUE(holder.open(path));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
    LogLines lines;
    qint64 slowest = 0;
    const auto timed = [&](const std::function<void()>& fn) {
        QElapsedTimer took;
        took.start();
        fn();
        slowest = std::max(slowest, took.elapsed());
    };
    CacheMediaRow position;
    position.localPlayUrl = copy.localPlayUrl;
    position.totalTime = 600;
    for (quint64 s = 5; s <= 100; s += 5) { // the player's saves, one row again and again
        position.curTime = s;
        timed([&] { dao->updateCacaheMediaWithPlayCacheModel(position); });
    }
    bool rowsGone = true;
    timed([&] { rowsGone = dao->deleteCacheMediaRows(deletedRows); });
    EXPECT_FALSE(rowsGone) << "a deletion not written yet";
    title.play_index = "第2集";
    timed([&] { dao->updatePlayMediaWithPlayUrl("http://a/2.m3u8", title, 95); });
    // A new task and its first saves: the insert comes first, the last save wins.
    CacheMediaRow added = task("C", "3", false, 0.1);
    timed([&] { EXPECT_TRUE(dao->insertCacheModelWithModel(added)); });
    for (double p : {0.2, 0.3, 0.4}) {
        added.progress = p;
        timed([&] { dao->updateCacheMediaWithModel(added); });
    }
    // Well under the 250 ms the window may stall for, with room for a busy machine.
    EXPECT_LT(slowest, 200) << "a statement waited for the lock";
    EXPECT_TRUE(lines.has("locked by another process")) << lines.joined();
    // The position once, the deletion, the title's position, the insert and one save.
    EXPECT_EQ(dao->keptWrites(), 5);

    qint64 seconds = -1;
    dao->selectCacheMediaProgressInTableWithUrl(copy.localPlayUrl, [&](qint64 s) { seconds = s; });
    EXPECT_EQ(seconds, 100);
    dao->selectPlayProgressInTableWithMediaId("7", [&](qint64 s) { seconds = s; });
    EXPECT_EQ(seconds, 95);
    EXPECT_EQ(dao->selectHavePlayProgressInTableWithModel(title), "第2集");
    model::MediaModelPtr last;
    dao->selectLastPlayMediaSuccess([&](model::MediaModelPtr m) { last = m; });
    ASSERT_TRUE(last);
    EXPECT_EQ(last->historyPalySeconds, 95u);
    const auto listed = [&] {
        QStringList titles;
        for (const CacheMediaRow& t : reload(*dao).tasks)
            titles << t.vod_title;
        return titles;
    };
    EXPECT_FALSE(listed().contains("B"));
    EXPECT_FALSE(dao->cacheMediaTitles().value_or(QStringList{"B"}).contains("B"));
    EXPECT_TRUE(dao->cacheMediaRowIdsWithTitle("B").empty());
    EXPECT_FALSE(dao->selectCacheMediaIsInTableWithModel(deleted));

    // Still locked: the retries keep everything.
    clock.clock.advance(QRXDao::kKeptRetryMs * 4);
    EXPECT_EQ(dao->keptWrites(), 5);
    ASSERT_TRUE(holder.rollback());
    clock.clock.advance(QRXDao::kKeptRetryMs);
    EXPECT_EQ(dao->keptWrites(), 0);
    EXPECT_TRUE(lines.has("5 kept writes written")) << lines.joined();

    // What a later start reads from the file.
    dao.reset();
    Database file;
    ASSERT_TRUE(file.open(path));
    const auto one = [&](const char* sql) {
        Statement st = file.prepare(QString::fromLatin1(sql));
        return st.step() ? st.text(0) : QStringLiteral("<none>");
    };
    EXPECT_EQ(one("select group_concat(curTime) from cachemedias where title='A'"), "100");
    EXPECT_EQ(one("select group_concat(progress) from cacheplaymedias where playurl like '%/A/%'"),
              "100");
    EXPECT_EQ(one("select count(*) from cachemedias where title='B'"), "0");
    EXPECT_EQ(one("select group_concat(progress || mediaindex) from playmedias"), "95第2集");
    EXPECT_EQ(one("select group_concat(progress) from cachemedias where title='C'"), "4000");
}

// Writes still kept when the program ends are said, not lost silently, and past the bound a
// new write is logged and dropped rather than kept without end; a later save of a row whose save
// is kept takes its place, even at the bound, and is written once the lock goes.
TEST_F(QRXDaoTest, KeptWritesAreBoundedAndThoseLeftAtTheEndAreLogged) {
    testsupport::ScopedVirtualClock clock;
    auto dao = open();
    CacheMediaRow watched = task("W", "1", true);
    ASSERT_TRUE(dao->insertCacheModelWithModel(watched));
    dao->insertCacheMediaWithPlayCacheModel(watched);
    Database holder;
    ASSERT_TRUE(holder.open(path));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
    LogLines lines;
    watched.totalTime = 600;
    watched.curTime = 8;
    dao->updateCacaheMediaWithPlayCacheModel(watched);
    // A write of another kind after it: the next save of the same copy cannot take its place.
    ASSERT_TRUE(dao->insertCacheModelWithModel(task("Between", "1", false)));
    for (int i = 2; i < QRXDao::kMaxKeptWrites; ++i) { // other copies' positions fill the bound
        CacheMediaRow other = watched;
        other.localPlayUrl = QString("http://127.0.0.1/T%1/movie.m3u8").arg(i);
        dao->updateCacaheMediaWithPlayCacheModel(other);
    }
    EXPECT_EQ(dao->keptWrites(), QRXDao::kMaxKeptWrites);
    watched.curTime = 20; // the newer save of a kept row is kept past the bound
    dao->updateCacaheMediaWithPlayCacheModel(watched);
    EXPECT_EQ(dao->keptWrites(), QRXDao::kMaxKeptWrites + 1);
    watched.curTime = 24; // and one more takes its place
    dao->updateCacaheMediaWithPlayCacheModel(watched);
    EXPECT_EQ(dao->keptWrites(), QRXDao::kMaxKeptWrites + 1);
    EXPECT_FALSE(lines.has("writes waiting; not written")) << lines.joined();
    dao->insertCacheMediaWithPlayCacheModel(task("New", "1", true));
    EXPECT_EQ(dao->keptWrites(), QRXDao::kMaxKeptWrites + 1);
    EXPECT_TRUE(lines.has("writes waiting; not written: insert into cacheplaymedias"))
        << lines.joined();
    const auto positionOf = [&](const QString& url) {
        qint64 seconds = -1;
        dao->selectCacheMediaProgressInTableWithUrl(url, [&](qint64 s) { seconds = s; });
        return seconds;
    };
    EXPECT_EQ(positionOf(watched.localPlayUrl), 24);
    dao->inDatabase([](Database& db) { // nothing reads what is not saved
        Statement st =
            db.prepare("select count(*) from cacheplaymedias where playurl like '%New%'");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 0);
    });
    ASSERT_TRUE(holder.rollback());
    clock.clock.advance(QRXDao::kKeptRetryMs);
    EXPECT_EQ(dao->keptWrites(), 0);
    EXPECT_EQ(positionOf(watched.localPlayUrl), 24);
    EXPECT_EQ(reload(*dao).tasks.at(0).curTime, 24u);

    // What is still kept at the end.
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
    for (int i = 0; i < 3; ++i)
        dao->insertCacheMediaWithPlayCacheModel(task(QString("T%1").arg(i), "1", true));
    dao.reset();
    EXPECT_TRUE(lines.has("3 kept writes are not saved (first: insert into cacheplaymedias"))
        << lines.joined();
    ASSERT_TRUE(holder.rollback());
}

// The start may list downloads before the local web server runs: every stored address of a
// copy, with no host, the default one or an earlier port, moves to where the server answers;
// other addresses stay as they are.
TEST_F(QRXDaoTest, LocalAddressesMoveToTheServersHost) {
    const QString host = QStringLiteral("127.0.0.1:43210");
    const struct {
        const char* stored;
        const char* moved;
    } rows[] = {
        {"http:///A/movie.m3u8", "http://127.0.0.1:43210/A/movie.m3u8"},
        {"http://127.0.0.1/B/movie.m3u8", "http://127.0.0.1:43210/B/movie.m3u8"},
        {"http://127.0.0.1:8080/C/movie.m3u8", "http://127.0.0.1:43210/C/movie.m3u8"},
        {"http://media.example/D/index.m3u8", "http://media.example/D/index.m3u8"},
        {"default", "default"},
    };
    auto dao = open();
    for (const auto& row : rows) {
        CacheMediaRow t = task(QString::fromLatin1(row.stored).section('/', 3, 3), "1", true);
        t.localPlayUrl = QString::fromLatin1(row.stored);
        ASSERT_TRUE(dao->insertCacheModelWithModel(t));
    }
    EXPECT_EQ(QRXDao::localPlayUrl(QString(), "锦 1").toStdString(),
              "http://127.0.0.1/%E9%94%A6%201/movie.m3u8");
    dao->moveLocalPlayUrlsToHost(host);
    const Reload r = reload(*dao);
    ASSERT_EQ(r.tasks.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(r.tasks[i].localPlayUrl.toStdString(), rows[i].moved);
}

} // namespace

namespace {

// What the program does to its downloads and history, one step at a time, and what every read
// answers after each step. Run with and without another process's lock, the answers and the
// file's rows at the end must be the same.
struct Steps {
    explicit Steps(QRXDao& dao) : dao(dao) {}
    QRXDao& dao;
    std::set<QString> removed; // tasks deleted: their saves insert no row again
    QStringList trace;
    int step = 0;       // set by the sequence's loop
    int clearedAt = -1; // the step that cleared the positions

    void add(const QString& title, double progress = 0.1) {
        removed.erase(title);
        EXPECT_TRUE(dao.insertCacheModelWithModel(task(title, "1", false, progress)));
    }
    void save(const QString& title, double progress, bool done = false) {
        CacheMediaRow t = task(title, "1", done, progress);
        dao.updateCacheMediaWithModel(t, [this, title] { return !removed.count(title); });
        if (done)
            dao.insertCacheMediaWithPlayCacheModel(t);
    }
    void position(const QString& title, quint64 seconds) {
        CacheMediaRow t = task(title, "1", true);
        t.curTime = seconds;
        t.totalTime = 600;
        dao.updateCacaheMediaWithPlayCacheModel(t);
    }
    // The download list's delete of a task added in this run: by its title.
    void deleteByTitle(const QString& title) {
        removed.insert(title);
        dao.deleteCacheMediaRows(dao.cacheMediaRowIdsWithTitle(title));
    }
    // The delete of a task read from the database: by its row.
    void deleteByRow(const QString& title) {
        removed.insert(title);
        for (const CacheMediaRow& t : reload(dao).tasks)
            if (t.vod_title == title)
                dao.deleteCacheMediaRows({t.rowId});
    }
    void played(const QString& index, quint64 seconds, bool first) {
        model::MediaModel m;
        m.vod_id = "7";
        m.vod_name = "Show";
        m.play_index = index;
        if (first)
            dao.insertPlayModelWithPlayUrl("http://a/" + index, m, seconds);
        else
            dao.updatePlayMediaWithPlayUrl("http://a/" + index, m, seconds);
    }
    void clearPositions() {
        clearedAt = step;
        dao.dropCacheMediaPlayTable();
        dao.createCacheMediaPlayTable();
    }
    void offer(const QString& title) {
        const auto copy = dao.selectLocalHasCacheWithUrl(task(title, "1", true).downUrl);
        trace << "offer " + title + ": " + (copy ? copy->vod_title : "none");
    }

    // Every read the screens make, but of another process's rows (titled "other…", of the title
    // "9"), and with the number of ids a title has rather than the ids: a row inserted while a
    // lock holds the writes gets its id in the file once it is written.
    void read() {
        QStringList seen;
        const Reload r = reload(dao);
        QStringList titles;
        for (const CacheMediaRow& t : r.tasks) {
            if (t.vod_title.startsWith("other"))
                continue;
            seen << QString("row %1 %2 %3 %4/%5")
                        .arg(t.vod_title)
                        .arg(t.progress)
                        .arg(t.isok)
                        .arg(t.curTime)
                        .arg(t.totalTime);
            titles << t.vod_title;
        }
        for (const CacheHomeRow& g : r.groups)
            if (g.vod_id != "9")
                seen << QString("group %1 %2").arg(g.vod_id).arg(g.mediaCount);
        const QStringList all = dao.cacheMediaTitles().value_or(QStringList{"<failed>"});
        seen << "titles " + all.filter(QRegularExpression("^(?!other)")).join(",");
        for (const QString title : {"A", "B", "C"}) {
            const std::size_t ids = dao.cacheMediaRowIdsWithTitle(title).size();
            qint64 at = -1;
            dao.selectCacheMediaProgressInTableWithUrl(task(title, "1", true).localPlayUrl,
                                                       [&](qint64 s) { at = s; });
            seen << QString("%1: %2 ids listed %3 at %4")
                        .arg(title)
                        .arg(ids)
                        .arg(dao.selectCacheMediaIsInTableWithModel(task(title, "1", false)))
                        .arg(at);
        }
        model::MediaModel show;
        show.vod_id = "7";
        qint64 at = -1;
        dao.selectPlayProgressInTableWithMediaId("7", [&](qint64 s) { at = s; });
        model::MediaModelPtr last;
        dao.selectLastPlayMediaSuccess([&](model::MediaModelPtr m) { last = m; });
        if (last && last->vod_id == "9")
            last = std::make_shared<model::MediaModel>(); // the other process's: ours are later
        seen << QString("show at %1 episode %2 last %3 %4 %5")
                    .arg(at)
                    .arg(dao.selectHavePlayProgressInTableWithModel(show))
                    .arg(last ? last->vod_id : "-", last ? last->play_index : "-")
                    .arg(last ? qint64(last->historyPalySeconds) : -1);
        trace << seen.join(" | ");
    }
};

// The rows as a connection sees them (the time a row was stamped aside; the ids unless asked
// for).
QStringList rowsOf(Database& db, bool ids = true) {
    QStringList rows;
    for (const char* table : {"cachemedias", "cacheplaymedias", "playmedias"}) {
        Statement st = db.prepare(QString("select * from %1 order by id").arg(table));
        while (st.step()) {
            QStringList values;
            for (int i = 0; i < st.columnCount(); ++i)
                if (st.columnName(i) != "addtime" && (ids || st.columnName(i) != "id"))
                    values << st.text(i);
            rows << QString(table) + ": " + values.join(",");
        }
    }
    return rows;
}

// The file's rows as a later start finds them.
QStringList fileRows(const QString& path, bool ids = true) {
    Database file;
    EXPECT_TRUE(file.open(path));
    return rowsOf(file, ids);
}

// Another process that, during its lock, inserts download, position and history rows of its
// own, then updates some and deletes others (its rows are the ones that say "other").
void otherInserts(Database& db) {
    for (const char* sql : {
             "insert into cachemedias (title,downurl,isok,cachestatus,localplayerurl,progress,"
             "mediatitle,vodid,filesize) values ('other1','http://d/o1','YES',5,"
             "'http://127.0.0.1/other1/movie.m3u8',1000000,'Other','9',3.5)",
             "insert into cachemedias (title,downurl,isok,cachestatus,localplayerurl,progress,"
             "mediatitle,vodid,filesize) values ('other2','http://d/o2','NO',3,'default',2000,"
             "'Other','9',0)",
             "insert into cachemedias (title,downurl,isok,cachestatus,localplayerurl,progress,"
             "mediatitle,vodid,filesize) values ('other3','http://d/o3','NO',3,'default',3000,"
             "'Other','9',0)",
             "insert into cacheplaymedias (playurl,progress,totaltime) values "
             "('http://127.0.0.1/other1/movie.m3u8',7,600),('http://127.0.0.1/other4/movie.m3u8',"
             "8,600)",
             "insert into playmedias (medianame,mediaindex,playurl,progress,addtime,mediaid) "
             "values "
             "('other','第9集','http://o/9',9,'-1','9'),('other','第8集','http://o/8',8,'-1','9')",
         })
        ASSERT_TRUE(db.exec(sql)) << db.lastError().toStdString();
}
void otherChanges(Database& db) {
    for (const char* sql : {
             "update cachemedias set progress=2500 where title='other2'",
             "delete from cachemedias where title='other3'",
             "update cacheplaymedias set progress=70 where playurl like '%other1%'",
             "delete from cacheplaymedias where playurl like '%other4%'",
             "update playmedias set progress=90 where mediaindex='第9集' and medianame='other'",
             "delete from playmedias where mediaindex='第8集' and medianame='other'",
         })
        ASSERT_TRUE(db.exec(sql)) << db.lastError().toStdString();
}

using Sequence = std::vector<std::function<void(Steps&)>>;

} // namespace

// Another process holds the lock (a database shell with an open write) over a whole sequence of
// what the user does, over part of it, or past the end of the program: every read during the run
// answers as without the lock, a row a kept insert made is found (and deleted) by its title or
// its id, and once the lock goes the file holds the rows it would hold had there been none. An
// end before it goes writes nothing of what is kept, and says so. When that process writes rows
// of its own during its lock (a sync tool, a database shell), taking the ids the copy gave ours,
// the file holds its rows beside ours, as it left them: no write of ours is dropped, and no
// delete of ours removes its rows.
TEST_F(QRXDaoTest, ReadsAndTheFileAreTheSameWhateverPartALockCovers) {
    testsupport::ScopedVirtualClock clock;
    const struct {
        const char* name;
        Sequence steps;
    } sequences[] = {
        {"a download finished, watched, deleted and downloaded again",
         {[](Steps& s) { s.add("A"); }, [](Steps& s) { s.save("A", 0.3); },
          [](Steps& s) { s.save("A", 0.6); }, [](Steps& s) { s.save("A", 100, true); },
          [](Steps& s) { s.position("A", 8); }, [](Steps& s) { s.offer("A"); },
          [](Steps& s) { s.position("A", 20); }, [](Steps& s) { s.deleteByTitle("A"); },
          [](Steps& s) { s.add("A"); }, [](Steps& s) { s.save("A", 0.2); }}},
        {"two downloads deleted together and one of them again",
         {[](Steps& s) { s.add("A"); }, [](Steps& s) { s.add("B"); },
          [](Steps& s) { s.save("A", 100, true); }, [](Steps& s) { s.save("B", 100, true); },
          [](Steps& s) { s.deleteByTitle("A"); }, [](Steps& s) { s.deleteByTitle("B"); },
          [](Steps& s) { s.add("A"); }, [](Steps& s) { s.save("A", 100, true); }}},
        {"a running task cancelled and a failed one deleted by its row",
         {[](Steps& s) { s.add("C"); }, [](Steps& s) { s.add("B"); },
          [](Steps& s) { s.save("C", 0.4); }, [](Steps& s) { s.save("B", 0.8); },
          [](Steps& s) { s.deleteByTitle("C"); },
          [](Steps& s) { s.save("C", 0.5); }, // the cancelled task's last save
          [](Steps& s) { s.deleteByRow("B"); }, [](Steps& s) { s.save("B", 0.9); }}},
        {"history, positions and clearing them",
         {[](Steps& s) { s.played("第1集", 10, true); }, [](Steps& s) { s.add("A"); },
          [](Steps& s) { s.save("A", 100, true); }, [](Steps& s) { s.position("A", 30); },
          [](Steps& s) { s.played("第2集", 40, false); }, [](Steps& s) { s.clearPositions(); },
          [](Steps& s) { s.position("A", 50); }, [](Steps& s) { s.played("第3集", 5, false); }}},
    };
    // The lock is taken before step `from` and let go before step `to` (-1: after the end, 0:
    // never in the program's run).
    const struct {
        const char* name;
        int from;
        int to;
    } locks[] = {
        {"over the whole sequence", 0, -1}, {"over part of it", 2, 5}, {"past the end", 1, 0}};
    for (const auto& sequence : sequences)
        for (const bool otherWrites : {false, true}) {
            const int count = int(sequence.steps.size());
            // Without a lock: what the reads answer, and the file after each step.
            QStringList expected;
            std::vector<QStringList> fileAfter;
            {
                QTemporaryDir home;
                path = home.filePath("qrx.db");
                auto dao = open();
                Steps steps(*dao);
                fileAfter.push_back(fileRows(path));
                for (const auto& step : sequence.steps) {
                    step(steps);
                    steps.read();
                    fileAfter.push_back(fileRows(path));
                }
                expected = steps.trace;
            }
            for (const auto& lock : locks) {
                SCOPED_TRACE(std::string(sequence.name) + ", a lock " + lock.name +
                             (otherWrites ? " that writes rows of its own" : ""));
                QTemporaryDir home;
                path = home.filePath("qrx.db");
                LogLines lines;
                auto dao = open();
                Steps steps(*dao);
                Database holder;
                ASSERT_TRUE(holder.open(path));
                // What the other process leaves: its rows as it sees them before it commits.
                QStringList its;
                const auto letGo = [&] {
                    if (!otherWrites)
                        return holder.rollback();
                    its = rowsOf(holder, false).filter("other");
                    return holder.commit();
                };
                const int last = lock.to > 0 ? lock.to : count;
                for (int i = 0; i < count; ++i) {
                    if (i == lock.from) {
                        ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
                        if (otherWrites)
                            otherInserts(holder);
                    }
                    if (otherWrites && i == (lock.from + last) / 2 && i > lock.from)
                        otherChanges(holder);
                    if (lock.to > 0 && i == lock.to) {
                        ASSERT_TRUE(letGo());
                        clock.clock.advance(QRXDao::kKeptRetryMs);
                        EXPECT_EQ(dao->keptWrites(), 0);
                    }
                    steps.step = i;
                    sequence.steps[i](steps);
                    steps.read();
                }
                EXPECT_EQ(steps.trace.join("\n").toStdString(), expected.join("\n").toStdString());
                if (lock.to == -1) {
                    clock.clock.advance(QRXDao::kKeptRetryMs * 4);
                    EXPECT_GT(dao->keptWrites(), 0) << "written while locked";
                    ASSERT_TRUE(letGo());
                    clock.clock.advance(QRXDao::kKeptRetryMs);
                    EXPECT_EQ(dao->keptWrites(), 0);
                    EXPECT_TRUE(lines.has("kept writes written")) << lines.joined();
                }
                EXPECT_FALSE(lines.has("dropped")) << lines.joined();
                dao.reset();
                if (lock.to == 0) {
                    EXPECT_TRUE(lines.has("kept writes are not saved")) << lines.joined();
                    ASSERT_TRUE(letGo());
                }
                const QStringList& ours =
                    lock.to == 0 ? fileAfter[std::size_t(lock.from)] : fileAfter.back();
                if (!otherWrites) {
                    EXPECT_EQ(fileRows(path).join("\n").toStdString(),
                              ours.join("\n").toStdString());
                    continue;
                }
                // Ours as without the lock, beside its rows as it left them (the ids aside: ours
                // inserted during its lock come after its own). Positions cleared once its rows are
                // in the file clear its positions too.
                if (lock.to > 0 && steps.clearedAt >= lock.to)
                    its = its.filter(QRegularExpression("^(?!cacheplaymedias)"));
                QStringList both = its;
                for (const QString& row : ours)
                    both << row.section(',', 0, 0).section(' ', 0, 0) + " " +
                                row.section(": ", 1).section(',', 1);
                both.sort();
                QStringList found = fileRows(path, false);
                found.sort();
                EXPECT_EQ(found.join("\n").toStdString(), both.join("\n").toStdString());
            }
        }
}
