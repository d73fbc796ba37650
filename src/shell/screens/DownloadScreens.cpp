// Download list and downloads home screens.
#include "shell/screens/ScreenTable.h"

ScreenTable downloadScreens() {
    return {};
}
