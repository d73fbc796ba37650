// The registry of screens by class name.
#include "app/ScreenFactory.h"

#include <QHash>

namespace ScreenFactory {
namespace {

// Keeps makers in a map by screen name, plus one separate slot for the play screen, and runs them
// on request. Registration has to come before the lookups that rely on it; registering a name
// again replaces both its maker and its fields.
struct Registered {
    Maker make;
    QStringList fields;
};

QHash<QString, Registered>& registered() {
    static QHash<QString, Registered> screens;
    return screens;
}

PlayMaker& playMaker() {
    static PlayMaker maker;
    return maker;
}

} // namespace

void registerScreen(const QString& name, Maker maker, QStringList routableFields) {
    if (maker)
        registered().insert(name, {std::move(maker), std::move(routableFields)});
    else
        registered().remove(name);
}

void registerPlayScreen(PlayMaker maker) {
    playMaker() = std::move(maker);
}

std::shared_ptr<QRXBaseViewController> make(const QString& name) {
    if (auto it = registered().find(name); it != registered().end())
        return it->make();
    return nullptr;
}

// An engaged but empty list means registered with no settable fields, unlike nullopt.
std::optional<QStringList> routableFields(const QString& name) {
    if (auto it = registered().find(name); it != registered().end())
        return it->fields;
    return std::nullopt;
}

std::shared_ptr<MediaPlayScreen> makePlayScreen() {
    // Calling an empty std::function would throw, hence the test.
    return playMaker() ? playMaker()() : nullptr;
}

bool hasPlayScreen() {
    return static_cast<bool>(playMaker());
}

} // namespace ScreenFactory
