// The download manager operations the application controller calls, as hooks the download
// manager sets at start so that the controller does not depend on it. An unset hook does nothing.
#pragma once

#include <QString>

#include <functional>

struct DownloadQueueHooks {
    std::function<void()> getCacheData;                    // reload the queue from the database
    std::function<void()> getLimitCacheMediaTime;          // fetch the daily download pause window
    std::function<void()> stopCacheWithCelluarNet;         // pause downloads on mobile data
    std::function<void()> startCacheWithAllowCelluarCache; // resume them when allowed
    std::function<void(const QString& host)> localServerMoved; // the local server's host now
};
