// The media transfers' extra certificate authority, a kept setting.
#include "kit/core/MediaTlsCaFile.h"

#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"

namespace kit {

namespace {
const KeptSetting kCaFileKey("media.tlsCaFile");
}

QString mediaTlsCaFile() {
    return Settings::standard().string(kCaFileKey);
}

} // namespace kit
