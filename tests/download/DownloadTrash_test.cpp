// Deleted tasks stay deleted and kept ones stay listed: what a run leaves in the trash is finished
// at the next start, a failed download deleted on a full disk has no row after a restart, a task
// added on a full disk gets its row once it can be written, and a folder no row names is not the
// trash's to remove.
#include "DownloadTestSupport.h"

#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/DownloadTrash.h"
#include "kit/core/AppPaths.h"
#include "store/QRXDao.h"
#include "support/OwnThread.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

namespace {

MediaCacheManager& m() {
    return MediaCacheManager::manager();
}

bool trashIsEmpty() {
    return QDir(DownloadTrash::root())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        .isEmpty();
}

void writeFile(const QString& path, qint64 bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(QByteArray(int(bytes), 'x')), bytes);
}

bool listed(const QString& title) {
    const auto& tasks = m().downLoadArray();
    return std::any_of(tasks.begin(), tasks.end(),
                       [&](const auto& t) { return t->vod_title() == title; });
}

store::CacheMediaRow failedRow(const QString& title) {
    store::CacheMediaRow row;
    row.vod_title = title;
    row.downUrl = QStringLiteral("http://127.0.0.1:9/") + title + QStringLiteral(".m3u8");
    row.taskStatus = CacheModel::Failed;
    row.localPlayUrl = QStringLiteral("default");
    row.vod_mediaTitle = title;
    row.vod_id = QStringLiteral("7");
    return row;
}

