// The system volume and its local implementation.
#include "kit/services/SystemVolume.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"
#include "kit/services/ServiceSlot.h"

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// The stand-in for the device's own volume, which clearing the application's settings keeps.
const KeptSetting kSettingKey("media.volume");
} // namespace

using VolumeSlot = ServiceSlot<SystemVolume, LocalSystemVolume>;

// Keeps one level under a mutex and tells observers when it changes. Key presses go through the
// virtual setVolume(), so a subclass's override handles them too. The mutex is released before
// observers run, so they can call back into this object. The local implementation starts from the
// stored setting and writes the level back after each set.
SystemVolume& SystemVolume::shared() {
    return VolumeSlot::shared();
}
void SystemVolume::install(std::shared_ptr<SystemVolume> service) {
    VolumeSlot::install(std::move(service));
}

SystemVolume::SystemVolume(double initial) : m_volume(std::clamp(initial, 0.0, 1.0)) {}
SystemVolume::~SystemVolume() = default;

double SystemVolume::volume() const {
    std::lock_guard lock(m_mutex);
    return m_volume;
}

void SystemVolume::setVolume(double volume) {
    // std::clamp would pass NaN through, and since NaN equals nothing, it would be stored and
    // delivered as a change.
    if (std::isnan(volume))
        return;
    volume = std::clamp(volume, 0.0, 1.0);
    {
        std::lock_guard lock(m_mutex);
        // Compared after clamping: at level 1, a step up asks for 1.0625, becomes 1 again and
        // notifies nobody.
        if (volume == m_volume)
            return;
        m_volume = volume;
    }
    // A queued delivery carries the level it was made for, not the level at the time it runs.
    if (isMainThread())
        deliver(volume);
    else
        onMain([this, volume] { deliver(volume); });
}

bool SystemVolume::handleKey(int key, int modifiers) {
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (key == Qt::Key_VolumeUp || (ctrl && (key == Qt::Key_Plus || key == Qt::Key_Equal))) {
        stepUp();
        return true;
    }
    if (key == Qt::Key_VolumeDown || (ctrl && key == Qt::Key_Minus)) {
        stepDown();
        return true;
    }
    return false;
}

void SystemVolume::addObserver(const void* owner, Observer observer) {
    std::lock_guard lock(m_mutex);
    m_observers.push_back(std::make_shared<Registration>(Registration{owner, std::move(observer)}));
}

void SystemVolume::removeObserver(const void* owner) {
    std::lock_guard lock(m_mutex);
    // deliver() may be walking its own copy of the list, so erasing alone would not stop a call
    // still to come; the shared flag does.
    for (auto& r : m_observers)
        if (r->owner == owner)
            r->removed = true;
    std::erase_if(m_observers, [owner](const auto& r) { return r->owner == owner; });
}

int SystemVolume::observerCount() const {
    std::lock_guard lock(m_mutex);
    return int(m_observers.size());
}

void SystemVolume::deliver(double volume) {
    std::vector<std::shared_ptr<Registration>> list;
    {
        std::lock_guard lock(m_mutex);
        list = m_observers;
    }
    // An observer may remove itself or another one while the level is handed out.
    for (const auto& r : list)
        if (!r->removed)
            r->observer(volume);
}

LocalSystemVolume::LocalSystemVolume()
    : SystemVolume(Settings::standard().contains(kSettingKey)
                       ? Settings::standard().value(kSettingKey).toDouble()
                       : 1.0) {}

void LocalSystemVolume::setVolume(double volume) {
    SystemVolume::setVolume(volume);
    // Reads the level back instead of saving the argument, so 1.5 is stored as 1 and NaN leaves
    // the old level.
    Settings::standard().setValue(kSettingKey, this->volume());
}

} // namespace kit
