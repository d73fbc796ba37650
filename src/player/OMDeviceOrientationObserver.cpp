// OMDeviceOrientationObserver: see OMDeviceOrientationObserver.h.
#include "player/OMDeviceOrientationObserver.h"

#include "app/OrientationControl.h"
#include "kit/core/NotificationCenter.h"

#include <array>

// Listens for device orientation changes from construction on and passes each one to up to two
// callbacks, first as a number, then as a descriptive text. Every request for orientation
// notifications is counted, so that removal can end exactly as many as were begun.
OMDeviceOrientationObserver::OMDeviceOrientationObserver() {
    beginGenerating();
    m_observing = true;
    kit::NotificationCenter::defaultCenter().addObserver(
        this, OrientationControl::deviceOrientationDidChange, [this] { changeOrientation(); });
}

// The flag is cleared first: a changeOrientation still running further up the stack holds a copy
// of it and learns that the observer is gone.
OMDeviceOrientationObserver::~OMDeviceOrientationObserver() {
    *m_alive = false;
    removeOrientationObserver();
}

void OMDeviceOrientationObserver::beginGenerating() {
    OrientationControl::beginGeneratingDeviceOrientationNotifications();
    ++m_generationRequests;
}

void OMDeviceOrientationObserver::startOrientationObserverChangeWithBlock(ObserverBlock block) {
    beginGenerating();
    m_observerBlock = std::move(block);
}

void OMDeviceOrientationObserver::startOrientationObserverChangeWithDescriptionBlock(
    DescriptionBlock block) {
    beginGenerating();
    m_descriptionBlock = std::move(block);
}

// With both start methods called once, the count is 3 and the loop ends three requests. A second
// call finds the count at 0 and m_observing false, so the destructor can run it again.
void OMDeviceOrientationObserver::removeOrientationObserver() {
    for (; m_generationRequests > 0; --m_generationRequests)
        OrientationControl::endGeneratingDeviceOrientationNotifications();
    if (m_observing) {
        m_observing = false;
        kit::NotificationCenter::defaultCenter().removeObserver(this);
    }
    m_observerBlock = nullptr;
    m_descriptionBlock = nullptr;
}

void OMDeviceOrientationObserver::changeOrientation() {
    const int orientation = OrientationControl::deviceOrientation();
    // Copies: a callback may replace the callbacks or destroy the observer.
    const std::shared_ptr<bool> alive = m_alive;
    if (ObserverBlock block = m_observerBlock)
        block(orientation);
    // The first callback may have destroyed this object; reading m_descriptionBlock would then
    // touch freed memory.
    if (!*alive)
        return;
    if (DescriptionBlock describe = m_descriptionBlock)
        describe(descriptionOf(orientation));
}

QString OMDeviceOrientationObserver::descriptionOf(int orientation) {
    static const std::array<QString, 7> texts = {
        QStringLiteral("设备处于未知状态"),
        QStringLiteral("设备处于竖的状态"),
        QStringLiteral("设备处于倒竖的状态"),
        QStringLiteral("设备处于横屏状态，且home键在右侧"),
        QStringLiteral("设备处于横屏状态，且home键做左侧"),
        QStringLiteral("设备处于屏幕朝上的状态"),
        QStringLiteral("设备处于屏幕朝下的状态"),
    };
    // The orientation is the index into the table: 3 gives the fourth text, while -1 or 7 falls
    // outside and gives an empty string.
    if (orientation < 0 || orientation >= int(texts.size()))
        return QString("");
    return texts[orientation];
}
