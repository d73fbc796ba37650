// Downloads added and then deleted or cancelled while another process holds the database's
// write lock: their rows, found through the kept inserts, go with them once the lock goes, so
// the next start neither lists nor downloads them again.
#include "DownloadTestSupport.h"

#include "download/DownloadStore.h"
#include "kit/core/AppPaths.h"
#include "kit/db/Database.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TestMediaServer;
using Task = std::shared_ptr<CacheModel>;

TEST(DownloadsDeletedWhileLocked, AreNotBackAfterTheLockNorAtTheNextStart) {
    testsupport::ScopedVirtualClock clock;
    MediaHttpClient::setRequestTimeoutMs(40000);
    ScopedDownloadEnvironment scoped;
    scoped.env.referer = QStringLiteral("r");
    TestMediaServer server{mediaRoot().toStdString()};
    for (const char* p : {"/held/a.m3u8", "/held/b.m3u8"})
        server.failPath(p, {TestMediaServer::FaultKind::Hold});
    const auto held = [&](char name) {
        return QString::fromStdString(server.url(std::string("/held/") + name + ".m3u8"));
    };
    auto& m = MediaCacheManager::manager();
    store::QRXDao& dao = DownloadStore::dao();
    ASSERT_TRUE(dao.isOpen());

    kit::db::Database holder;
    ASSERT_TRUE(holder.open(kit::AppPaths::documents() + QStringLiteral("/qrx.db")));
    ASSERT_TRUE(holder.exec(QStringLiteral("BEGIN IMMEDIATE")));
    m.addCacheTaskWithDownUrl(held('a'), QStringLiteral("第1集"), QStringLiteral("锦绣山河"),
                              QStringLiteral("1011"));
    m.addCacheTaskWithDownUrl(held('b'), QStringLiteral("第2集"), QStringLiteral("锦绣山河"),
                              QStringLiteral("1011"));
    ASSERT_EQ(m.downLoadArray().size(), 2u);
    const Task running = m.downLoadArray()[0];
    const Task waiting = m.downLoadArray()[1];
    ASSERT_EQ(m.downlodingArray(), std::vector<Task>{running});
    ASSERT_TRUE(waitFor([&] { return server.countOf("/held/a.m3u8") > 0; }, 20'000));
    running->saveRow();                 // a save of the running task, kept behind its insert
    m.downloadCancelWithModel(running); // 已取消缓存
    m.downloadCancelWithModel(waiting); // deleted from the list
    EXPECT_GT(dao.keptWrites(), 0);
    EXPECT_EQ(dao.cacheMediaTitles(), QStringList{}) << "a read while the lock is held";

    ASSERT_TRUE(holder.rollback());
    clock.clock.advance(store::QRXDao::kKeptRetryMs);
    EXPECT_EQ(dao.keptWrites(), 0);
    kit::db::Statement rows = holder.prepare(QStringLiteral("select count(*) from cachemedias"));
    ASSERT_TRUE(rows.step());
    EXPECT_EQ(rows.integer(0), 0) << "rows of deleted downloads in the file";

    // The next start.
    const int requested = server.countOf("/held/a.m3u8") + server.countOf("/held/b.m3u8");
    m.reset();
    m.getCacheData();
    EXPECT_TRUE(m.downLoadArray().empty());
    ASSERT_TRUE(resumeAtLaunch());
    EXPECT_TRUE(m.downlodingArray().empty());
    EXPECT_EQ(server.countOf("/held/a.m3u8") + server.countOf("/held/b.m3u8"), requested);
    server.stop();
}

} // namespace
