// The start-up walk over the feature tables.
#include "shell/ScreenRegistration.h"

#include "shell/screens/ScreenTable.h"

namespace ScreenRegistration {
namespace {

// registerAll walks just this list, so a new feature table has to be added here for its screens to
// be registered.
std::vector<ScreenTable> allTables() {
    return {appScreens(),  promoScreens(),    browseScreens(),
            userScreens(), downloadScreens(), playerScreens()};
}

} // namespace

void registerAll() {
    for (const ScreenTable& table : allTables())
        for (const ScreenRow& row : table)
            ScreenFactory::registerScreen(row.name, row.make, row.routable);
    // The play screen is registered through its maker alone, without a row's name or routable
    // fields.
    ScreenFactory::registerPlayScreen(playScreenMaker());
}

} // namespace ScreenRegistration