// What a crash leaves in the trash, found at the next start: a folder whose files were still
// being removed, and a deletion whose row the database had not taken yet (its entry names the
// row). The files go, the row goes before the lists are read, and the trash ends empty.
TEST(DownloadTrash, WhatARunLeftIsFinishedAtTheNextStart) {
    ScopedDownloadEnvironment scoped;
    auto& dao = DownloadStore::dao();
    dao.insertCacheModelWithModel(failedRow(QStringLiteral("留下 第1集")));
    const std::vector<qint64> ids = dao.cacheMediaRowIdsWithTitle(QStringLiteral("留下 第1集"));
    ASSERT_EQ(ids.size(), 1u);
    const QString trash = DownloadTrash::root();
    const QString crashed = trash + QStringLiteral("/0b7e6c1e-crashed/sub");
    const QString unwritten = trash + QStringLiteral("/rows-%1-5d1f").arg(ids[0]);
    for (const QString& folder : {crashed, unwritten}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/id0.ts"), 4096);
    }
    writeFile(trash + QStringLiteral("/stray"), 10);
    // A folder whose row was never written (and that holds no record to list it again from),
    // beside one whose row is there: neither is the trash's.
    const QString orphan = DownloadPaths::folderPath(QStringLiteral("无主 第1集"));
    const QString kept = DownloadPaths::folderPath(QStringLiteral("保留 第1集"));
    dao.insertCacheModelWithModel(failedRow(QStringLiteral("保留 第1集")));
    for (const QString& folder : {orphan, kept}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/id0.ts"), 4096);
    }

    m().reset(); // a new run
    m().getCacheData();
    EXPECT_TRUE(QFileInfo::exists(orphan + QStringLiteral("/id0.ts")));
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/id0.ts")));
    EXPECT_TRUE(listed(QStringLiteral("保留 第1集")));
    EXPECT_FALSE(listed(QStringLiteral("留下 第1集")));
    EXPECT_TRUE(dao.cacheMediaRowIdsWithTitle(QStringLiteral("留下 第1集")).empty());
    EXPECT_TRUE(waitFor(trashIsEmpty))
        << QDir(trash).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// A deletion left for a later start names its row by its id and its title: when that id now
// names another row (the database replaced meanwhile, or ids given by another process), the
// other row stays and is listed.
TEST(DownloadTrash, AnEntryDeletesOnlyTheRowThatStillHasItsTitle) {
    ScopedDownloadEnvironment scoped;
    auto& dao = DownloadStore::dao();
    const QString other = QStringLiteral("另一 第1集");
    dao.insertCacheModelWithModel(failedRow(other));
    const std::vector<qint64> ids = dao.cacheMediaRowIdsWithTitle(other);
    ASSERT_EQ(ids.size(), 1u);
    const QString entry = DownloadTrash::root() + QStringLiteral("/titled-%1-7a2c").arg(ids[0]);
    ASSERT_TRUE(QDir().mkpath(entry));
    QFile record(entry + QStringLiteral("/.deleted-rows.json"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"title":"原来 第1集","folder":"原来 第1集"})");
    record.close();

    m().reset(); // a new run
    m().getCacheData();
    EXPECT_TRUE(listed(other));
    EXPECT_EQ(dao.cacheMediaRowIdsWithTitle(other), ids);
    EXPECT_TRUE(waitFor(trashIsEmpty));
}

// The deletion in a child copy of this binary whose application root is a small tmpfs: a title
// fails because the disk is full, its folder fills what is left, it is deleted from the list, and
// the program starts again.
TEST(DownloadTrashFullDiskChild, FailThenDelete) {
    const QString home = qEnvironmentVariable("VELMORA_FULL_DISK_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of DeletedOnAFullDiskStaysDeletedAfterARestart";
    qputenv("VELMORA_HOME", home.toUtf8());
    ASSERT_EQ(kit::AppPaths::root(), home);
    FakeDownloadEnvironment env;
    env.referer = QStringLiteral("https://ref.example/");
    DownloadEnvironment::setCurrent(&env);
    DownloadStore::dao();

    // Room for the task's row and its first writes, not for its first segment.
    struct statvfs fs {};
    ASSERT_EQ(statvfs(QFile::encodeName(home).constData(), &fs), 0);
    const qint64 room = qint64(fs.f_bavail) * qint64(fs.f_frsize);
    writeFile(home + QStringLiteral("/filler"), room - 48 * 1024);

    const QString title = QStringLiteral("满盘 第1集");
    m().addCacheTaskWithDownUrl(qEnvironmentVariable("VELMORA_FULL_DISK_URL"),
                                QStringLiteral("第1集"), QStringLiteral("满盘"),
                                QStringLiteral("42"));
    ASSERT_FALSE(m().downLoadArray().empty());
    const auto task = m().downLoadArray().back();
    const QString full = QStringLiteral("满盘 第1集 下载失败,存储空间不足");
    ASSERT_TRUE(waitFor([&] { return env.toasts().contains(full); }, 30000))
        << env.toasts().join('|').toStdString();
    ASSERT_FALSE(DownloadStore::dao().cacheMediaRowIdsWithTitle(title).empty());
    // Whatever the failed download left free, its folder now takes. The file stays open until
    // the run ends, so its space comes free only after the run's own tries, as a folder of
    // thousands of segments frees its space long after the deletion's first write.
    QFile rest(task->folderPath() + QStringLiteral("/rest"));
    ASSERT_TRUE(rest.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'r');
    while (rest.write(block) == block.size()) {
    }
    QFile probe(home + QStringLiteral("/probe"));
    ASSERT_TRUE(probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ASSERT_NE(probe.write(block), block.size()) << "the disk is not full";
    probe.close();
    probe.remove();

    m().downloadCancelWithModel(task); // 编辑 -> 删除
    EXPECT_FALSE(listed(title));
    // The files are gone from the trash (their space is still held).
    ASSERT_TRUE(waitFor(
        [] {
            return QDir(DownloadTrash::root())
                       .entryList(QStringList(), QDir::Files | QDir::Hidden | QDir::System)
                       .isEmpty() &&
                   [] {
                       QDirIterator it(DownloadTrash::root(),
                                       QDir::Files | QDir::Hidden | QDir::System,
                                       QDirIterator::Subdirectories);
                       return !it.hasNext();
                   }();
        },
        30000));
    rest.close();

    m().reset(); // the next start
    m().getCacheData();
    EXPECT_FALSE(listed(title));
    EXPECT_TRUE(waitFor(trashIsEmpty, 30000));
    DownloadEnvironment::setCurrent(nullptr);
}

// A task added while the disk is full: its row cannot be written, nor its files. The space comes
// free, the user taps retry, the task finishes; at the next start it is listed with its files.
TEST(DownloadTrashFullDiskChild, AddOnAFullDiskThenRetry) {
    const QString home = qEnvironmentVariable("VELMORA_FULL_DISK_HOME");
    if (home.isEmpty())
        GTEST_SKIP() << "runs only as the child of AddedOnAFullDiskIsListedAfterARestart";
    qputenv("VELMORA_HOME", home.toUtf8());
    ASSERT_EQ(kit::AppPaths::root(), home);
    FakeDownloadEnvironment env;
    env.referer = QStringLiteral("https://ref.example/");
    DownloadEnvironment::setCurrent(&env);
    DownloadStore::dao();
    DownloadPaths::root();

    // Every byte taken.
    QFile filler(home + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();

    const QString title = QStringLiteral("满盘 第1集");
    m().addCacheTaskWithDownUrl(qEnvironmentVariable("VELMORA_FULL_DISK_URL"),
                                QStringLiteral("第1集"), QStringLiteral("满盘"),
                                QStringLiteral("42"));
    ASSERT_FALSE(m().downLoadArray().empty());
    const auto task = m().downLoadArray().back();
    const QString full = QStringLiteral("满盘 第1集 下载失败,存储空间不足");
    ASSERT_TRUE(waitFor([&] { return env.toasts().contains(full); }, 30000))
        << env.toasts().join('|').toStdString();
    ASSERT_TRUE(DownloadStore::dao().cacheMediaRowIdsWithTitle(title).empty());
    ASSERT_TRUE(filler.remove());

    m().continueDownloadWithModel(task); // 请重试 in 正在缓存
    // The toast comes after the finished row is written.
    ASSERT_TRUE(waitFor(
        [&] { return env.toasts().contains(title + QStringLiteral("\n已缓存完成")); }, 30000))
        << task->failureMessage().toStdString();

    m().reset(); // the next start
    m().getCacheData();
    ASSERT_TRUE(listed(title));
    const auto again = m().downLoadArray().back();
    EXPECT_TRUE(again->isok());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fileBytes(again->folderPath() + QStringLiteral("/id%1.ts").arg(i)),
                  fileBytes(mediaRoot() + QStringLiteral("/plain/seg00%1.ts").arg(i)));
    DownloadEnvironment::setCurrent(nullptr);
}

// Runs `childTest` in a copy of this binary whose application root is `home`, with a media
// server of the test fixtures.
struct FullDiskRun {
    int exitCode = -1;
    QByteArray output;
};
FullDiskRun runOnTmpfs(const QString& home, const QString& childTest) {
    FullDiskRun run;
    testsupport::TestMediaServer server(mediaRoot().toStdString());
    testsupport::onOwnThread([&, url = server.url("/plain/index.m3u8")] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_FULL_DISK_HOME"), home);
        env.insert(QStringLiteral("VELMORA_FULL_DISK_URL"), QString::fromStdString(url));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=") + childTest});
        if (child.waitForFinished(90000) && child.exitStatus() == QProcess::NormalExit)
            run.exitCode = child.exitCode();
        run.output = child.readAll();
    });
    return run;
}

TEST(DownloadTrash, AddedOnAFullDiskIsListedAfterARestart) {
    QTemporaryDir home;
    ScopedTmpfs tmpfs(home.path(), "20m");
    NEED_TMPFS(tmpfs);
    const FullDiskRun run = runOnTmpfs(
        home.path(), QStringLiteral("DownloadTrashFullDiskChild.AddOnAFullDiskThenRetry"));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("[       OK ]")) << run.output.toStdString();

    // The next start reads the same database file.
    store::QRXDao dao(home.path() + QStringLiteral("/Documents/qrx.db"));
    ASSERT_TRUE(dao.dbInit());
    std::vector<store::CacheMediaRow> rows;
    dao.getAllCacheMedias([&](std::vector<store::CacheMediaRow> r, auto) { rows = std::move(r); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].vod_title, QStringLiteral("满盘 第1集"));
    EXPECT_TRUE(rows[0].isok);
}

// Where the downloads cannot be written at all, a retry cannot help: the message says why.
TEST(DownloadTrash, AReadOnlyDownloadFolderIsNamedInTheMessage) {
    ScopedDownloadEnvironment scoped;
    ScopedTmpfs readOnly(DownloadPaths::root(), "1m", MS_RDONLY);
    NEED_TMPFS(readOnly);
    testsupport::TestMediaServer server(mediaRoot().toStdString());
    m().addCacheTaskWithDownUrl(QString::fromStdString(server.url("/plain/index.m3u8")),
                                QStringLiteral("第1集"), QStringLiteral("只读"),
                                QStringLiteral("8"));
    const auto task = m().downLoadArray().back();
    ASSERT_TRUE(waitFor([&] { return task->taskStatus() == CacheModel::Failed; }, 20000));
    EXPECT_TRUE(waitFor([&] {
        return scoped.env.toasts().contains(QStringLiteral("只读 第1集 下载失败,存储空间不可写入"));
    })) << scoped.env.toasts().join('|').toStdString();
    EXPECT_FALSE(scoped.env.toasts().contains(QStringLiteral("只读 第1集 下载失败,请重试")));
}

TEST(DownloadTrash, DeletedOnAFullDiskStaysDeletedAfterARestart) {
    QTemporaryDir home;
    ScopedTmpfs tmpfs(home.path(), "1m");
    NEED_TMPFS(tmpfs);
    const FullDiskRun run =
        runOnTmpfs(home.path(), QStringLiteral("DownloadTrashFullDiskChild.FailThenDelete"));
    const int exitCode = run.exitCode;
    const QByteArray output = run.output;
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[       OK ]")) << output.toStdString();

    // The next start reads the same database file.
    store::QRXDao dao(home.path() + QStringLiteral("/Documents/qrx.db"));
    ASSERT_TRUE(dao.dbInit());
    std::vector<store::CacheMediaRow> rows;
    dao.getAllCacheMedias([&](std::vector<store::CacheMediaRow> r, auto) { rows = std::move(r); });
    EXPECT_TRUE(rows.empty()) << rows.front().vod_title.toStdString() << "\n"
                              << output.toStdString();
}

} // namespace
