// The queue's rules: adding under each network and permission, one running task, next-task
// order, pause, failure, delete, the cellular switch, the start-up load and resume, the speed text.
// Playlists are held by the server, so a started task stays running until the test moves on.
#include "DownloadTestSupport.h"

#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/MediaHttpClient.h"
#include "kit/core/NotificationCenter.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <set>

namespace {

using testsupport::TestMediaServer;
using Task = std::shared_ptr<CacheModel>;

// The manager is reached through a static accessor and is not owned by the fixture, so its tasks
// and stored rows would carry over from one test to the next; TearDown clears them. The fake
// environment supplies the network state and permissions, and records the toasts and alerts that
// the tests read back.
class DownloadQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // Longer than the 15 and 20 second waits below, so a held request that disappears during
        // one of them was dropped by the queue and did not simply time out.
        MediaHttpClient::setRequestTimeoutMs(40000);
        env().referer = QStringLiteral("r");
        for (const char* p : {"/held/a.m3u8", "/held/b.m3u8", "/held/c.m3u8", "/held/d.m3u8"})
            server.failPath(p, {TestMediaServer::FaultKind::Hold});
    }
    void TearDown() override {
        clearDownloads();
        server.stop();
    }
    FakeDownloadEnvironment& env() { return scoped.env; }
    MediaCacheManager& m() { return MediaCacheManager::manager(); }
    QString held(char name) const {
        return QString::fromStdString(server.url(std::string("/held/") + name + ".m3u8"));
    }
    // Returns the new task, or null when the manager refused it, judged by whether the list grew;
    // a new task is expected at the back. The letter also sets the episode number, so 'a' is
    // episode 1 and 'c' is episode 3.
    Task add(char name) {
        const auto before = m().downLoadArray().size();
        m().addCacheTaskWithDownUrl(held(name), QStringLiteral("第%1集").arg(name - 'a' + 1),
                                    QStringLiteral("Show"), QStringLiteral("7"));
        return m().downLoadArray().size() > before ? m().downLoadArray().back() : nullptr;
    }
    // Asking for exactly one entry also checks the rule that two tasks never run together.
    bool running(const Task& t) {
        return m().downlodingArray().size() == 1 && m().downlodingArray()[0] == t;
    }
    // The task's playlist request reached the server (it is really transferring). A few ms
    // alone; the ceiling is for a busy machine under a sanitizer.
    bool requested(char name) {
        return waitFor([&] { return server.countOf(std::string("/held/") + name + ".m3u8") > 0; },
                       20'000);
    }

    // Members are built in this order and destroyed in reverse, so the environment is in place for
    // the server's whole life.
    ScopedDownloadEnvironment scoped;
    TestMediaServer server{mediaRoot().toStdString()};
};

