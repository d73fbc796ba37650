// The shared network-reachability monitor: unknown, none, cellular or Wi-Fi, with one
// replaceable status callback (setting a new one drops the old, as the platform's does).
// It reads the machine's state through QNetworkInformation when a backend loads, else from the
// network interfaces. A desktop has no cellular link: any reachable network, a wired one
// included, reports Wi-Fi (unmetered). When the application's server is on this machine
// (setLoopbackServerInUse), the server is reachable without any interface: Wi-Fi as well.
#pragma once

#include <functional>
#include <memory>

namespace kit {

class Reachability {
public:
    enum class Status { Unknown = -1, None = 0, Cellular = 1, WiFi = 2 };
    using Callback = std::function<void(Status)>;

    static Reachability& shared();

    // Starts watching; the current state is reported once soon after (on the main queue), also
    // when the monitor was already running.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_monitoring; }
    Status status() const { return m_status; }
    void setStatusChangeCallback(Callback callback);

    // Records `status` and calls the callback as a real report would (tests, and the
    // interface watcher). Call on the main thread.
    void simulateReport(Status status);

    // What the machine says right now.
    static Status readMachineStatus();
    // What the monitor reports: the machine's state, reachable when the server is local.
    Status currentStatus() const;

    // The application talks to a server on the loopback interface.
    void setLoopbackServerInUse(bool inUse) { m_loopbackServer = inUse; }
    bool loopbackServerInUse() const { return m_loopbackServer; }
    // Replaces the machine reading (tests); an empty function restores it.
    void setMachineReaderForTesting(std::function<Status()> reader) {
        m_reader = std::move(reader);
    }

private:
    Reachability() = default;
    void poll();

    Status m_status = Status::Unknown;
    Callback m_callback;
    bool m_monitoring = false;
    bool m_loopbackServer = false;
    std::function<Status()> m_reader;
    struct Watcher;
    std::shared_ptr<Watcher> m_watcher;
};

} // namespace kit
