// Download tasks against a loopback media server: resolution with referer and play key, the local
// copy, the one-at-a-time first start against the all-at-once resume, retries and their limit
// under every kind of fault, a key that cannot be fetched, and segments already on disk.
#include "DownloadTestSupport.h"

#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/MediaHttpClient.h"
#include "kit/core/NotificationCenter.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <map>
#include <optional>

namespace {

using testsupport::TestMediaServer;

// Drives real downloads through the process-wide MediaCacheManager and judges them from outside.
// Each test adds a task whose URL points at a loopback server over the media root, polls with
// waitFor until the status settles, then compares the stored files, the toasts and the server's
// request log with what it expects. Faults, delays and the log belong to the server, so a test
// arms or clears them before the step it wants to measure. Status, toasts, notifications and the
// manager's lists can change at different moments, which is why many checks wait for them
// separately.
class SegmentTransfer : public ::testing::Test {
protected:
    // The time-out is static, shared by the whole process; TearDown puts 40000 back so that a
    // value chosen by one test does not reach the next.
    void SetUp() override {
        MediaHttpClient::setRequestTimeoutMs(10000);
        env().referer = QStringLiteral("https://ref.example/");
        env().secret = QStringLiteral("?key=K");
        // These must match the referer and secret set just above: the tests hand over bare URLs,
        // so both have to be added by the download code itself.
        server.setRequiredReferer("https://ref.example/");
        server.setRequiredQueryParam("key", "K", true);
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the server has stopped answering while the
        // environment still exists.
        server.stop();
        MediaHttpClient::setRequestTimeoutMs(40000);
    }
    FakeDownloadEnvironment& env() { return scoped.env; }
    QString url(const char* path) const { return QString::fromStdString(server.url(path)); }

    // The new task is read from the back of downLoadArray, and null comes back only when that list
    // is empty. The folder and toasts use title and episode joined by a space, such as "Retry1
    // 第1集".
    std::shared_ptr<CacheModel> add(const QString& downUrl, const QString& title,
                                    const QString& episode = QStringLiteral("第1集")) {
        auto& m = MediaCacheManager::manager();
        m.addCacheTaskWithDownUrl(downUrl, episode, title, QStringLiteral("42"));
        return m.downLoadArray().empty() ? nullptr : m.downLoadArray().back();
    }
    // Paused does not count as settled, so a wait on this runs on until the task ends one way or
    // the other.
    static bool settled(const std::shared_ptr<CacheModel>& t) {
        return t->taskStatus() == CacheModel::Finished || t->taskStatus() == CacheModel::Failed;
    }

    // Declared before the server, so it is built first and destroyed last.
    ScopedDownloadEnvironment scoped;
    TestMediaServer server{mediaRoot().toStdString()};
};

TEST_F(SegmentTransfer, PlainTitleDownloadsWithRefererAndPlayKey) {
    int successes = 0;
    kit::Observations obs(this);
    obs.observe(QStringLiteral("cachemediasuccess"), [&] { ++successes; });
    auto task = add(url("/plain/index.m3u8"), QStringLiteral("剧 名"));
    ASSERT_TRUE(task);
    // The status and the notification are separate events, so both are awaited. The exact count
    // matters too: a second notification before the poll would keep the condition false until it
    // times out.
    ASSERT_TRUE(waitFor([&] { return settled(task) && successes == 1; }));
    ASSERT_EQ(task->taskStatus(), CacheModel::Finished);

    const QString folder = task->folderPath();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fileBytes(folder + QStringLiteral("/id%1.ts").arg(i)),
                  fileBytes(mediaRoot() + QStringLiteral("/plain/seg00%1.ts").arg(i)));
    const QString local = QString::fromUtf8(fileBytes(folder + QStringLiteral("/movie.m3u8")));
    // The local copy ends right after the end tag, with no line break, and names its segments by
    // index, so three segments end at id2.ts.
    EXPECT_TRUE(local.endsWith(QStringLiteral("id2.ts\n#EXT-X-ENDLIST")));
    EXPECT_EQ(local.count(QStringLiteral("#EXTINF:2.000000,\n")), 3);
    // The path is title, space, episode, percent-encoded as UTF-8: each space becomes %20 and 剧
    // becomes %E5%89%A7.
    EXPECT_EQ(
        task->localPlayUrl(),
        QStringLiteral("http://127.0.0.1/%E5%89%A7%20%E5%90%8D%20%E7%AC%AC1%E9%9B%86/movie.m3u8"));
    EXPECT_TRUE(task->isok());
    // A finished task reports 100, while a running one reports a fraction between 0 and 1, as the
    // pause test relies on.
    EXPECT_EQ(task->progress(), 100);
    EXPECT_TRUE(env().toasts().contains(QStringLiteral("已添加至缓存列表")));
    EXPECT_TRUE(env().toasts().contains(QStringLiteral("剧 名 第1集\n已缓存完成")));

