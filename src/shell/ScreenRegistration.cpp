// The start-up walk over the feature tables.
#include "shell/ScreenRegistration.h"

#include "shell/screens/ScreenTable.h"

namespace ScreenRegistration {
namespace {

std::vector<ScreenTable> allTables() {
    return {appScreens(),  promoScreens(),    browseScreens(),
            userScreens(), downloadScreens(), playerScreens()};
}

} // namespace

void registerAll() {
    for (const ScreenTable& table : allTables())
        for (const ScreenRow& row : table)
            if (row.make)
                ScreenFactory::registerScreen(row.name, row.make);
    if (auto play = playScreenMaker())
        ScreenFactory::registerPlayScreen(std::move(play));
}

QStringList standIns() {
    QStringList names;
    for (const ScreenTable& table : allTables())
        for (const ScreenRow& row : table)
            if (!row.make)
                names << row.name;
    return names;
}

} // namespace ScreenRegistration
