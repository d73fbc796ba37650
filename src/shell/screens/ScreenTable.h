// ScreenTable: one feature's rows in the start-up registration of screens. Each row names a
// screen, makes it, and lists the fields a routing payload may set on it. These rows are the one
// table of screens a payload may open by name: nothing else is routable.
#pragma once

#include "app/ScreenFactory.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct ScreenRow {
    QString name;
    ScreenFactory::Maker make;
    // The fields a routing payload may set on the screen (each one the screen's setRoutedValue
    // takes); a payload's other fields are refused.
    QStringList routable = {};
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
// The play screen has a maker of its own type.
ScreenFactory::PlayMaker playScreenMaker();
