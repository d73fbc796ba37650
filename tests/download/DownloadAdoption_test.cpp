// A home with a finished download and a half-done one, started again after its database was
// damaged (a page of the play history, or the download table's own page) or removed: nothing
// under the download folder goes, the finished title is listed with its title and episode and
// plays from the local web server, and the half-done one resumes to the source's bytes. With a
// healthy database a folder no row names is still removed. Each start is a process of its own
// (a copy of this binary), as the program opens its database once per run.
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

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>

namespace {

const QString kFinished = QStringLiteral("午夜列车 正片");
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
// server; the download manager loads its lists as the program's start does.
struct ChildStart {
    FakeDownloadEnvironment env;
    kit::LocalFileServer local{DownloadPaths::root().toStdString(), {0}};
    QString media = qEnvironmentVariable("VELMORA_ADOPTION_MEDIA");

    ChildStart() {
        env.referer = QStringLiteral("https://ref.example/");
        DownloadEnvironment::setCurrent(&env);
        EXPECT_TRUE(local.start());
        env.host = local.hostText();
        m().getCacheData();
        // As the program does once its local web server runs, on whatever port it took.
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
    m().addCacheTaskWithDownUrl(start.media + "/plain/index.m3u8", QStringLiteral("正片"),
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

TEST(DownloadAdoption, ADamagedOrMissingDatabaseCostsNoDownload) {
    // Segment n of the half-done title is answered only while n < limit.
    std::atomic<int> limit{kHalfDoneStored};
    testsupport::TestMediaServer server(mediaRoot().toStdString());
    server.setRequiredReferer("https://ref.example/");
    server.setGate([&limit](const std::string& path) {
        return path.rfind("/hundred/seg", 0) != 0 || std::stoi(path.substr(12)) < limit.load();
    });
    const QString media = QString::fromStdString(server.baseUrl());
    QTemporaryDir first;
    const QByteArray made =
        runChild(first.path(), media, QStringLiteral("DownloadAdoptionChild.DownloadTwoTitles"));
    ASSERT_FALSE(made.startsWith("CHILD FAILED")) << made.toStdString();
    server.dropHeld();
    limit = 1000;
    const QString downloads = QStringLiteral("/Library/Caches/KKVMMedias");

    struct Case {
        const char* name;
        std::function<void(const QString& db)> change;
        bool orphanRemoved; // a folder no row names, added before the start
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
         false},
        {"the download table's page damaged",
         [](const QString& db) {
             qint64 pageSize = 0;
             const auto pages = pagesOf(db, "cachemedias", &pageSize);
             ASSERT_FALSE(pages.empty());
             ASSERT_TRUE(overwritePage(db, pages[0], pageSize));
         },
         false},
        {"the file removed",
         [](const QString& db) {
             for (const char* part : {"", "-wal", "-shm"})
                 QFile::remove(db + QLatin1String(part));
             ASSERT_FALSE(QFile::exists(db));
         },
         false},
        {"a healthy database", [](const QString&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        std::filesystem::copy(first.path().toStdString(), home.path().toStdString(),
                              std::filesystem::copy_options::recursive);
        c.change(home.filePath("Documents/qrx.db"));
        ASSERT_FALSE(HasFatalFailure());
        const QString orphan = home.path() + downloads + QStringLiteral("/无主 第1集");
        ASSERT_TRUE(QDir().mkpath(orphan));
        QFile(orphan + QStringLiteral("/id0.ts")).open(QIODevice::WriteOnly);
        const QStringList before = filesUnder(home.path() + downloads);

        const QByteArray output =
            runChild(home.path(), media, QStringLiteral("DownloadAdoptionChild.StartAgain"));
        EXPECT_FALSE(output.startsWith("CHILD FAILED")) << output.toStdString();
        // The start met the database as the case made it.
        const bool damaged = QString::fromLatin1(c.name).contains(QStringLiteral("damaged"));
        EXPECT_EQ(output.contains("is damaged"), damaged) << output.toStdString();
        EXPECT_EQ(output.contains("again from its folder"), !c.orphanRemoved)
            << output.toStdString();

        const QStringList after = filesUnder(home.path() + downloads);
        for (const QString& file : before) {
            if (file.startsWith(QStringLiteral("/无主 第1集/")) && c.orphanRemoved)
                EXPECT_FALSE(after.contains(file)) << file.toStdString();
            else
                EXPECT_TRUE(after.contains(file)) << file.toStdString() << " was removed";
        }
    }
    server.stop();
}

} // namespace
