// Opens the database on first use, so the downloads work also before the controller's start-up.
#include "download/DownloadStore.h"

#include <mutex>

namespace DownloadStore {

store::QRXDao& dao() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& d = store::QRXDao::dao();
        d.dbInit();
        d.createCacheMediaTable();
        d.createCacheMediaPlayTable();
    });
    return store::QRXDao::dao();
}

} // namespace DownloadStore
