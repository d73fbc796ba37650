// The model and store hooks of the launch.
#include "app/ModelStoreHooks.h"

#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "model/ScreenWidth.h"
#include "store/LocalDBManager.h"
#include "store/QRXDao.h"

void installModelStoreHooks() {
    model::setMainScreenWidthProvider([] { return kit::ui::Screen::mainBounds().width(); });
    auto& manager = store::LocalDBManager::manager();
    // The download manager's delete-everything: every task of the download list cancelled, and
    // the positions of local copies forgotten. Its lists live on the main thread.
    manager.setCacheDeleter([] {
        kit::onMain([] {
            auto& downloads = MediaCacheManager::manager();
            const auto tasks = downloads.downLoadArray(); // a copy: cancelling edits the list
            for (const auto& task : tasks)
                downloads.downloadCancelWithModel(task);
            store::QRXDao::dao().dropCacheMediaPlayTable();
            store::QRXDao::dao().createCacheMediaPlayTable();
        });
    });
    manager.setProgressDismisser([] { kit::ui::ProgressHud::dismiss(); });
}

bool modelStoreHooksInstalled() {
    const auto& manager = store::LocalDBManager::manager();
    return model::hasMainScreenWidthProvider() && manager.hasCacheDeleter() &&
           manager.hasProgressDismisser();
}
