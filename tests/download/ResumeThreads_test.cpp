// A resume of a long title starts every missing segment at once; the transfers still run on a
// fixed number of threads, so the process's thread count stays small whatever the segment count.
#include "DownloadTestSupport.h"

#include "download/SegmentDownloader.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The "Threads:" line of /proc/self/status.
int processThreads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

TEST(ResumeThreads, ThreeThousandSegmentsResumeOnABoundedNumberOfThreads) {
    constexpr int kSegments = 3000;
    QTemporaryDir media;
    QString playlist =
        QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n");
    const QByteArray body(1024, 'x'); // the bytes do not matter here, only the transfers
    for (int i = 0; i < kSegments; ++i) {
        QFile seg(media.path() + QStringLiteral("/s%1.ts").arg(i));
        ASSERT_TRUE(seg.open(QIODevice::WriteOnly));
        seg.write(body);
        playlist += QStringLiteral("#EXTINF:1.0,\ns%1.ts\n").arg(i);
    }
    playlist += QStringLiteral("#EXT-X-ENDLIST\n");
    QFile index(media.path() + QStringLiteral("/index.m3u8"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(playlist.toUtf8());
    index.close();

    ScopedDownloadEnvironment scoped;
    scoped.env.referer = QStringLiteral("r");
    testsupport::TestMediaServer server(media.path().toStdString());
    auto& m = MediaCacheManager::manager();
    m.addCacheTaskWithDownUrl(QString::fromStdString(server.url("/index.m3u8")),
                              QStringLiteral("1"), QStringLiteral("Long"), QStringLiteral("7"));
    const auto task = m.downLoadArray().back();
    ASSERT_TRUE(waitFor([&] { return task->progress() * kSegments >= 20; }, 20000));
    m.pauseDownloadWithModel(task);
    ASSERT_TRUE(waitFor([&] { return server.inFlight() == 0; }));

    // Read once: threads of the first run still ending would only raise it, and the bound below
    // is on the growth from it, which leaves the threads a resume starts in any case.
    const int before = processThreads();
    std::atomic<int> peak{before};
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max(peak.load(), processThreads());
            // The sampling interval, not a wait: a busy machine samples less often, which can
            // only miss a peak, never add one.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    server.clearLog();
    // Answers that take a little while keep many transfers in flight together.
    server.setResponseDelay(std::chrono::milliseconds(5));
    m.continueDownloadWithModel(task);
    const bool finished =
        waitFor([&] { return task->taskStatus() == CacheModel::Finished; }, 60000);
    sampling = false;
    sampler.join();
    ASSERT_TRUE(finished) << "status " << task->taskStatus();
    RecordProperty("threadsBeforeResume", before);
    RecordProperty("threadsAtMost", peak.load());
    // Many transfers were in flight together, and the threads grew by at most the transfer
    // pool (plus a few of the queue's own), not by the thousands of segments started.
    EXPECT_GE(server.peakInFlight(), 10);
    EXPECT_LE(server.peakInFlight(), SegmentDownloader::kTransferThreads);
    EXPECT_LE(peak - before, SegmentDownloader::kTransferThreads + 8)
        << "threads before the resume " << before << ", at most " << peak;
    EXPECT_EQ(QDir(task->folderPath()).entryList({QStringLiteral("id*.ts")}).size(), kSegments);
    server.stop();
}

} // namespace