    // Every request carried the referer; the playlist also the play key.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.header("Referer"), "https://ref.example/");
        if (r.path.ends_with(".m3u8")) {
            EXPECT_EQ(r.query, "key=K");
        }
    }
    auto& m = MediaCacheManager::manager();
    // Finishing moves the title out of the running list and into cacheArray, where it is listed
    // without its episode.
    EXPECT_TRUE(m.taskListArray().empty());
    ASSERT_EQ(m.cacheArray().size(), 1u);
    EXPECT_EQ(m.cacheArray()[0]->title, QStringLiteral("剧 名"));

    // The row says finished, and a reload agrees.
    m.reset();
    // Sizes of exactly one below show that loading rebuilds both lists without doubling the entry.
    m.getCacheData();
    ASSERT_EQ(m.downLoadArray().size(), 1u);
    EXPECT_TRUE(m.downLoadArray()[0]->isok());
    EXPECT_EQ(m.downLoadArray()[0]->taskStatus(), CacheModel::Finished);
    EXPECT_EQ(m.cacheArray().size(), 1u);
}

TEST_F(SegmentTransfer, MasterPlaylistResolvesToItsLastVariant) {
    auto task = add(url("/master/index.m3u8"), QStringLiteral("Master"));
    ASSERT_TRUE(waitFor([&] { return settled(task); }));
    // On failure the request log is printed, since it shows which playlist or segment was asked
    // for last and with what query.
    if (task->taskStatus() != CacheModel::Finished)
        for (const auto& r : server.requests())
            ADD_FAILURE() << r.path << "?" << r.query;
    ASSERT_EQ(task->taskStatus(), CacheModel::Finished);
    // The host URL is the folder of the chosen variant, with its trailing slash, not that of the
    // master playlist.
    EXPECT_EQ(task->hostUrl(), url("/master/360p/"));
    EXPECT_EQ(server.countOf("/master/360p/index.m3u8"), 1);
    EXPECT_EQ(server.countOf("/master/180p/index.m3u8"), 0);
    EXPECT_EQ(fileBytes(task->folderPath() + QStringLiteral("/id0.ts")),
              fileBytes(mediaRoot() + QStringLiteral("/master/360p/seg000.ts")));
}

