// Between the tests that download from a play screen: every task, its rows and its folder
// forgotten, so that the next test starts with nothing downloaded.
#pragma once

#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/MediaCacheManager.h"

#include <QDir>

#include <vector>

namespace playertest {

// Cancels what is still running and forgets every task, its rows and its folder.
inline void forgetDownloads() {
    MediaCacheManager& manager = MediaCacheManager::manager();
    manager.reset();
    manager.getCacheData();
    for (const auto& task : std::vector(manager.downLoadArray())) {
        if (!task->isok())
            manager.downloadCancelWithModel(task);
        else
            DownloadStore::dao().deleteCacheMediaRows(
                DownloadStore::dao().cacheMediaRowIdsWithTitle(task->vod_title()));
    }
    // A folder no row names would be listed again from its record.
    QDir(DownloadPaths::root()).removeRecursively();
    manager.reset();
}

} // namespace playertest
