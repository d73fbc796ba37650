// ScreenFactory: the registry of the application's screens by their class names. The shell
// registers every feature's screens at start, each with the fields a routing payload may set on
// it; the core reaches a screen only by its registered name, and a name nobody registered
// makes nothing. Routing opens a screen named by a payload only when it is registered here.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class MediaPlayScreen;
class QRXBaseViewController;

namespace ScreenFactory {

using Maker = std::function<std::shared_ptr<QRXBaseViewController>()>;
using PlayMaker = std::function<std::shared_ptr<MediaPlayScreen>()>;

// Registers what `name` makes and the fields a route may set on it; an empty maker removes the
// name.
void registerScreen(const QString& name, Maker maker, QStringList routableFields = {});
void registerPlayScreen(PlayMaker maker);

// A new screen of the class `name`; nullptr when no screen of that name is registered.
std::shared_ptr<QRXBaseViewController> make(const QString& name);
// The fields a route may set on the screen `name`; nullopt when it is not registered.
std::optional<QStringList> routableFields(const QString& name);
// A new play screen; nullptr when none is registered.
std::shared_ptr<MediaPlayScreen> makePlayScreen();
bool hasPlayScreen();

} // namespace ScreenFactory
