// A home with a finished download and a half-done one, started again after its database was
// damaged (a page of the play history, or the download table's own page) or removed: nothing
// under the download folder goes, the finished title is listed with its title and episode and
// plays from the local web server, and the half-done one resumes to the source's bytes. No start
// removes a folder on what the rows say: not after a damaged start that could not write its rows
// (a full disk), not a folder whose record cannot be read, not one whose row's title was garbled.
// Each start is a process of its own (a copy of this binary), in the program's order: the lists
// load before the local web server starts.
#include "DecodedMedia.h"
#include "DownloadTestSupport.h"

#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "kit/core/AppPaths.h"
#include "kit/db/Database.h"
#include "kit/net/LocalFileServer.h"
#include "support/OwnThread.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

const QString kFinished = QStringLiteral("午夜列车 第5集");
const QString kHalfDone = QStringLiteral("长河 第1集");
constexpr int kHalfDoneStored = 5; // of the hundred segments

MediaCacheManager& m() {
    return MediaCacheManager::manager();
}

MediaCacheManager::Task listed(const QString& title) {
    for (const auto& task : m().downLoadArray())
        if (task->vod_title() == title)
            return task;
    return nullptr;
}

QString segmentOf(const char* title, int i) {
    return mediaRoot() + QStringLiteral("/%1/seg%2.ts").arg(title).arg(i, 3, 10, QChar('0'));
}

// The child's start: this home, the media server at $VELMORA_ADOPTION_MEDIA and the local web
// server; the download manager loads its lists as the program's start does, before the local
// web server runs (its host is not known yet), and the server's start moves the copies to it.
struct ChildStart {
    FakeDownloadEnvironment env;
    kit::LocalFileServer local{DownloadPaths::root().toStdString(), {0}};
    QString media = qEnvironmentVariable("VELMORA_ADOPTION_MEDIA");

    ChildStart() {
        env.referer = QStringLiteral("https://ref.example/");
        env.host.clear();
        DownloadEnvironment::setCurrent(&env);
        m().getCacheData();
        EXPECT_TRUE(local.start());
        env.host = local.hostText();
        m().moveLocalCopiesToHost(env.host);
    }
    ~ChildStart() {
        m().reset();
        local.stop();
        DownloadEnvironment::setCurrent(nullptr);
    }
};

bool useChildHome() {
    const QString home = qEnvironmentVariable("VELMORA_ADOPTION_HOME");
    if (home.isEmpty())
        return false;
    qputenv("VELMORA_HOME", home.toUtf8());
    return kit::AppPaths::root() == home;
}

// The first run: one title finished, another stopped after a few of its segments.
TEST(DownloadAdoptionChild, DownloadTwoTitles) {
    if (!useChildHome())
        GTEST_SKIP() << "runs only as a child of the adoption tests";
    ChildStart start;
    m().addCacheTaskWithDownUrl(start.media + "/plain/index.m3u8", QStringLiteral("第5集"),
                                QStringLiteral("午夜列车"), QStringLiteral("1003"));
    const auto finished = listed(kFinished);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(waitFor([&] { return finished->taskStatus() == CacheModel::Finished; }, 30000))
        << finished->failureMessage().toStdString();
    m().addCacheTaskWithDownUrl(start.media + "/hundred/index.m3u8", QStringLiteral("第1集"),
                                QStringLiteral("长河"), QStringLiteral("1004"));
    const auto half = listed(kHalfDone);
    ASSERT_TRUE(half);
    // The server holds every later segment: the run ends part-way.
    ASSERT_TRUE(waitFor(
        [&] {
            return QDir(half->folderPath()).entryList({"id*.ts"}, QDir::Files).size() ==
                   kHalfDoneStored;
        },
        30000));
    m().pauseDownloadWithModel(half);
}

