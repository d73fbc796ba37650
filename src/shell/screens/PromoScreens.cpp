// Advertising and sharing screens.
#include "shell/screens/ScreenTable.h"

ScreenTable promoScreens() {
    return {
        {QStringLiteral("AdViewController"), {}},
        {QStringLiteral("NewShareIndexViewController"), {}},
    };
}