TEST_F(DownloadQueue, AddingUnderEachNetwork) {
    using E = DownloadEnvironment;
    struct Case {
        const char* name;
        int net;
        bool allow;
        bool first;
        bool toSettings;
        bool stored;
        // Compared only for a task that is stored but not started; rows that store nothing carry 0
        // as a filler.
        qint64 status;
        bool runs;
        const char* toast;
        int alerts;
    } cases[] = {
        {"Wi-Fi", E::WiFi, true, true, false, true, CacheModel::Downloading, true,
         "已添加至缓存列表", 0},
        {"no network", E::NotReachable, true, false, false, false, 0, false, nullptr, 0},
        {"network not yet known", E::Undetermined, true, false, false, false, 0, false, nullptr, 0},
        {"cellular without permission", E::Cellular, false, true, false, true,
         CacheModel::StoppedOnCellular, false, "已添加至缓存列表 ,接入WIFI时将开始缓存", 0},
        {"cellular, first time, continue", E::Cellular, true, true, false, true,
         CacheModel::Downloading, true, "已添加至缓存列表", 1},
        {"cellular, first time, to settings", E::Cellular, true, true, true, false, 0, false,
         nullptr, 1},
        {"cellular, later times", E::Cellular, true, false, false, true, CacheModel::Downloading,
         true, "已添加至缓存列表", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts with an empty queue and empty records, otherwise toasts and alerts from
        // the row before would be counted again.
        clearDownloads();
        env().clearToasts();
        env().alerts.clear();
        env().settingsPresented = 0;
        env().net = c.net;
        env().allowCellular = c.allow;
        // The first-time flag leads to an alert only on cellular with permission given. The Wi-Fi
        // row and the row without permission also set it, and expect no alert.
        env().firstCacheMedia = c.first;
        env().alertGoesToSettings = c.toSettings;
        Task t = add('a');
        EXPECT_EQ(t != nullptr, c.stored);
        EXPECT_EQ(env().alerts.size(), c.alerts);
        EXPECT_EQ(env().settingsPresented, c.toSettings ? 1 : 0);
        // Either answer to the alert uses up the first time, including the one that goes to
        // settings and adds no task.
        if (c.alerts) {
            EXPECT_FALSE(env().firstCacheMedia);
        }
        if (c.toast)
            EXPECT_EQ(env().toasts(), QStringList{QString::fromUtf8(c.toast)});
        else
            EXPECT_TRUE(env().toasts().isEmpty());
        if (!t) {
            EXPECT_TRUE(m().taskListArray().empty());
            continue;
        }
        // A started task is checked through the running list and the server, not by its status,
        // which can also be Parsing, as the start-up test below allows.
        if (c.runs) {
            EXPECT_TRUE(running(t));
            EXPECT_TRUE(requested('a'));
        } else {
            EXPECT_EQ(t->taskStatus(), c.status);
            EXPECT_TRUE(m().downlodingArray().empty());
        }
        // Resetting and loading again fills the list from the store, so the count shows what was
        // saved and not what was still in memory.
        m().reset();
        m().getCacheData();
        ASSERT_EQ(m().downLoadArray().size(), 1u) << "the row was inserted";
    }
}

TEST_F(DownloadQueue, OneRunsTheOthersWaitInOrder) {
    Task a = add('a');
    Task b = add('b');
    Task c = add('c');
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(running(a));
    EXPECT_EQ(b->taskStatus(), CacheModel::Waiting);
    EXPECT_EQ(c->taskStatus(), CacheModel::Waiting);
    EXPECT_EQ(env().toasts().count(QStringLiteral("已添加至缓存列表")), 3);
    ASSERT_TRUE(requested('a'));

    // Pausing the running task starts the first queued one that is not paused, running or failed.
    int changes = 0;
    kit::Observations obs(this);
    obs.observe(QStringLiteral("cacheModelisok"), [&] { ++changes; });
    m().pauseDownloadWithModel(a);
    EXPECT_EQ(a->taskStatus(), CacheModel::Paused);
    EXPECT_TRUE(running(b));
    EXPECT_EQ(changes, 1);
    // Seeing b's request first gives the count below its meaning: with both requests open it would
    // be two, so one means that a's is gone. Without this wait, a count of one could be a's own
    // request before b's had started.
    ASSERT_TRUE(requested('b'));
    // The paused task's held request was abandoned.
    EXPECT_TRUE(waitFor([&] { return MediaHttpClient::requestsInFlight() == 1; }, 15000));

    // A failed task goes behind every other and is not started again by the queue.
    b->setTaskStatus(CacheModel::Failed);
    m().downloadFaildWithModel(b);
    EXPECT_EQ(m().taskListArray().back(), b);
    EXPECT_TRUE(running(c));
    ASSERT_TRUE(requested('c'));

    // Deleting the running task leaves nothing running until the next queue event.
    m().downloadCancelWithModel(c);
    EXPECT_EQ(c->taskStatus(), CacheModel::Deleted);
    EXPECT_TRUE(m().downlodingArray().empty());
    // The paused task kept its place at the front, and the failed one stays at the back where it
    // was moved.
    EXPECT_EQ(m().taskListArray(), (std::vector<Task>{a, b}));

    // A queued task made to wait starts when nothing runs; paused and failed ones do not.
    m().addTaskInWatingListWithModel(a);
    EXPECT_TRUE(running(a));
    // Two rows come back, a and b, so deleting c removed its stored row as well as its place in
    // the lists.
    m().reset();
    m().getCacheData();
    EXPECT_EQ(m().downLoadArray().size(), 2u);
}

TEST_F(DownloadQueue, CellularSwitch) {
    env().net = DownloadEnvironment::Cellular;
    Task a = add('a');
    ASSERT_TRUE(running(a));
    ASSERT_TRUE(requested('a'));
    Task b = add('b');
    EXPECT_EQ(b->taskStatus(), CacheModel::Waiting);

    // The permission is withdrawn before the manager is told, because the call only announces the
    // change and the environment holds the new value.
    env().allowCellular = false;
    m().stopCacheWithCelluarNet();
    EXPECT_EQ(a->taskStatus(), CacheModel::StoppedOnCellular);
    EXPECT_TRUE(m().downlodingArray().empty());
    // Here the count falls to zero, unlike after a pause, because no other task may take the place
    // of the stopped one.
    EXPECT_TRUE(waitFor([&] { return MediaHttpClient::requestsInFlight() == 0; }, 15000));
    // Adding without permission still stores the task, but it enters as stopped instead of
    // waiting.
    Task c = add('c');
    EXPECT_EQ(c->taskStatus(), CacheModel::StoppedOnCellular);
    m().checkDownList();
    EXPECT_TRUE(m().downlodingArray().empty()) << "the network rule holds every task";

    env().allowCellular = true;
    // Giving permission back releases all the stopped tasks but starts only one: a runs again, and
    // c goes from stopped to waiting.
    m().startCacheWithAllowCelluarCache();
    EXPECT_TRUE(running(a)) << "the first eligible task in queue order";
    EXPECT_EQ(c->taskStatus(), CacheModel::Waiting);
}

TEST_F(DownloadQueue, StartUpResume) {
    using E = DownloadEnvironment;
    struct Case {
        const char* name;
        int net;
        bool allow;
        qint64 status;
        bool runs;
    } cases[] = {
        {"Wi-Fi", E::WiFi, true, CacheModel::Downloading, true},
        {"no network: stays queued", E::NotReachable, true, CacheModel::Waiting, false},
        {"cellular without permission", E::Cellular, false, CacheModel::StoppedOnCellular, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearDownloads();
        // Rows as a killed process left them: a waiting task, then the one that was running.
        Task waiting = CacheModel::initWithDownUrl(held('b'), QStringLiteral("2"),
                                                   QStringLiteral("S"), QStringLiteral("1"));
        Task interrupted = CacheModel::initWithDownUrl(held('a'), QStringLiteral("1"),
                                                       QStringLiteral("S"), QStringLiteral("1"));
        // Set before record() is called below, so that the stored row says the task was
        // downloading.
        interrupted->setTaskStatus(CacheModel::Downloading);
        DownloadStore::dao().insertCacheModelWithModel(waiting->record());
        DownloadStore::dao().insertCacheModelWithModel(interrupted->record());
        m().getCacheData();
        ASSERT_EQ(m().taskListArray().size(), 2u);
        env().net = c.net;
        env().allowCellular = c.allow;
        ASSERT_TRUE(resumeAtLaunch());
        // The task is taken from the manager, which loaded it from the row; the local object was
        // only used to write that row. Index 1 is the second row inserted, the interrupted one.
        const Task t = m().taskListArray()[1];
        EXPECT_EQ(t->vod_title(), QStringLiteral("S 1"));
        // The held playlist request leaves a started task in either state, so both are accepted.
        if (c.runs)
            EXPECT_TRUE(t->taskStatus() == CacheModel::Downloading ||
                        t->taskStatus() == CacheModel::Parsing);
        else
            EXPECT_EQ(t->taskStatus(), c.status);
        EXPECT_EQ(running(t), c.runs);
        // The waiting task is first in the queue and still is not started: the resume picks the
        // interrupted task, not the next in order.
        EXPECT_EQ(m().taskListArray()[0]->taskStatus(), CacheModel::Waiting);
        EXPECT_EQ(m().taskListArray().size(), 2u);
        if (c.runs) {
            EXPECT_TRUE(requested('a'));
        }
    }
}

// The episode text comes at the end of the title, so a plain cut at 200 of the 300 and more bytes
// would drop it and give all the episodes one folder name, mixing their files. All the tasks share
// one URL, which shows that adding does not merge tasks by address.
TEST_F(DownloadQueue, LongTitlesGetOneFolderPerEpisode) {
    // 100 characters of three UTF-8 bytes each: past the folder-name limit, so every name is cut.
    const QString title = QString(100, QChar(0x5f71));
    std::set<QString> folders;
    const int episodes = 12;
    for (int i = 1; i <= episodes; ++i)
        m().addCacheTaskWithDownUrl(held('a'), QStringLiteral("第%1集").arg(i), title,
                                    QStringLiteral("7"));
    // The same episode added again is told apart as well.
    m().addCacheTaskWithDownUrl(held('a'), QStringLiteral("第1集"), title, QStringLiteral("7"));
    ASSERT_EQ(m().downLoadArray().size(), size_t(episodes + 1));
    for (const Task& t : m().downLoadArray()) {
        const QString folder = DownloadPaths::folderName(t->vod_title());
        EXPECT_LE(folder.toUtf8().size(), 200);
        folders.insert(folder);
    }
    // The 13 tasks are twelve episodes and one repeat. The folder name is made from vod_title
    // alone, so the repeat must have been given a title of its own.
    EXPECT_EQ(folders.size(), size_t(episodes + 1));
}

TEST_F(DownloadQueue, AHundredCharacterTitleInThreeEpisodesDownloadsIntoThreeFolders) {
    const QString title = QString(100, QChar(0x5f71));
    // This path is not held by the server, so the three tasks can finish one after another.
    const QString url = QString::fromStdString(server.url("/plain/index.m3u8"));
    for (int i = 1; i <= 3; ++i)
        m().addCacheTaskWithDownUrl(url, QStringLiteral("第%1集").arg(i), title,
                                    QStringLiteral("7"));
    ASSERT_EQ(m().downLoadArray().size(), 3u);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto& all = m().downLoadArray();
            return std::all_of(all.begin(), all.end(), [](const Task& t) { return t->isok(); });
        },
        20000));
    // Counting real folders on disk checks the names that the downloads used, beyond what
    // folderName returns.
    const QStringList folders =
        QDir(DownloadPaths::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 3) << folders.join(", ").toStdString();
    for (const QString& folder : folders)
        EXPECT_TRUE(QFile::exists(DownloadPaths::root() + "/" + folder + "/movie.m3u8"));
}

