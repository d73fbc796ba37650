// User-centre and account screens.
#include "shell/screens/ScreenTable.h"

#include "user/BindChangeTelDViewController.h"

ScreenTable userScreens() {
    return {
        {QStringLiteral("UserCenterViewController"), {}},
        {QStringLiteral("PrivacyViewController"), {}},
        {QStringLiteral("BindChangeTelDViewController"), makerOf<BindChangeTelDViewController>()},
        {QStringLiteral("PlayFeedBackViewController"), {}},
    };
}
