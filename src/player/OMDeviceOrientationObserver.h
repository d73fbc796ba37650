// OMDeviceOrientationObserver: turns the device-orientation notices
// (OrientationControl::deviceOrientationDidChange) into callbacks, with the
// orientation as its number and as a Chinese description. Creating one asks the device to
// generate the notices and starts observing them; each start asks again. The number callback
// runs before the description callback. Removing the observer, or destroying it, stops the
// observation and ends every generation request it made, so a dropped observer leaves the
// device as it found it.
//
// Threads: main thread only. A callback may destroy the observer.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class OMDeviceOrientationObserver {
public:
    using ObserverBlock = std::function<void(int orientation)>;
    using DescriptionBlock = std::function<void(const QString& description)>;

    OMDeviceOrientationObserver();
    ~OMDeviceOrientationObserver();
    OMDeviceOrientationObserver(const OMDeviceOrientationObserver&) = delete;
    OMDeviceOrientationObserver& operator=(const OMDeviceOrientationObserver&) = delete;

    void startOrientationObserverChangeWithBlock(ObserverBlock block);
    void startOrientationObserverChangeWithDescriptionBlock(DescriptionBlock block);
    // Stops observing, ends the generation requests and clears both callbacks.
    void removeOrientationObserver();
    // Reads the device's orientation and calls the callbacks that are set.
    void changeOrientation();

    // The description of a device orientation (0 to 6); empty for any other number.
    static QString descriptionOf(int orientation);

private:
    void beginGenerating();

    ObserverBlock m_observerBlock;
    DescriptionBlock m_descriptionBlock;
    int m_generationRequests = 0;
    bool m_observing = false;
    // Cleared on destruction, so a callback that destroys the observer ends the delivery.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
