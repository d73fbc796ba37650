// Opens the database on first use, so the downloads work also before the controller's start-up.
#include "download/DownloadStore.h"

#include <mutex>

namespace DownloadStore {

store::QRXDao& dao() {
    static std::once_flag once;
    std::call_once(once, [] {
        store::QRXDao::dao().dbInit(); // which makes the tables
    });
    return store::QRXDao::dao();
}

} // namespace DownloadStore
