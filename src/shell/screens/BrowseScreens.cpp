// Catalogue screens: home, topics, filters, search.
#include "shell/screens/ScreenTable.h"

#include "browse/HomeViewController.h"
#include "browse/MediaListHorViewController.h"
#include "browse/SearchViewController.h"
#include "browse/SiftViewController.h"
#include "browse/SpecialDetailViewController.h"
#include "browse/SpecialViewController.h"

ScreenTable browseScreens() {
    return {
        {QStringLiteral("HomeViewController"), makerOf<HomeViewController>()},
        {QStringLiteral("SpecialViewController"), makerOf<SpecialViewController>()},
        {QStringLiteral("SpecialDetailViewController"), makerOf<SpecialDetailViewController>()},
        {QStringLiteral("MediaListHorViewController"), makerOf<MediaListHorViewController>()},
        {QStringLiteral("SearchViewController"), makerOf<SearchViewController>()},
        {QStringLiteral("SiftViewController"), makerOf<SiftViewController>()},
    };
}
