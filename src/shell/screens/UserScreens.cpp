// User-centre and account screens.
#include "shell/screens/ScreenTable.h"

ScreenTable userScreens() {
    return {
        {QStringLiteral("UserCenterViewController"), {}},
        {QStringLiteral("PrivacyViewController"), {}},
        {QStringLiteral("BindChangeTelDViewController"), {}},
        {QStringLiteral("PlayFeedBackViewController"), {}},
    };
}