// The next run: both titles listed, the finished one plays from the local web server, the other
// resumes to a whole copy.
TEST(DownloadAdoptionChild, StartAgain) {
    if (!useChildHome())
        GTEST_SKIP() << "runs only as a child of the adoption tests";
    ChildStart start;
    const auto finished = listed(kFinished);
    const auto half = listed(kHalfDone);
    ASSERT_TRUE(finished && half) << m().downLoadArray().size() << " listed";
    EXPECT_TRUE(finished->isok());
    EXPECT_FALSE(half->isok());
    // 我的缓存 groups it under its title's name, with its episode.
    const auto& groups = m().cacheArray();
    const auto group = std::find_if(groups.begin(), groups.end(), [](const auto& g) {
        return g->title == QStringLiteral("午夜列车");
    });
    ASSERT_NE(group, groups.end());
    ASSERT_EQ((*group)->taskList().size(), 1u);
    EXPECT_EQ((*group)->taskList()[0]->vod_title(), kFinished);
    EXPECT_EQ((*group)->vod_id, QStringLiteral("1003"));

    const Decoded original = decodeAll(start.media + "/plain/index.m3u8", start.env.referer);
    const Decoded copy = decodeAll(finished->localPlayUrl());
    ASSERT_TRUE(copy.opened) << finished->localPlayUrl().toStdString();
    EXPECT_EQ(copy.frames, original.frames);
    EXPECT_EQ(copy.errors, 0);

    m().continueDownloadWithModel(half);
    ASSERT_TRUE(waitFor([&] { return half->taskStatus() == CacheModel::Finished; }, 60000))
        << half->failureMessage().toStdString();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(fileBytes(half->folderPath() + QStringLiteral("/id%1.ts").arg(i)),
                  fileBytes(segmentOf("hundred", i)))
            << "segment " << i;
}

// A start that only lists: each title listed, "listed: <title> finished plays" for a finished
// one whose copy the local web server plays.
TEST(DownloadAdoptionChild, Start) {
    if (!useChildHome())
        GTEST_SKIP() << "runs only as a child of the adoption tests";
    ChildStart start;
    for (const auto& task : m().downLoadArray()) {
        const bool plays = task->isok() && decodeAll(task->localPlayUrl()).frames > 0;
        std::printf("listed: %s%s%s\n", qPrintable(task->vod_title()),
                    task->isok() ? " finished" : "", plays ? " plays" : "");
    }
    std::fflush(stdout);
}

// A start under another process's lock that deletes the download the first listed (the one with
// the lowest id) from the list.
TEST(DownloadAdoptionChild, DeleteFirstListed) {
    if (!useChildHome())
        GTEST_SKIP() << "runs only as a child of the adoption tests";
    ChildStart start;
    auto tasks = m().downLoadArray();
    ASSERT_FALSE(tasks.empty());
    const auto first =
        *std::min_element(tasks.begin(), tasks.end(),
                          [](const auto& a, const auto& b) { return a->rowId() < b->rowId(); });
    std::printf("deleted: %s\n", qPrintable(first->vod_title()));
    std::fflush(stdout);
    m().downloadCancelWithModel(first);
}

QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next().mid(folder.size());
        // A transfer's partial file is never a stored segment.
        if (!file.contains(QStringLiteral(".part")) && !file.contains(QStringLiteral(".tmp.")))
            files << file;
    }
    files.sort();
    return files;
}

// Runs `childTest` in a copy of this binary with `home` and the media server at `media`.
QByteArray runChild(const QString& home, const QString& media, const QString& childTest) {
    QByteArray output;
    testsupport::onOwnThread([&] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_ADOPTION_HOME"), home);
        env.insert(QStringLiteral("VELMORA_ADOPTION_MEDIA"), media);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + childTest});
        if (!child.waitForFinished(180000))
            child.kill();
        child.waitForFinished(5000);
        output = child.readAll();
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
            !output.contains("[  PASSED  ] 1 test"))
            output.prepend("CHILD FAILED\n");
    });
    return output;
}

// A table's pages, after folding the log the last run left into the file.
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

bool overwritePage(const QString& path, qint64 page, qint64 pageSize) {
    QFile file(path);
    return pageSize > 0 && file.open(QIODevice::ReadWrite) && file.seek((page - 1) * pageSize) &&
           file.write(QByteArray(int(pageSize), char(0xa5))) == pageSize;
}

