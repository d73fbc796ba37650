// The download rows of the local database, reached through the shared database object with its
// tables made sure of once per process.
#pragma once

#include "store/QRXDao.h"

namespace DownloadStore {

// The shared QRXDao, opened, with "cachemedias" and "cacheplaymedias" present.
store::QRXDao& dao();

} // namespace DownloadStore
