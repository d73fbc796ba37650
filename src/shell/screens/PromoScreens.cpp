// Advertising and sharing screens.
#include "shell/screens/ScreenTable.h"

#include "promo/AdViewController.h"
#include "promo/NewShareIndexViewController.h"

// Returns two rows with no routable fields: a payload names the screen and can set nothing on it.
ScreenTable promoScreens() {
    return {
        {QStringLiteral("AdViewController"), makerOf<AdViewController>()},
        {QStringLiteral("NewShareIndexViewController"), makerOf<NewShareIndexViewController>()},
    };
}
