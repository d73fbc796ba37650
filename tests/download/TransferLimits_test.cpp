// What a download does at the edges of its resources, against a loopback media server: the speed
// text counts the bytes of the last second, a full disk fails the task and says so, a playlist
// or key beyond its bound is refused unread, and one sent too slowly fails at its deadline.
#include "DownloadTestSupport.h"
#include "TricklingServer.h"

#include "download/MediaHttpClient.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using testsupport::TestMediaServer;

class TransferLimits : public ::testing::Test {
protected:
    void SetUp() override {
        MediaHttpClient::setRequestTimeoutMs(10000);
        env().referer = QStringLiteral("https://ref.example/");
    }
    void TearDown() override {
        server.stop();
        MediaHttpClient::setRequestTimeoutMs(40000);
    }
    FakeDownloadEnvironment& env() { return scoped.env; }
    QString url(const char* path) const { return QString::fromStdString(server.url(path)); }
    static MediaCacheManager& m() { return MediaCacheManager::manager(); }

    std::shared_ptr<CacheModel> add(const QString& downUrl, const QString& title) {
        m().addCacheTaskWithDownUrl(downUrl, QStringLiteral("第1集"), title, QStringLiteral("42"));
        return m().downLoadArray().empty() ? nullptr : m().downLoadArray().back();
    }
    static bool settled(const std::shared_ptr<CacheModel>& t) {
        return t->taskStatus() == CacheModel::Finished || t->taskStatus() == CacheModel::Failed;
    }
    static qint64 plainBytes() {
        qint64 total = 0;
        for (int i = 0; i < 3; ++i)
            total += QFileInfo(mediaRoot() + QStringLiteral("/plain/seg00%1.ts").arg(i)).size();
        return total;
    }

    ScopedDownloadEnvironment scoped;
    TestMediaServer server{mediaRoot().toStdString()};
};

// The clock stands still while the whole title arrives: every byte came within the last second,
// and a second later none did.
TEST_F(TransferLimits, SpeedIsTheBytesReceivedOverTheLastSecond) {
    testsupport::ScopedVirtualClock clock;
    auto task = add(url("/plain/index.m3u8"), QStringLiteral("速度"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(waitFor([&] { return settled(task); }));
    ASSERT_EQ(task->taskStatus(), CacheModel::Finished);
    const QString allThree = MediaCacheManager::formatByteRate(plainBytes());
    EXPECT_EQ(m().getByteRate(), allThree) << "three segments, not the last one alone";
    clock.clock.advance(800);
    EXPECT_EQ(m().getByteRate(), allThree);
    clock.clock.advance(300);
    EXPECT_EQ(m().getByteRate(), QStringLiteral("0B/S")) << "nothing arrived in the last second";
}

// A segment's file is written to a place that refuses it with ENOSPC (/dev/full): the task fails
// at that attempt, says that storage is full, and the user's retry ends the same way.
TEST_F(TransferLimits, FullDiskFailsTheTaskAndSaysSo) {
    server.failPath("/plain/seg000.ts", {TestMediaServer::FaultKind::Status, 500}, 1);
    server.setResponseDelay(std::chrono::milliseconds(300));
    auto task = add(url("/plain/index.m3u8"), QStringLiteral("满盘"));
    ASSERT_TRUE(task);
    // The first attempt is on its way (held by the delay); every later attempt writes to a full
    // device.
    ASSERT_TRUE(waitFor([&] { return server.countOf("/plain/seg000.ts") == 1; }));
    const QString folder = task->folderPath();
    for (int attempt = 2; attempt <= 20; ++attempt)
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"),
                                folder + QStringLiteral("/id0.ts.part%1").arg(attempt)));
    const QString full = QStringLiteral("满盘 第1集 下载失败,存储空间不足");
    const QString retry = QStringLiteral("满盘 第1集 下载失败,请重试");
    ASSERT_TRUE(waitFor([&] {
        return (env().toasts().contains(full) || env().toasts().contains(retry)) &&
               m().downlodingArray().empty();
    })) << env().toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
    EXPECT_TRUE(env().toasts().contains(full))
        << env().toasts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(env().toasts().contains(retry));
    EXPECT_EQ(server.countOf("/plain/seg000.ts"), 2) << "no retry into a full disk";
    EXPECT_EQ(m().taskListArray().back(), task);
    EXPECT_TRUE(m().downlodingArray().empty());

    env().clearToasts();
    m().continueDownloadWithModel(task);
    ASSERT_TRUE(waitFor([&] { return env().toasts().contains(full); }));
    EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
}