// The media server and the home of a first run that downloaded one title whole and stopped
// another part-way, made once for the tests below.
class DownloadAdoption : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_server = new testsupport::TestMediaServer(mediaRoot().toStdString());
        s_server->setRequiredReferer("https://ref.example/");
        // Segment n of the half-done title is answered only while n < limit.
        s_server->setGate([](const std::string& path) {
            return path.rfind("/hundred/seg", 0) != 0 ||
                   std::stoi(path.substr(12)) < s_limit.load();
        });
        s_first = new QTemporaryDir;
        s_made = runChild(s_first->path(), media(),
                          QStringLiteral("DownloadAdoptionChild.DownloadTwoTitles"));
        s_server->dropHeld();
        s_limit = 1000;
    }
    static void TearDownTestSuite() {
        s_server->stop();
        delete s_server;
        delete s_first;
    }
    void SetUp() override {
        ASSERT_FALSE(s_made.startsWith("CHILD FAILED")) << s_made.toStdString();
    }

    static QString media() { return QString::fromStdString(s_server->baseUrl()); }
    // Copies the first run's home into `home`.
    static void copyFirstHome(const QString& home) {
        std::filesystem::copy(s_first->path().toStdString(), home.toStdString(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
    }
    static QByteArray start(const QString& home, const char* child = "Start") {
        return runChild(home, media(), QStringLiteral("DownloadAdoptionChild.") + child);
    }

    static inline testsupport::TestMediaServer* s_server = nullptr;
    static inline QTemporaryDir* s_first = nullptr;
    static inline QByteArray s_made;
    static inline std::atomic<int> s_limit{kHalfDoneStored};
};

const QString kDownloads = QStringLiteral("/Library/Caches/KKVMMedias");

// Another process holds the database's write lock across two runs (a sync tool, a database shell
// left open), and every folder is listed again from its own record in both: the first run deletes
// one of them. The deletion it leaves for later names no row the file has, so the second run
// lists every copy on disk, and the third, after the lock, has one row per copy and no position
// of the deleted one.
TEST_F(DownloadAdoption, ADeletionUnderALockAcrossTwoRunsHidesNoOtherCopy) {
    QTemporaryDir home;
    copyFirstHome(home.path());
    const QString db = home.path() + "/Documents/qrx.db";
    {
        kit::db::Database file;
        ASSERT_TRUE(file.open(db));
        ASSERT_TRUE(file.exec("delete from cachemedias"));
        ASSERT_TRUE(file.exec("delete from cacheplaymedias"));
    }
    kit::db::Database holder;
    ASSERT_TRUE(holder.open(db));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));

    const QByteArray first = start(home.path(), "DeleteFirstListed");
    ASSERT_FALSE(first.startsWith("CHILD FAILED")) << first.toStdString();
    const bool finishedGone = first.contains(QByteArray("deleted: ") + kFinished.toUtf8());
    const QString kept = finishedGone ? kHalfDone : kFinished;
    const QString gone = finishedGone ? kFinished : kHalfDone;
    const QByteArray second = start(home.path());
    EXPECT_FALSE(second.startsWith("CHILD FAILED")) << second.toStdString();
    EXPECT_EQ(second.count(QByteArray("listed: ") + kept.toUtf8()), 1) << second.toStdString();
    EXPECT_FALSE(second.contains(QByteArray("listed: ") + gone.toUtf8())) << second.toStdString();
    ASSERT_TRUE(holder.rollback());
    holder.close();

    const QByteArray third = start(home.path());
    EXPECT_FALSE(third.startsWith("CHILD FAILED")) << third.toStdString();
    EXPECT_EQ(third.count(QByteArray("listed: ") + kept.toUtf8()), 1) << third.toStdString();
    EXPECT_FALSE(third.contains(QByteArray("listed: ") + gone.toUtf8())) << third.toStdString();
    kit::db::Database file;
    ASSERT_TRUE(file.open(db));
    QStringList rows;
    auto st = file.prepare("select title, localplayerurl from cachemedias order by id");
    QStringList urls;
    while (st.step()) {
        rows << st.text(0);
        urls << st.text(1);
    }
    EXPECT_EQ(rows, QStringList{kept});
    QStringList positions;
    auto pos = file.prepare("select playurl from cacheplaymedias order by id");
    while (pos.step())
        positions << pos.text(0);
    // A finished copy has one position row, at its own address; an unfinished one none.
    EXPECT_EQ(positions, kept == kFinished ? urls : QStringList{}) << third.toStdString();
}

