// The shared set-up of the fuzz targets.
#include "FuzzSupport.h"

#include <QTemporaryDir>

namespace fuzz {

void useTemporaryHome() {
    static QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
}

} // namespace fuzz
