// Reachability over QNetworkInformation or the interface list; see Reachability.h.
#include "kit/net/Reachability.h"

#include "kit/core/DispatchQueue.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QObject>
#include <QTimer>

namespace kit {

// Reports whether the machine has a network, once per start and again when the state read differs
// from the last one stored. A backend signal, or a two-second timer without a backend, leads to
// poll(), which reads through currentStatus() and hands a change to simulateReport() to store and
// deliver. The watcher's lifetime bounds all of this: destroying it drops the connections and
// voids first reports still queued.
struct Reachability::Watcher {
    QObject context;
    QTimer pollTimer; // used only when no QNetworkInformation backend loaded
};

namespace {

bool informationBackend() {
    // The load is tried once per process and its result kept, so a failed one is not retried.
    static const bool loaded =
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return loaded && QNetworkInformation::instance();
}

// One interface that is up, running and not loopback is enough; with loopback alone the result is
// None.
Reachability::Status fromInterfaces() {
    for (const QNetworkInterface& nif : QNetworkInterface::allInterfaces()) {
        const auto flags = nif.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) &&
            flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack))
            return Reachability::Status::WiFi;
    }
    return Reachability::Status::None;
}

} // namespace

Reachability& Reachability::shared() {
    // Never deleted, so no destructor runs at exit while other code may still use it.
    static Reachability* monitor = new Reachability;
    return *monitor;
}

Reachability::Status Reachability::readMachineStatus() {
    if (informationBackend()) {
        const auto* info = QNetworkInformation::instance();
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Unknown:
            return fromInterfaces();
        case QNetworkInformation::Reachability::Disconnected:
            return Status::None;
        // Any other level, even one short of full internet access, counts as reachable.
        default:
            break;
        }
        return Status::WiFi;
    }
    return fromInterfaces();
}

void Reachability::setStatusChangeCallback(Callback callback) {
    m_callback = std::move(callback);
}

void Reachability::simulateReport(Status status) {
    // Stored before the call, so a callback that asks status() sees the new value.
    m_status = status;
    if (m_callback) {
        Callback copy = m_callback; // the callback may replace itself
        copy(status);
    }
}

Reachability::Status Reachability::currentStatus() const {
    const Status machine = m_reader ? m_reader() : readMachineStatus();
    // A local server turns None or Unknown into WiFi; Cellular passes through unchanged.
    if (m_loopbackServer && machine != Status::WiFi && machine != Status::Cellular)
        return Status::WiFi;
    return machine;
}

void Reachability::poll() {
    const Status now = currentStatus();
    if (now != m_status)
        simulateReport(now);
}

void Reachability::startMonitoring() {
    if (m_monitoring) {
        // A start reports the current state once, running or not: the watch that starts it
        // acts on that first report.
        std::weak_ptr<Watcher> alive = m_watcher;
        onMain([this, alive] {
            if (alive.lock())
                simulateReport(currentStatus());
        });
        return;
    }
    m_monitoring = true;
    m_watcher = std::make_shared<Watcher>();
    if (informationBackend()) {
        QObject::connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged,
                         &m_watcher->context, [this] { poll(); });
    } else {
        m_watcher->pollTimer.setInterval(2000);
        QObject::connect(&m_watcher->pollTimer, &QTimer::timeout, &m_watcher->context,
                         [this] { poll(); });
        m_watcher->pollTimer.start();
    }
    std::weak_ptr<Watcher> alive = m_watcher;
    onMain([this, alive] {
        if (alive.lock())
            simulateReport(currentStatus());
    });
}

void Reachability::stopMonitoring() {
    m_monitoring = false;
    // Queued first reports hold only a weak pointer, so they find it expired and do nothing, even
    // after a restart.
    m_watcher.reset();
}

} // namespace kit