// The same on a real file system that fills up (a small tmpfs over the task's folder); mounting
// needs root.
TEST_F(TransferLimits, FullTmpfsFailsTheTaskAndSaysSo) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root";
    auto probe = CacheModel::initWithDownUrl(url("/plain/index.m3u8"), QStringLiteral("第1集"),
                                             QStringLiteral("小盘"), QStringLiteral("42"));
    const QString folder = probe->folderPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray where = QFile::encodeName(folder);
    ASSERT_GT(QFileInfo(mediaRoot() + QStringLiteral("/plain/seg000.ts")).size(), 16 * 1024);
    if (mount("tmpfs", where.constData(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "tmpfs could not be mounted here";
    struct Unmount {
        QByteArray where;
        ~Unmount() { umount2(where.constData(), MNT_DETACH); }
    } unmount{where};
    // Half of it is taken already, so the disk fills part-way through a write of the segment.
    QFile filler(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    ASSERT_EQ(filler.write(QByteArray(5000, 'f')), 5000);
    filler.close();

    auto task = add(url("/plain/index.m3u8"), QStringLiteral("小盘"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(waitFor([&] {
        return settled(task) && !env().toasts().isEmpty() &&
               env().toasts().back().contains(QStringLiteral("下载失败"));
    }));
    EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
    EXPECT_TRUE(env().toasts().contains(QStringLiteral("小盘 第1集 下载失败,存储空间不足")))
        << env().toasts().join(QLatin1Char('|')).toStdString();
}

// Playlists made on the spot, served from a folder of their own.
class PlaylistBounds : public TransferLimits {
protected:
    void write(const QString& name, const QByteArray& text) {
        QFile f(dir.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString at(const QString& name) const {
        return QString::fromStdString(own.url("/" + name.toStdString()));
    }
    // A media playlist of `entries` one-second entries of one segment, `padding` bytes a line.
    static QByteArray media(int entries, int padding = 0) {
        QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
        const QByteArray entry = "#EXTINF:1.0,\nseg.ts" +
                                 (padding ? "?" + QByteArray(padding, 'p') : QByteArray()) + "\n";
        text.reserve(text.size() + entry.size() * entries + 16);
        for (int i = 0; i < entries; ++i)
            text += entry;
        return text + "#EXT-X-ENDLIST\n";
    }

    QTemporaryDir dir;
    TestMediaServer own{dir.path().toStdString()};
};

TEST_F(PlaylistBounds, PlaylistsBeyondTheBoundsAreRefusedAsAFormat) {
    write(QStringLiteral("seg.ts"), fileBytes(mediaRoot() + QStringLiteral("/plain/seg000.ts")));
    write(QStringLiteral("big.m3u8"), media(100000, 200)); // about 21 MB
    write(QStringLiteral("many.m3u8"), media(20001));      // 20,001 entries, 0.3 MB
    write(QStringLiteral("master.m3u8"), "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nbig.m3u8\n");
    struct Case {
        const char* name;
        const char* playlist;
    } cases[] = {{"a 21 MB media playlist", "big.m3u8"},
                 {"more entries than allowed", "many.m3u8"},
                 {"a master naming a 21 MB variant", "master.m3u8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env().clearToasts();
        auto task = add(at(QString::fromUtf8(c.playlist)), QString::fromUtf8(c.name));
        ASSERT_TRUE(task);
        const QString refused = QStringLiteral("缓存任务开始失败，该视频格式不能缓存");
        ASSERT_TRUE(waitFor([&] { return settled(task) && env().toasts().contains(refused); }))
            << env().toasts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
        EXPECT_EQ(own.countOf("/seg.ts"), 0) << "no segment of a refused playlist";
        m().downloadCancelWithModel(task);
    }
}

TEST_F(PlaylistBounds, PlaylistsWithinTheBoundsStillDownload) {
    write(QStringLiteral("seg.ts"), fileBytes(mediaRoot() + QStringLiteral("/plain/seg000.ts")));
    write(QStringLiteral("edge.m3u8"), media(20000, 330)); // 20,000 entries, 7 MB
    auto task = add(at(QStringLiteral("edge.m3u8")), QStringLiteral("边界"));
    ASSERT_TRUE(task);
    // 20,000 loaders of one small segment: the task gets past its playlist and starts.
    ASSERT_TRUE(waitFor([&] { return own.countOf("/seg.ts") > 0 || settled(task); }, 60000));
    EXPECT_NE(task->taskStatus(), CacheModel::Failed) << task->failureMessage().toStdString();
    m().downloadCancelWithModel(task);
}

// A key is sixteen bytes: a server that sends an endless body for it fails the task, which reads
// no more than the bound.
TEST_F(PlaylistBounds, AnOversizedKeyFailsTheTask) {
    write(QStringLiteral("seg.ts"), fileBytes(mediaRoot() + QStringLiteral("/plain/seg000.ts")));
    write(QStringLiteral("big.key"), QByteArray(1024 * 1024, 'k'));
    write(QStringLiteral("enc.m3u8"),
          "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-KEY:METHOD=AES-128,URI=\"big.key\"\n"
          "#EXTINF:1.0,\nseg.ts\n#EXT-X-ENDLIST\n");
    auto task = add(at(QStringLiteral("enc.m3u8")), QStringLiteral("大钥匙"));
    ASSERT_TRUE(task);
    ASSERT_TRUE(waitFor([&] { return settled(task); }));
    EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
    EXPECT_FALSE(QFile::exists(task->folderPath() + QStringLiteral("/key.key")));
    EXPECT_EQ(own.countOf("/seg.ts"), 0);
}

// A playlist or key server that sends a byte every 50 ms never lets a read time out; the
// fetch's total deadline ends it, the task fails and says why, and a key that ran out of its
// deadline is not asked for again.
TEST_F(TransferLimits, PlaylistsAndKeysSentTooSlowlyFailAtTheirDeadline) {
    const std::string segment =
        fileBytes(mediaRoot() + QStringLiteral("/plain/seg000.ts")).toStdString();
    const std::string keyed = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n"
                              "#EXT-X-KEY:METHOD=AES-128,URI=\"slow.key\"\n"
                              "#EXTINF:2.0,\nseg.ts\n#EXT-X-ENDLIST\n";
    TricklingServer slow({
        {"/head.m3u8", {"HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n"}},
        {"/body.m3u8", {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n#EXTM3U\n", "#\n"}},
        {"/keyed.m3u8", TricklingServer::whole(keyed)},
        {"/slow.key", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "k"}},
        {"/seg.ts", TricklingServer::whole(segment)},
    });
    MediaHttpClient::setFetchDeadlineMs(1000);
    struct Reset {
        ~Reset() { MediaHttpClient::setFetchDeadlineMs(60000); }
    } reset;
    const QString expired = QStringLiteral("no complete answer within 1000 ms");
    const QString startFailed = QStringLiteral("缓存任务开始失败，请手动重试\n错误码8");
    struct Case {
        const char* name;
        const char* path;
        QString toast;
    } cases[] = {
        {"playlist headers a byte at a time", "/head.m3u8", startFailed},
        {"playlist body a byte at a time", "/body.m3u8", startFailed},
        {"key body a byte at a time", "/keyed.m3u8",
         QStringLiteral("key body a byte at a time 第1集 下载失败,请重试")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env().clearToasts();
        auto task = add(QString::fromStdString(slow.url(c.path)), QString::fromUtf8(c.name));
        ASSERT_TRUE(task);
        ASSERT_TRUE(
            waitFor([&] { return settled(task) && env().toasts().contains(c.toast); }, 15000))
            << qPrintable(task->failureMessage());
        EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
        EXPECT_TRUE(task->failureMessage().contains(expired)) << qPrintable(task->failureMessage());
        m().downloadCancelWithModel(task);
    }
    EXPECT_EQ(slow.countOf("/slow.key"), 1);
    EXPECT_EQ(slow.countOf("/seg.ts"), 0);
}

} // namespace
