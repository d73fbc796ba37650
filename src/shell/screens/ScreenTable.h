// ScreenTable: one feature's rows in the start-up registration of screens. A row with a maker is
// a built screen; a row without one names a screen that still opens the registry's stand-in (a
// placeholder with its title, or the play and launch-advertising stand-ins), so the tables show
// at a glance which names are real.
#pragma once

#include "app/ScreenFactory.h"

#include <QString>

#include <memory>
#include <vector>

struct ScreenRow {
    QString name;
    ScreenFactory::Maker make; // empty: still the stand-in
};

using ScreenTable = std::vector<ScreenRow>;

// A maker for a screen class with a default constructor.
template <class Screen> ScreenFactory::Maker makerOf() {
    return [] { return std::make_shared<Screen>(); };
}

// One table per feature library, from the bottom of the layer order up.
ScreenTable appScreens();
ScreenTable promoScreens();
ScreenTable browseScreens();
ScreenTable userScreens();
ScreenTable downloadScreens();
ScreenTable playerScreens();
// The play screen has a maker of its own type; empty while the stand-in plays that part.
ScreenFactory::PlayMaker playScreenMaker();
