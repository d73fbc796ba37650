// StandInScreens: test screens for the names the core and the features open by name, for tests
// that run without the shell's registrations. Each stand-in is a placeholder that shows its
// title and keeps the values a route set on it (only the fields listed for it here); the play
// screen's stand-in records its entry values.
#pragma once

#include <QString>

namespace StandInScreens {

// Registers a stand-in for every listed name nobody registered, and the play screen's stand-in
// when no play screen is registered. Real registrations stay.
void install();
// Replaces what `name` makes with its stand-in (a listed name only).
void use(const QString& name);

} // namespace StandInScreens
