// Downloads several titles at once through the download manager in a process whose open-file
// limit is the desktop's usual 1,024, pausing and resuming each task once while it transfers.
//   download_under_limit REFERER URL...
// Prints "finished F failed X descriptors BEFORE AFTER" once every task has finished or failed
// (AFTER counted once they all have); exits 0 when all finished.
#include "WifiEnvironment.h"

#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "support/Descriptors.h"

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 1024;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: download_under_limit REFERER URL...\n");
        return 2;
    }
    WifiEnvironment env;
    env.referer = QString::fromUtf8(argv[1]);
    DownloadEnvironment::setCurrent(&env);
    const int titles = argc - 2;
    int before = 0;

    auto& manager = MediaCacheManager::manager();
    kit::onMain([&] {
        manager.getCacheData();
        before = testsupport::openDescriptors();
        for (int i = 0; i < titles; ++i)
            manager.addCacheTaskWithDownUrl(QString::fromUtf8(argv[2 + i]), QString::number(i + 1),
                                            QStringLiteral("Title %1").arg(i), QStringLiteral("1"));
    });
    std::set<const CacheModel*> pausedOnce;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto& tasks = manager.downLoadArray();
        if (static_cast<int>(tasks.size()) < titles)
            return;
        int finished = 0;
        int failed = 0;
        for (const auto& task : tasks) {
            if (task->isok())
                ++finished;
            else if (task->taskStatus() == CacheModel::Failed)
                ++failed;
            else if (task->taskStatus() == CacheModel::Downloading && task->progress() > 0.25 &&
                     pausedOnce.insert(task.get()).second) {
                manager.pauseDownloadWithModel(task);
                kit::onMain(
                    [task] { MediaCacheManager::manager().continueDownloadWithModel(task); });
            }
        }
        if (finished + failed < titles)
            return;
        watch.stop();
        std::printf("finished %d failed %d descriptors %d %d\n", finished, failed, before,
                    testsupport::openDescriptors());
        std::fflush(stdout);
        app.exit(failed == 0 ? 0 : 1);
    });
    watch.start(10);
    return app.exec();
}
