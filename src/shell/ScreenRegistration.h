// ScreenRegistration: makes every feature's screens known to the screen registry at start, each
// with the fields a routing payload may set on it. The core reaches each screen, the tab roots
// included, only by its registered name.
#pragma once

namespace ScreenRegistration {

// Registers every screen of every feature table; called once at start.
void registerAll();

} // namespace ScreenRegistration
