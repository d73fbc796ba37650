// Catalogue screens: home, topics, filters, search.
#include "shell/screens/ScreenTable.h"

#include "browse/HomeSectionsStandIn.h"
#include "browse/MediaListHorViewController.h"

ScreenTable browseScreens() {
    return {
        // Until the home tab is built: the navigation bar and the sections of two columns.
        {QStringLiteral("HomeViewController"), makerOf<HomeSectionsStandIn>()},
        {QStringLiteral("SpecialViewController"), {}},
        {QStringLiteral("SpecialDetailViewController"), {}},
        {QStringLiteral("MediaListHorViewController"), makerOf<MediaListHorViewController>()},
        {QStringLiteral("SearchViewController"), {}},
    };
}
