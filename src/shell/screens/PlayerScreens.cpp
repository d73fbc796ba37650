// The play screen and the screens the player opens.
#include "shell/screens/ScreenTable.h"

ScreenTable playerScreens() {
    return {
        {QStringLiteral("MediaPlaySubViewController"), {}},
    };
}

ScreenFactory::PlayMaker playScreenMaker() {
    return {};
}
