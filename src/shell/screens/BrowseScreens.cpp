// Catalogue screens: home, topics, filters, search.
#include "shell/screens/ScreenTable.h"

ScreenTable browseScreens() {
    return {
        {QStringLiteral("HomeViewController"), {}},
        {QStringLiteral("SpecialViewController"), {}},
        {QStringLiteral("SpecialDetailViewController"), {}},
    };
}
