// The shared network-reachability monitor: unknown, none, cellular or Wi-Fi, with one
// replaceable status callback (setting a new one drops the old, as the platform's does).
// It reads the machine's state through QNetworkInformation when a backend loads, else from the
// network interfaces; a desktop has no cellular link, so "reachable" reports Wi-Fi.
#pragma once

#include <functional>
#include <memory>

namespace kit {

class Reachability {
public:
    enum class Status { Unknown = -1, None = 0, Cellular = 1, WiFi = 2 };
    using Callback = std::function<void(Status)>;

    static Reachability& shared();

    // Starts watching; the current state is reported once soon after (on the main queue).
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

private:
    Reachability() = default;
    void poll();

    Status m_status = Status::Unknown;
    Callback m_callback;
    bool m_monitoring = false;
    struct Watcher;
    std::shared_ptr<Watcher> m_watcher;
};

} // namespace kit
