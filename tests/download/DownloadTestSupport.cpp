// Implementation of the download tests' shared pieces.
#include "DownloadTestSupport.h"

#include "kit/core/DispatchQueue.h"

#include <QJsonObject>
#include <QThread>

void FakeDownloadEnvironment::requestLimitCacheTime(
    std::function<void(const QJsonObject&)> success, std::function<void()> failed) {
    ++windowRequests;
    if (windowFails) {
        kit::onMain(std::move(failed));
        return;
    }
    QJsonObject data{{QStringLiteral("begin_time"), windowBegin},
                     {QStringLiteral("end_time"), windowEnd}};
    QJsonObject reply{{QStringLiteral("code"), 200}, {QStringLiteral("data"), data}};
    kit::onMain([success = std::move(success), reply] { success(reply); });
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void clearDownloads() {
    auto& manager = MediaCacheManager::manager();
    manager.reset();
    manager.getCacheData();
    const auto tasks = manager.downLoadArray();
    for (const auto& task : tasks)
        manager.downloadCancelWithModel(task);
    manager.reset();
    // Reports already queued for the main thread land now, not in the next test.
    QCoreApplication::processEvents();
}
