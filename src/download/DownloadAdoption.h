// The download folders a start lists again when its database cannot say which downloads exist
// (the old file was damaged and set aside, or was not there): nothing the user downloaded is
// deleted on that inference, and each folder that tells what it holds is listed again from its
// own records.
#pragma once

#include "store/CacheMediaRow.h"

#include <QString>

#include <set>
#include <vector>

namespace DownloadAdoption {

// The rows of the folders of the download folder whose names are not in `kept`: a folder whose
// local playlist and every file it names are there is a finished download, served by the local
// web server at `host`; another one is a paused task, its progress the share of its playlist's
// segments stored, that the user can resume. A folder whose task record cannot be read is left
// as it is and logged. Nothing is removed or written.
std::vector<store::CacheMediaRow> rowsOfUnlisted(const std::set<QString>& kept,
                                                 const QString& host);

} // namespace DownloadAdoption
