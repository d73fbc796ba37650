// The device's output volume (0 to 1), the level every movie player plays at. Observers get each
// new level with its value, on the main thread, so no change can be seen without its level. The
// volume keys step it by 1/16, as the phone's buttons do.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kit {

class SystemVolume {
public:
    using Observer = std::function<void(double volume)>;
    static constexpr double kKeyStep = 1.0 / 16;

    virtual ~SystemVolume();

    static SystemVolume& shared();
    static void install(std::shared_ptr<SystemVolume> service);

    double volume() const;
    // Clamps to 0..1; a changed level goes to every observer (on the main thread: at once when
    // called there, else queued to it). NaN is ignored.
    virtual void setVolume(double volume);
    // One press of a volume key: up or down by kKeyStep.
    void stepUp() { setVolume(volume() + kKeyStep); }
    void stepDown() { setVolume(volume() - kKeyStep); }
    // The volume keys (Qt::Key_VolumeUp / Key_VolumeDown) and, for keyboards without them,
    // Ctrl+"+" (or Ctrl+"=") and Ctrl+"-"; true when `key` was one of them and was handled.
    bool handleKey(int key, int modifiers);

    // Main thread. `owner` identifies the registration for removeObserver().
    void addObserver(const void* owner, Observer observer);
    void removeObserver(const void* owner);
    int observerCount() const;

protected:
    explicit SystemVolume(double initial);
    void deliver(double volume);

private:
    struct Registration {
        const void* owner;
        Observer observer;
        bool removed = false;
    };
    mutable std::mutex m_mutex;
    double m_volume;
    std::vector<std::shared_ptr<Registration>> m_observers;
};

// The level of this process's players, kept in the settings ("media.volume", 1 when unset).
class LocalSystemVolume : public SystemVolume {
public:
    LocalSystemVolume();
    void setVolume(double volume) override;
};

} // namespace kit
