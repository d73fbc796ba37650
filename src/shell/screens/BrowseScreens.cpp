// Catalogue screens: home, topics, filters, search.
#include "shell/screens/ScreenTable.h"

#include "browse/HomeViewController.h"
#include "browse/MediaListHorViewController.h"

ScreenTable browseScreens() {
    return {
        {QStringLiteral("HomeViewController"), makerOf<HomeViewController>()},
        {QStringLiteral("SpecialViewController"), {}},
        {QStringLiteral("SpecialDetailViewController"), {}},
        {QStringLiteral("MediaListHorViewController"), makerOf<MediaListHorViewController>()},
        {QStringLiteral("SearchViewController"), {}},
        {QStringLiteral("SiftViewController"), {}},
    };
}
