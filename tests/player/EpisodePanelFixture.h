// The fixture of the episode panel tests: a phone window on the virtual clock, a missing image
// as a failure, titles made from episode names, download rows put straight into the database
// and read back by the download manager, and the screenshot folder.
#pragma once

#include "download/DownloadPaths.h"
#include "download/DownloadStore.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/Resources.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"
#include "model/MediaModel.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <memory>
#include <vector>

namespace episodetest {

inline model::MediaModelPtr titleWith(const QStringList& names) {
    auto model = std::make_shared<model::MediaModel>();
    model->vod_id = QStringLiteral("77");
    model->vod_name = QStringLiteral("示例剧集");
    for (const QString& name : names) {
        auto episode = std::make_shared<model::CollectionModel>();
        episode->title = name;
        episode->url = QStringLiteral("http://127.0.0.1/play/%1.m3u8").arg(name);
        episode->downUrl = QStringLiteral("http://127.0.0.1/down/%1.m3u8").arg(name);
        model->play_urls.push_back(episode);
    }
    return model;
}

// Episodes titled "1" to "count" (or with a prefix: "第1集").
inline model::MediaModelPtr numberedTitle(int count, const QString& prefix = {}) {
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << prefix + QString::number(i) + (prefix.isEmpty() ? QString() : "集");
    return titleWith(names);
}

// Puts one download row (finished or not) for `downUrl` into the database.
inline void addDownloadRow(const QString& downUrl, bool finished, const QString& name) {
    store::CacheMediaRow row;
    row.vod_title = QStringLiteral("示例剧集 ") + name;
    row.downUrl = downUrl;
    row.isok = finished;
    row.taskStatus = finished ? 5 : 0;
    row.progress = finished ? 100 : 0.4;
    row.localPlayUrl = QStringLiteral("default");
    row.vod_mediaTitle = QStringLiteral("示例剧集");
    row.vod_id = QStringLiteral("77");
    DownloadStore::dao().insertCacheModelWithModel(row);
    if (finished)
        QDir().mkpath(DownloadPaths::folderPath(row.vod_title)); // as the engine leaves it
}

// Empties the download table and the manager's lists.
inline void clearDownloadRows() {
    auto& manager = MediaCacheManager::manager();
    manager.reset();
    manager.getCacheData();
    for (const auto& task : manager.downLoadArray())
        DownloadStore::dao().deleteCacheMediaRows(
            DownloadStore::dao().cacheMediaRowIdsWithTitle(task->vod_title()));
    // A folder no row names would be listed again from its record.
    QDir(DownloadPaths::root()).removeRecursively();
    manager.reset();
    manager.getCacheData();
}

inline void reloadDownloads() {
    MediaCacheManager::manager().reset();
    MediaCacheManager::manager().getCacheData();
}

inline void drainMain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

inline QString screenshotPath(const QString& name) {
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/player";
    QDir().mkpath(folder);
    return folder + "/" + name;
}

class EpisodePanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::ui::Resources::setMissingHandler(
            [](const QString& name) { ADD_FAILURE() << "missing image " << name.toStdString(); });
        window = std::make_unique<kit::ui::Window>(QSize(375, 812));
        root = std::make_shared<kit::ui::View>();
        root->setBackgroundColor(Qt::white);
        window->setRootView(root);
        window->makeKey();
        clearDownloadRows();
    }
    void TearDown() override {
        clearDownloadRows();
        root.reset();
        window.reset();
        kit::ui::Resources::setMissingHandler({});
    }

    // Lays out the window's tree, as a frame on screen would.
    void settle() {
        drainMain();
        window->view()->layoutIfNeeded();
    }
    // Moves the virtual clock, laying out after each step so scrolling tiles as it goes.
    void advance(std::int64_t ms) {
        for (std::int64_t done = 0; done < ms; done += 16) {
            vclock.clock.advance(std::min<std::int64_t>(16, ms - done));
            settle();
        }
    }
    // Drags the finger from `from` to `to` (window points) over the virtual clock.
    void drag(QPointF from, QPointF to, int steps = 6, int stepMs = 16) {
        window->sendTouch(kit::ui::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            vclock.clock.advance(stepMs);
            window->sendTouch(kit::ui::TouchPhase::Moved, from + (to - from) * (double(i) / steps));
        }
        window->sendTouch(kit::ui::TouchPhase::Ended, to);
    }
    // The centre of a view's item in window coordinates.
    static QPointF centreOf(kit::ui::CollectionView& view, int row) {
        return view.convertPointTo(view.frameForItemAtIndexPath({0, row}).center(), nullptr);
    }

    testsupport::ScopedVirtualClock vclock;
    std::unique_ptr<kit::ui::Window> window;
    kit::ui::ViewPtr root;
};

} // namespace episodetest
