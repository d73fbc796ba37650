// The application's folders, all under one root: $VELMORA_HOME when set, else
// ~/.local/share/velmora. Each folder is created on first use.
#pragma once

#include <QString>

namespace kit::AppPaths {

QString root();
QString documents();   // <root>/Documents
QString library();     // <root>/Library
QString caches();      // <root>/Library/Caches
QString preferences(); // <root>/Library/Preferences
QString temporary();   // <root>/tmp

// Tests that change VELMORA_HOME call this so the next call reads it again.
void reset();

} // namespace kit::AppPaths
