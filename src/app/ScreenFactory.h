// ScreenFactory: makes the application's screens by their class names. Each subsystem registers
// its real screens at start; a name that nobody registered yet gets a placeholder with the
// screen's title (or the play screen stand-in). Routing never reaches
// this with a name from a payload unless the routing table lists it.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class MediaPlayScreen;
class QRXBaseViewController;

namespace ScreenFactory {

using Maker = std::function<std::shared_ptr<QRXBaseViewController>()>;
using PlayMaker = std::function<std::shared_ptr<MediaPlayScreen>()>;

// Replaces what `name` makes (an empty maker restores the default).
void registerScreen(const QString& name, Maker maker);
void registerPlayScreen(PlayMaker maker);

// A new screen of the class `name`; nullptr when the application has no such screen.
std::shared_ptr<QRXBaseViewController> make(const QString& name);
std::shared_ptr<MediaPlayScreen> makePlayScreen();

} // namespace ScreenFactory
