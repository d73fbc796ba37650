// ScreenRegistration: makes every feature's screens known to the screen registry at start. The
// core reaches each screen, the tab roots included, only by its registered name.
#pragma once

#include <QStringList>

namespace ScreenRegistration {

// Registers every built screen of every feature table; called once at start.
void registerAll();
// The names the tables list that still open a stand-in.
QStringList standIns();

} // namespace ScreenRegistration
