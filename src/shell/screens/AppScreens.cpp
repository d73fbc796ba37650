// Screens of the application core that the registry makes by name.
#include "shell/screens/ScreenTable.h"

#include "app/APPHViewController.h"
#include "app/EventViewController.h"

ScreenTable appScreens() {
    return {
        {QStringLiteral("EventViewController"), makerOf<EventViewController>(),
         {QStringLiteral("loadUrl")}},
        {QStringLiteral("APPHViewController"), makerOf<APPHViewController>(),
         {QStringLiteral("loadUrl")}},
    };
}
