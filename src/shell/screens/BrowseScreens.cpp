// Catalogue screens: home, topics, filters, search.
#include "shell/screens/ScreenTable.h"

#include "browse/HomeViewController.h"
#include "browse/MediaListHorViewController.h"
#include "browse/SearchViewController.h"
#include "browse/SiftViewController.h"
#include "browse/SpecialDetailViewController.h"
#include "browse/SpecialViewController.h"

// Builds a new vector of rows on each call, pairing a screen's name with a maker that
// default-constructs its class and, for some rows, the fields a payload may set.
ScreenTable browseScreens() {
    // A row that ends after its maker, such as HomeViewController, keeps the empty default of
    // routable, so a payload can set none of its fields.
    return {
        {QStringLiteral("HomeViewController"), makerOf<HomeViewController>()},
        {QStringLiteral("SpecialViewController"), makerOf<SpecialViewController>()},
        {QStringLiteral("SpecialDetailViewController"), makerOf<SpecialDetailViewController>(),
         {QStringLiteral("dataDic"), QStringLiteral("qztitle")}},
        {QStringLiteral("MediaListHorViewController"), makerOf<MediaListHorViewController>(),
         {QStringLiteral("parent_id"), QStringLiteral("vctitle")}},
        {QStringLiteral("SearchViewController"), makerOf<SearchViewController>(),
         {QStringLiteral("searchWords")}},
        {QStringLiteral("SiftViewController"), makerOf<SiftViewController>(),
         {QStringLiteral("pid"), QStringLiteral("areaTitle"), QStringLiteral("areaValue")}},
    };
}