TEST_F(DownloadAdoption, ADamagedOrMissingDatabaseCostsNoDownload) {
    struct Case {
        const char* name;
        std::function<void(const QString& db)> change;
        bool listedAgain; // the start lists the two titles again from their folders
    } cases[] = {
        {"a page of the play history damaged",
         [](const QString& db) {
             {
                 kit::db::Database history;
                 ASSERT_TRUE(history.open(db));
                 ASSERT_TRUE(history.exec(QStringLiteral(
                     "create table if not exists playmedias(id integer primary key "
                     "autoincrement,playurl vchar(255),progress integer,medianame vchar)")));
                 for (int i = 0; i < 300; ++i)
                     ASSERT_TRUE(history.exec(QStringLiteral("insert into playmedias (playurl, "
                                                             "progress, medianame) values "
                                                             "('http://a/%1.m3u8', 5, '河流')")
                                                  .arg(i)));
             }
             qint64 pageSize = 0;
             const auto pages = pagesOf(db, "playmedias", &pageSize);
             ASSERT_GE(pages.size(), 3u);
             ASSERT_TRUE(overwritePage(db, pages[1], pageSize));
         },
         true},
        {"the download table's page damaged",
         [](const QString& db) {
             qint64 pageSize = 0;
             const auto pages = pagesOf(db, "cachemedias", &pageSize);
             ASSERT_FALSE(pages.empty());
             ASSERT_TRUE(overwritePage(db, pages[0], pageSize));
         },
         true},
        {"the file removed",
         [](const QString& db) {
             for (const char* part : {"", "-wal", "-shm"})
                 QFile::remove(db + QLatin1String(part));
             ASSERT_FALSE(QFile::exists(db));
         },
         true},
        {"a healthy database", [](const QString&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        copyFirstHome(home.path());
        c.change(home.filePath("Documents/qrx.db"));
        ASSERT_FALSE(HasFatalFailure());
        // A folder no row names and that holds no record: no start can tell what it is.
        const QString orphan = home.path() + kDownloads + QStringLiteral("/无主 第1集");
        ASSERT_TRUE(QDir().mkpath(orphan));
        QFile(orphan + QStringLiteral("/id0.ts")).open(QIODevice::WriteOnly);
        const QStringList before = filesUnder(home.path() + kDownloads);

        const QByteArray output = start(home.path(), "StartAgain");
        EXPECT_FALSE(output.startsWith("CHILD FAILED")) << output.toStdString();
        // The start met the database as the case made it.
        const bool damaged = QString::fromLatin1(c.name).contains(QStringLiteral("damaged"));
        EXPECT_EQ(output.contains("is damaged"), damaged) << output.toStdString();
        EXPECT_EQ(output.contains("again from its folder"), c.listedAgain) << output.toStdString();
        EXPECT_TRUE(output.contains("无主 第1集 is left as it is")) << output.toStdString();

        const QStringList after = filesUnder(home.path() + kDownloads);
        for (const QString& file : before)
            EXPECT_TRUE(after.contains(file)) << file.toStdString() << " was removed";
    }
}

// Flips one bit of the first `text` in the file (after folding the last run's log into it).
bool flipBitOf(const QString& db, const QByteArray& text, char bit) {
    {
        kit::db::Database fold;
        if (!fold.open(db) || !fold.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
            return false;
    }
    QFile file(db);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf(text);
    if (at < 0)
        return false;
    bytes[at + text.size() - 1] = char(bytes[at + text.size() - 1] ^ bit);
    return file.seek(0) && file.write(bytes) == bytes.size();
}

void makeFifo(const QString& path) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
}

// Three shapes that led a start to remove folders: the rows a damaged start listed could not be
// written for want of space, and the next start (with space) took its rows as every download;
// folders whose task record cannot be read; a row whose title lost a bit. In each, over its
// starts, nothing under the download folder goes, every folder with a record is listed, each
// other one is left and logged at every start, and the garbled row is not listed as a copy.
TEST_F(DownloadAdoption, NoStartRemovesAFolderOnWhatTheRowsSay) {
    const QString unreadable[] = {QStringLiteral("截断 第1集"), QStringLiteral("管道 第1集"),
                                  QStringLiteral("旧版 第1集")};
    struct Case {
        const char* name;
        bool smallDisk; // the home on a file system of its own, 24 MB
        // Changes the copied home before the first start; `freeSpace` frees the space it took.
        std::function<void(const QString& home, std::function<void()>& freeSpace)> change;
        int starts;
        bool leftFolders; // the unreadable records' folders are there
    } cases[] = {
        {"a damaged start with 150 KB free, then two with space", true,
         [](const QString& home, std::function<void()>& freeSpace) {
             const QString db = home + "/Documents/qrx.db";
             qint64 pageSize = 0;
             const auto pages = pagesOf(db, "cachemedias", &pageSize);
             ASSERT_FALSE(pages.empty());
             ASSERT_TRUE(overwritePage(db, pages[0], pageSize));
             struct statvfs fs {};
             ASSERT_EQ(statvfs(QFile::encodeName(home).constData(), &fs), 0);
             const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
             const QString filler = home + "/filler";
             QFile f(filler);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             ASSERT_EQ(f.write(QByteArray(int(room - 150 * 1024), 'f')), room - 150 * 1024);
             freeSpace = [filler] { QFile::remove(filler); };
         },
         3, false},
        {"task records cut short, a FIFO or missing, the database removed", false,
         [&](const QString& home, std::function<void()>&) {
             for (const char* part : {"", "-wal", "-shm"})
                 QFile::remove(home + "/Documents/qrx.db" + QLatin1String(part));
             const QString root = home + kDownloads + QLatin1Char('/');
             for (const QString& title : unreadable) {
                 ASSERT_TRUE(QDir().mkpath(root + title));
                 QFile segment(root + title + QStringLiteral("/id0.ts"));
                 ASSERT_TRUE(segment.open(QIODevice::WriteOnly));
                 segment.write("segment");
             }
             QFile cut(root + unreadable[0] + QStringLiteral("/task.json"));
             ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
             cut.write(R"({"version":1,"title":"截断 第1)");
             makeFifo(root + unreadable[1] + QStringLiteral("/task.json"));
         },
         3, true},
        {"one bit of a finished row's title flipped", false,
         [](const QString& home, std::function<void()>&) {
             // "第5集" becomes "第=集": the file stays a sound database.
             const QString db = home + "/Documents/qrx.db";
             ASSERT_TRUE(flipBitOf(db, QByteArray("午夜列车 第5"), 0x08));
             kit::db::Database check;
             ASSERT_TRUE(check.open(db));
             ASSERT_FALSE(check.isDamaged());
         },
         1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        std::unique_ptr<ScopedTmpfs> disk;
        if (c.smallDisk) {
            disk = std::make_unique<ScopedTmpfs>(home.path(), "24m");
            NEED_TMPFS(*disk);
        }
        copyFirstHome(home.path());
        std::function<void()> freeSpace;
        c.change(home.path(), freeSpace);
        ASSERT_FALSE(HasFatalFailure());
        const QStringList before = filesUnder(home.path() + kDownloads);
        ASSERT_FALSE(before.isEmpty());

        QByteArray output;
        for (int n = 1; n <= c.starts; ++n) {
            SCOPED_TRACE(n);
            output = start(home.path());
            EXPECT_FALSE(output.startsWith("CHILD FAILED")) << output.toStdString();
            if (n == 1 && freeSpace) {
                EXPECT_TRUE(output.contains("database or disk is full")) << output.toStdString();
                freeSpace();
            }
            const QStringList after = filesUnder(home.path() + kDownloads);
            for (const QString& file : before)
                EXPECT_TRUE(after.contains(file)) << file.toStdString() << " was removed";
            if (c.leftFolders) {
                for (const QString& title : unreadable) {
                    EXPECT_TRUE(output.contains((title + " is left as it is").toUtf8()))
                        << output.toStdString();
                }
            }
        }
        // After its last start each title is listed once, the finished one as a copy that plays.
        EXPECT_EQ(output.count(QByteArray("listed: ") + kFinished.toUtf8() + " finished plays\n"),
                  1)
            << output.toStdString();
        EXPECT_EQ(output.count(QByteArray("listed: ") + kHalfDone.toUtf8() + "\n"), 1)
            << output.toStdString();
        EXPECT_FALSE(output.contains("listed: 午夜列车 第=集")) << output.toStdString();
    }
}

} // namespace
