// Times how long a download takes to refuse a media playlist of about 20 MB (100,000 entries of
// one segment) served over loopback, and the process's peak memory meanwhile. The clock stops at
// the task's failure or at the first segment request, whichever comes first.
// Usage: bench_playlist_refusal [entries]
#include "ProcessMemory.h"
#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "support/TestMediaServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Measures how the download code meets an oversized playlist, from handing over its address to the
// task's failure or the first segment request. main writes the playlist and its one segment into a
// temporary folder, serves that folder, installs a BenchEnvironment with fixed answers and only
// then obtains the cache manager. It then runs the event loop in short turns while it watches the
// task's status and the server's request count.
class BenchEnvironment : public StoredDownloadEnvironment {
public:
    int netType() const override { return WiFi; }
    QString nowSecret() const override { return {}; }
    QString playRef() const override { return QStringLiteral("r"); }
    void showToast(const QString&) override {}
};

using bench::peakKilobytes;

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    // Set before the application and the cache manager exist, so nothing has looked up the home
    // folder yet; the folder goes away with `home`.
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1 entry.
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;

    QTemporaryDir served;
    {
        // The files live in this inner block so that their destructors flush and close them before
        // the server reads the folder.
        QFile playlist(served.path() + QStringLiteral("/big.m3u8"));
        playlist.open(QIODevice::WriteOnly);
        playlist.write("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n");
        // An entry is 13 + 7 + 190 + 1 = 211 bytes, so 100,000 of them make 21.1 MB.
        const QByteArray entry = "#EXTINF:1.0,\nseg.ts?" + QByteArray(190, 'p') + "\n";
        for (int i = 0; i < entries; ++i)
            playlist.write(entry);
        playlist.write("#EXT-X-ENDLIST\n");
        QFile segment(served.path() + QStringLiteral("/seg.ts"));
        segment.open(QIODevice::WriteOnly);
        segment.write(QByteArray(1000, 'x'));
    }
    testsupport::TestMediaServer server(served.path().toStdString());
    BenchEnvironment env;
    DownloadEnvironment::setCurrent(&env);
    auto& manager = MediaCacheManager::manager();

    const long before = peakKilobytes();
    QElapsedTimer t;
    t.start();
    manager.addCacheTaskWithDownUrl(QString::fromStdString(server.url("/big.m3u8")),
                                    QStringLiteral("第1集"), QStringLiteral("Bench"),
                                    QStringLiteral("1"));
    // Takes the newest task from the end of the list, which relies on the call above having
    // appended it before returning.
    const auto task = manager.downLoadArray().back();
    // Events are handled in turns of at most 5 ms, so work queued to this thread goes on between
    // checks; 120 s bounds the wait.
    while (task->taskStatus() != CacheModel::Failed && server.countOf("/seg.ts") == 0 &&
           t.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    const bool refused = task->taskStatus() == CacheModel::Failed;
    std::printf("playlist of %d entries (%.1f MB)\n", entries,
                QFileInfo(served.path() + QStringLiteral("/big.m3u8")).size() / 1e6);
    std::printf("  %s after %.1f ms; peak memory %ld MB (%ld MB before)\n",
                refused ? "refused" : "first segment requested", ms, peakKilobytes() / 1024,
                before / 1024);
    // A download that went ahead is still running here, so it is stopped before its server.
    task->stopTask();
    server.stop();
    return 0;
}
