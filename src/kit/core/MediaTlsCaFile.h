// The certificate authority file that media transfers trust besides the system's (the movie
// player's and the casting relay's fetches): the setting "media.tlsCaFile", read at each use.
#pragma once

#include <QString>

namespace kit {

// The file's path; empty when unset.
QString mediaTlsCaFile();

} // namespace kit