// The resume's waits hold no thread: called on the main thread it returns at once, and the
// decision lands there later.
TEST_F(DownloadQueue, StartUpResumeDoesNotHoldTheMainThread) {
    Task interrupted = CacheModel::initWithDownUrl(held('a'), QStringLiteral("1"),
                                                   QStringLiteral("S"), QStringLiteral("1"));
    interrupted->setTaskStatus(CacheModel::Downloading);
    DownloadStore::dao().insertCacheModelWithModel(interrupted->record());
    m().getCacheData();
    ASSERT_EQ(m().taskListArray().size(), 1u);
    const Task t = m().taskListArray()[0];
    m().startCacheWhenAppLaunch();
    // This has to come before any waitFor, during which the main thread can take the pending
    // decision.
    EXPECT_TRUE(m().downlodingArray().empty()) << "decided on the main thread before returning";
    EXPECT_TRUE(waitFor([&] { return running(t); }, 15000));
    EXPECT_TRUE(requested('a'));
}

// The speed is what arrived over the last second, whoever received it, on the clock's time.
TEST_F(DownloadQueue, SpeedCountsTheLastSecond) {
    // Time moves only through advance(), so the edge of the one-second window can be hit exactly.
    testsupport::ScopedVirtualClock virtualClock;
    EXPECT_EQ(m().getByteRate(), QStringLiteral("0B/S"));
    m().addReceivedBytes(500);
    EXPECT_EQ(m().getByteRate(), QStringLiteral("500B/S"));
    virtualClock.clock.advance(500);
    m().addReceivedBytes(1024);
    m().addReceivedBytes(1024);
    // Both moments count here: 500 + 1024 + 1024 = 2548 bytes, which is 2.49 KB and prints as 2.5.
    EXPECT_EQ(m().getByteRate(), QStringLiteral("2.5KB/S"));
    virtualClock.clock.advance(500);
    // The first bytes are now exactly 1000 ms old and no longer count, so the window leaves out
    // its far edge; the remaining 2048 bytes give 2.0. Another 500 ms later the same happens to
    // them.
    EXPECT_EQ(m().getByteRate(), QStringLiteral("2.0KB/S")) << "the first 500 bytes are older";
    virtualClock.clock.advance(500);
    EXPECT_EQ(m().getByteRate(), QStringLiteral("0B/S"));
}

// The unit changes at exactly 1024 and 1048576 bytes, before any rounding. One byte below a
// megabyte is therefore still shown in KB and rounds up to 1024.0. Bytes have no decimals, KB one
// and MB two.
TEST_F(DownloadQueue, SpeedText) {
    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {{500, "500B/S"},
                 {1023, "1023B/S"},
                 {2048, "2.0KB/S"},
                 {1048575, "1024.0KB/S"},
                 {3 * 1048576, "3.00MB/S"}};
    for (const auto& c : cases)
        EXPECT_EQ(MediaCacheManager::formatByteRate(c.bytes), QString::fromUtf8(c.text));
}

} // namespace