TEST_F(SegmentTransfer, FirstStartOneAtATimeResumeAllTogether) {
    // The resume opens many connections at once; the server's short listen backlog makes some
    // of them wait for a SYN retransmission, which a short time-out would count as a fault.
    MediaHttpClient::setRequestTimeoutMs(40000);
    // The small delay gives each request a measurable length, so that two overlapping ones would
    // show in the peak checked below.
    server.setResponseDelay(std::chrono::milliseconds(3));
    auto& m = MediaCacheManager::manager();
    auto task = add(url("/hundred/index.m3u8"), QStringLiteral("Hundred"));
    // A tenth of a hundred segments, so about ten are stored and about ninety are left for the
    // resume.
    ASSERT_TRUE(waitFor([&] { return task->progress() >= 0.1; }));
    EXPECT_EQ(server.peakInFlight(), 1);
    EXPECT_EQ(server.countOf("/hundred/index.m3u8"), 1);

    m.pauseDownloadWithModel(task);
    EXPECT_EQ(task->taskStatus(), CacheModel::Paused);
    // The interrupted transfer has to drain before the log is cleared, or it could be counted
    // among the requests of the resume.
    ASSERT_TRUE(waitFor([&] { return server.inFlight() == 0; }));
    const double atPause = task->progress();
    server.clearLog();
    // Longer answers than in the first run, so that transfers started together really overlap and
    // the peak can reach ten.
    server.setResponseDelay(std::chrono::milliseconds(40));

    m.continueDownloadWithModel(task);
    ASSERT_TRUE(waitFor([&] { return settled(task); }));
    ASSERT_EQ(task->taskStatus(), CacheModel::Finished);
    EXPECT_GE(server.peakInFlight(), 10);
    // The resume asked for each missing segment once and for nothing stored or the playlist.
    std::map<std::string, int> counts;
    for (const auto& p : server.requestedPaths())
        ++counts[p];
    // The transfer cut by the pause may reach the server's log late; every other segment is
    // asked for exactly once.
    const std::string cut = QStringLiteral("/hundred/seg%1.ts")
                                .arg(qRound(atPause * 100), 3, 10, QChar('0'))
                                .toStdString();
    // Expected is 1, or 2 for the cut segment alone. With atPause 0.12, segments 000 to 011 are
    // stored and cut is seg012.ts; rounding rather than truncating keeps a product such as 28.999
    // from naming the segment before.
    for (const auto& [path, n] : counts)
        EXPECT_EQ(n, 1 + (path == cut && n == 2 ? 1 : 0)) << path;
    // The resume works from the segment list it already has and does not resolve the title again.
    EXPECT_EQ(counts.count("/hundred/index.m3u8"), 0u);
    // With atPause 0.12 the limit is 100 - 12 + 1 = 89 different paths: the 88 missing ones and
    // one to spare. Truncation here can only loosen the limit.
    EXPECT_LE(static_cast<int>(counts.size()), 100 - static_cast<int>(atPause * 100) + 1);
    // Samples segments 0, 33, 66 and 99, so both ends are covered.
    for (int i = 0; i < 100; i += 33)
        EXPECT_EQ(
            fileBytes(task->folderPath() + QStringLiteral("/id%1.ts").arg(i)),
            fileBytes(mediaRoot() + QStringLiteral("/hundred/seg%1.ts").arg(i, 3, 10, QChar('0'))));
}

TEST_F(SegmentTransfer, RetriesUpToSixAttemptsUnderEveryFault) {
    using F = TestMediaServer::FaultKind;
    // failures is how many answers in a row are spoiled. Five leave the sixth attempt to succeed;
    // six use up every attempt.
    struct Case {
        const char* name;
        TestMediaServer::Fault fault;
        int failures;
        bool finishes;
    } cases[] = {
        {"HTTP 500 five times", {F::Status, 500}, 5, true},
        {"truncated body five times", {F::Truncate, 0, 100}, 5, true},
        {"dropped connection five times", {F::Drop}, 5, true},
        {"held connection twice", {F::Hold}, 2, true},
        {"length that is not a number five times", {F::BadLength}, 5, true},
        {"HTTP 404 six times", {F::Status, 404}, 6, false},
        {"length that is not a number six times", {F::BadLength}, 6, false},
    };
    // Gives each case a title, and so a folder, of its own.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Held connections end by the request time-out; every other case keeps a long one, so
        // that a slow answer on a loaded machine is not one more failure.
        MediaHttpClient::setRequestTimeoutMs(c.fault.kind == F::Hold ? 3000 : 30000);
        env().clearToasts();
        server.clearFaults();
        server.clearLog();
        // Armed after clearFaults, which would otherwise remove it. Only the middle segment fails,
        // so its count alone measures the attempts.
        server.failPath("/plain/seg001.ts", c.fault, c.failures);
        const QString title = QStringLiteral("Retry%1").arg(++n);
        auto task = add(url("/plain/index.m3u8"), title);
        ASSERT_TRUE(waitFor([&] { return settled(task); }, 30000));
        // Five faults and one good answer make 6 requests, two held connections make 3, and a
        // failing case stops at 6.
        EXPECT_EQ(server.countOf("/plain/seg001.ts"), c.finishes ? c.failures + 1 : 6);
        auto& m = MediaCacheManager::manager();
        if (c.finishes) {
            EXPECT_EQ(task->taskStatus(), CacheModel::Finished);
            EXPECT_EQ(fileBytes(task->folderPath() + QStringLiteral("/id1.ts")),
                      fileBytes(mediaRoot() + QStringLiteral("/plain/seg001.ts")));
        } else {
            EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
            ASSERT_TRUE(waitFor([&] {
                return env().toasts().contains(title + QStringLiteral(" 第1集 下载失败,请重试"));
            }));
            EXPECT_FALSE(QFile::exists(task->folderPath() + QStringLiteral("/movie.m3u8")));
            // The retry below starts only once the failed run has left the active list.
            EXPECT_TRUE(waitFor([&] { return m.downlodingArray().empty(); }));
            // A loader that used its attempts fails the task again at its next failure.
            server.clearLog();
            server.failPath("/plain/seg001.ts", c.fault, 1);
            m.continueDownloadWithModel(task);
            // Failed alone proves nothing, as the task was in that state before the retry; the
            // count, cleared above, shows that one new request was made and that it was enough.
            ASSERT_TRUE(waitFor([&] {
                return task->taskStatus() == CacheModel::Failed &&
                       server.countOf("/plain/seg001.ts") == 1;
            }));
        }
        // No half-written file is left behind (a cancelled transfer cleans up as it ends).
        EXPECT_TRUE(waitFor([&] {
            return QDir(task->folderPath()).entryList({QStringLiteral("*.part*")}).isEmpty();
        }));
        clearDownloads();
    }
}

