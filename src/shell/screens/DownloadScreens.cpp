// Download list and downloads home screens.
#include "shell/screens/ScreenTable.h"

#include "download/screens/MediaCacheViewController.h"
#include "download/screens/MyCacheMediaHomeViewController.h"

// Returns two rows that leave routable empty, so a payload can open either screen by name but set
// no field on it.
ScreenTable downloadScreens() {
    return {
        {QStringLiteral("MyCacheMediaHomeViewController"),
         makerOf<MyCacheMediaHomeViewController>()},
        {QStringLiteral("MediaCacheViewController"), makerOf<MediaCacheViewController>()},
    };
}
