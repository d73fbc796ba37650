// Downloads one episode into $VELMORA_HOME (beside any others the home holds), as the application
// would across restarts: the first run adds the task, a later run loads the queue from the
// database and resumes it. Exits 0 once the episode is finished. Used by the crash-safety test,
// which kills it at random moments.
// Usage: download_one_title URL TITLE EPISODE REFERER
#include "WifiEnvironment.h"

#include "download/CacheModel.h"
#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The task of the episode at `url`: a home may hold other episodes already.
std::shared_ptr<CacheModel> taskOf(const QString& url) {
    for (const auto& task : MediaCacheManager::manager().downLoadArray())
        if (task->downUrl() == url)
            return task;
    return nullptr;
}

bool finished(const QString& url) {
    const auto task = taskOf(url);
    return task && task->isok();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: download_one_title URL TITLE EPISODE REFERER\n");
        return 2;
    }
    const QString url = QString::fromUtf8(argv[1]);
    const QString title = QString::fromUtf8(argv[2]);
    const QString episode = QString::fromUtf8(argv[3]);
    WifiEnvironment env;
    env.referer = QString::fromUtf8(argv[4]);
    DownloadEnvironment::setCurrent(&env);

    auto& manager = MediaCacheManager::manager();
    kit::Observations observations(&app);
    observations.observe(QStringLiteral("cachemediasuccess"), [&] {
        if (finished(url))
            app.exit(0);
    });
    // Failures are retried as a user would, so that only a crash can stop the title.
    observations.observe(QStringLiteral("cacheModelisok"), [&] {
        for (const auto& task : manager.taskListArray())
            if (task->taskStatus() == CacheModel::Failed && manager.downlodingArray().empty())
                kit::onMain(
                    [task] { MediaCacheManager::manager().continueDownloadWithModel(task); });
    });

    kit::onMain([&] {
        manager.getCacheData();
        if (finished(url)) {
            app.exit(0);
            return;
        }
        if (!taskOf(url))
            manager.addCacheTaskWithDownUrl(url, episode, title, QStringLiteral("1"));
        else
            manager.startCacheWhenAppLaunch();
    });
    return app.exec();
}
