// VazAvaVud's two process-long services: the local web server over the download folder and the
// player's sleep timer.
#include "app/VazAvaVud.h"

#include "app/AppNotifications.h"
#include "kit/core/AppPaths.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/KeptSetting.h"
#include "kit/core/Settings.h"
#include "kit/core/Timer.h"
#include "kit/net/LocalFileServer.h"

#include <QDir>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace {
// The port the local server asks for; when it cannot be bound the server takes a free one.
const kit::KeptSetting kLocalServerPortKey("localServerPort");
constexpr int kDefaultLocalServerPort = 80;
} // namespace

// ---- local web server ----

void VazAvaVud::openLocalSever() {
    const QString root = kit::AppPaths::caches() + QStringLiteral("/KKVMMedias");
    QDir().mkpath(root);
    if (m_localServer)
        m_localServer->stop();
    kit::LocalFileServer::Options options;
    options.port = static_cast<int>(
        kit::Settings::standard().integer(kLocalServerPortKey, kDefaultLocalServerPort));
    m_localServer = std::make_unique<kit::LocalFileServer>(root.toStdString(), options);
    if (m_localServer->start()) {
        // "127.0.0.1" on port 80, else "127.0.0.1:PORT": local URLs must carry the port.
        m_localSeverPath = m_localServer->hostText();
        // Copies finished in an earlier run name the port the server had then.
        if (m_downloadHooks.localServerMoved)
            m_downloadHooks.localServerMoved(m_localSeverPath);
    } else {
        // Nothing is reported: local playback fails and the player opens the server again.
        qCWarning(lcController) << "the local web server did not start";
        m_localSeverPath = QStringLiteral("127.0.0.1");
    }
}

void VazAvaVud::closeLocalSever() {
    if (m_localServer)
        m_localServer->stop();
}

int VazAvaVud::localSeverPort() const {
    return m_localServer && m_localServer->isRunning() ? m_localServer->port() : 0;
}

// ---- sleep timer ----
// States: none (no timer held), running, paused, ended (the cancelled timer still held until the
// next stop or start). Only a tick posts the end notice; stopping never does.

void VazAvaVud::startClosePlayTimerWithTime(std::int64_t seconds) {
    if (m_sleepTimer)
        stopClosePlayTimer();
    setHasClosePlayerTime(seconds);

    // The tick holds the controller and the timer weakly: it must not keep either alive.
    auto timerRef = std::make_shared<std::weak_ptr<kit::RepeatingTimer>>();
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    auto timer = std::make_shared<kit::RepeatingTimer>(
        1000, kit::globalQueue(kit::QueuePriority::Default),
        [this, alive, timerRef] {
            auto stillAlive = alive.lock();
            if (!stillAlive || !*stillAlive)
                return;
            std::int64_t left = hasClosePlayerTime();
            if (left <= 0) {
                if (auto t = timerRef->lock())
                    t->cancel();
                kit::NotificationCenter::defaultCenter().post(
                    AppNotification::hasClosePlayerTimeEnd);
                setTimeOption(0);
            } else {
                setHasClosePlayerTime(left - 1);
            }
        },
        /*tickAtStart=*/true);
    *timerRef = timer;
    m_sleepTimer = timer;
    timer->start();
}

void VazAvaVud::stopClosePlayTimer() {
    if (!m_sleepTimer)
        return;
    // Cancelled first: a tick that saw the cleared time would post the end notice. No tick
    // runs once cancel() has returned.
    m_sleepTimer->cancel();
    m_sleepTimer.reset();
    setHasClosePlayerTime(0);
}

void VazAvaVud::pauseClosePlayTimer() {
    if (m_sleepTimer && m_sleepTimer->state() == kit::RepeatingTimer::State::Running)
        m_sleepTimer->pause();
}

void VazAvaVud::resumeClosePlayTimer() {
    if (m_sleepTimer && m_sleepTimer->state() == kit::RepeatingTimer::State::Paused)
        m_sleepTimer->resume();
}