// A playlist that fails, arrives cut short or cannot be read is no playlist: the task fails with
// its message, the process goes on, and nothing reports the title as downloaded.
TEST_F(SegmentTransfer, ResolutionFailuresAndAFailedKeyFailTheTask) {
    using F = TestMediaServer::FaultKind;
    // Shared by the five cases whose playlist never arrives whole. Text that arrives but is not a
    // playlist has a code of its own, and a failed key gives the ordinary download message.
    const char* missing = "缓存任务开始失败，请手动重试\n错误码8";
    struct Case {
        const char* name;
        const char* path;
        const char* toast;
        // Empty where the path itself causes the failure; otherwise the fault is armed for that
        // path.
        std::optional<TestMediaServer::Fault> fault;
    } cases[] = {
        {"playlist answered with 404", "/missing/index.m3u8", missing, {}},
        {"playlist answered with 500", "/plain/index.m3u8", missing, {{F::Status, 500}}},
        {"playlist cut short", "/plain/index.m3u8", missing, {{F::Truncate, 0, 40}}},
        {"playlist connection dropped", "/plain/index.m3u8", missing, {{F::Drop}}},
        {"playlist length that is not a number", "/plain/index.m3u8", missing, {{F::BadLength}}},
        {"not a playlist", "/plain/readme.txt", "缓存任务开始失败，请手动重试\n错误码7", {}},
        {"key URI that does not exist", "/badkey/index.m3u8", "Key 第1集 下载失败,请重试", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env().clearToasts();
        server.clearFaults();
        if (c.fault)
            server.failPath(c.path, *c.fault);
        server.setRequiredQueryParam("", "");
        auto task = add(url(c.path), QStringLiteral("Key"));
        ASSERT_TRUE(waitFor([&] { return settled(task); }));
        EXPECT_EQ(task->taskStatus(), CacheModel::Failed);
        ASSERT_TRUE(
            waitFor([&] { return env().toasts().contains(QString::fromUtf8(c.toast)); }, 15000))
            << env().toasts().join('|').toStdString();
        for (const auto& t : env().toasts())
            EXPECT_FALSE(t.contains(QStringLiteral("已缓存完成")));
        EXPECT_FALSE(QFile::exists(task->folderPath() + QStringLiteral("/movie.m3u8")));
        EXPECT_FALSE(task->failureMessage().isEmpty());
        EXPECT_TRUE(waitFor([] { return MediaCacheManager::manager().downlodingArray().empty(); }));
        // Every case reuses the title "Key", and a title already present would be given another
        // name, so the last case's exact toast needs the earlier tasks gone.
        clearDownloads();
    }
    server.clearFaults();
}

// A folder left by an earlier build holds segments but no record of where they came from: here
// of another encoding under the same names. None of them is taken, and neither is a half-written
// file.
TEST_F(SegmentTransfer, SegmentsStoredWithoutARecordAndPartialFilesAreFetchedAgain) {
    // The same name that add builds from "Three" and the default episode, so the task finds this
    // folder already filled.
    const QString folder = DownloadPaths::folderPath(QStringLiteral("Three 第1集"));
    QDir().mkpath(folder);
    for (int i = 0; i < 2; ++i)
        QFile::copy(mediaRoot() + QStringLiteral("/hundred/seg00%1.ts").arg(i),
                    folder + QStringLiteral("/id%1.ts").arg(i));
    // Named like a transfer's temporary file: segment name, then .part and the attempt number.
    QFile part(folder + QStringLiteral("/id2.ts.part1"));
    part.open(QIODevice::WriteOnly);
    part.write("half a segment");
    part.close();

    std::vector<double> seen;
    auto task = add(url("/plain/index.m3u8"), QStringLiteral("Three"));
    task->progressProperty().observe(this, [&](double p) { seen.push_back(p); });
    ASSERT_TRUE(waitFor([&] { return settled(task); }));
    ASSERT_EQ(task->taskStatus(), CacheModel::Finished);
    for (int i = 0; i < 3; ++i) {
        const QString source = QStringLiteral("/plain/seg00%1.ts").arg(i);
        // One request each, also for segments 0 and 1, whose files were already there under the
        // right names.
        EXPECT_EQ(server.countOf(source.toStdString()), 1);
        EXPECT_EQ(fileBytes(folder + QStringLiteral("/id%1.ts").arg(i)),
                  fileBytes(mediaRoot() + source));
    }
    EXPECT_FALSE(QFile::exists(part.fileName()));
    // Only gives the last progress report time to arrive; the result is not checked. Observers see
    // 1.0 at the end, not 100.
    waitFor([&] { return !seen.empty() && seen.back() == 1.0f; }, 15000);
    ASSERT_FALSE(seen.empty());
    // Equal neighbours are allowed, but a single step backwards fails.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The callback refers to the local vector, so it is taken off before that goes out of scope.
    task->progressProperty().removeObserver(this);
}

TEST_F(SegmentTransfer, SameTitleTwiceGivesTwoFoldersAndDeletingOneKeepsTheOther) {
    auto first = add(url("/plain/index.m3u8"), QStringLiteral("Twin"));
    ASSERT_TRUE(waitFor([&] { return settled(first); }));
    ASSERT_EQ(first->taskStatus(), CacheModel::Finished);
    // A different, encrypted playlist under the same title, so the key file below can only come
    // from the second task.
    auto second = add(url("/enc/index.m3u8"), QStringLiteral("Twin"));
    ASSERT_TRUE(waitFor([&] { return settled(second); }));
    ASSERT_EQ(second->taskStatus(), CacheModel::Finished);
    EXPECT_NE(first->vod_title(), second->vod_title());
    EXPECT_NE(first->folderPath(), second->folderPath());
    EXPECT_TRUE(QFile::exists(second->folderPath() + QStringLiteral("/key.key")));

    auto& m = MediaCacheManager::manager();
    ASSERT_TRUE(waitFor([&] { return m.taskListArray().empty(); }));
    // Both tasks sit under one entry, although their own titles differ.
    ASSERT_EQ(m.cacheArray().size(), 1u);
    EXPECT_EQ(m.cacheArray()[0]->taskList().size(), 2u);
    m.downloadCancelWithModel(first);
    // Checked without waiting: the folder is gone by the time the cancel call returns.
    EXPECT_FALSE(QDir(first->folderPath()).exists());
    EXPECT_TRUE(QFile::exists(second->folderPath() + QStringLiteral("/movie.m3u8")));
    EXPECT_EQ(first->taskStatus(), CacheModel::Finished);
    // Reloading shows that the deletion reached the stored records and not just the lists in
    // memory.
    m.reset();
    m.getCacheData();
    ASSERT_EQ(m.downLoadArray().size(), 1u);
    EXPECT_EQ(m.downLoadArray()[0]->vod_title(), second->vod_title());
}

} // namespace
