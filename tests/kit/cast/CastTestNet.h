// What the casting tests share: the test network's link (made by tests/support/cast-netns.sh),
// a real renderer (gmediarender) started on it, delegates that record every report, and a wait
// in real time for events from outside the process.
#pragma once

#include "kit/cast/CastSender.h"

#include <QProcess>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace cast_test {

// The link's interface and address; empty outside the namespace.
QString netInterface();
QString netAddress();
// Why the renderer tests cannot run here; empty when they can.
QString unavailableReason();

// For the benchmarks: casting searches the test link only, in `home` (VELMORA_HOME). False, the
// reason printed, outside the test network.
bool benchOnTestLink(const QString& home);

// Runs the event loop (GUPnP's glib loop included) until `done` or `ms` of real time.
bool spinUntil(const std::function<bool()>& done, int ms);

class Renderer {
public:
    // Starts gmediarender named `name` with a fresh UUID on the test link; playing into fake
    // sinks in real time. Throws nothing: started() tells.
    // A second renderer at once needs a port of its own. `uuid` names the device (the same one
    // switched off and on again); a fresh one when empty.
    explicit Renderer(const QString& name, int port = 49494, QString uuid = {});
    ~Renderer(); // ends it by its pid
    bool started() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }
    void signal(int sig);
    QString log() const { return m_log; }
    QString uuid() const { return m_uuid; }

private:
    QProcess m_process;
    QString m_log;
    QString m_uuid;
    bool m_ready = false;
};

struct Recorder : kit::CastBrowserDelegate, kit::CastConnectionDelegate, kit::CastPlayerDelegate {
    std::vector<kit::CastReceiverPtr> found;
    int foundReports = 0;
    QStringList browserErrors;
    int connected = 0;
    int disconnected = 0;
    QStringList connectionErrors;
    std::vector<unsigned> statuses;
    std::vector<kit::CastProgress> progress;
    QStringList playerErrors;

    void castBrowserFound(const std::vector<kit::CastReceiverPtr>& r) override {
        found = r;
        ++foundReports;
    }
    void castBrowserError(const kit::CastError& e) override { browserErrors << e.text; }
    void castConnected(const kit::CastReceiverPtr&) override { ++connected; }
    void castDisconnected(const kit::CastReceiverPtr&) override { ++disconnected; }
    void castConnectionError(const kit::CastError& e) override { connectionErrors << e.text; }
    void castPlayerStatus(unsigned s) override { statuses.push_back(s); }
    void castPlayerProgress(const kit::CastProgress& p) override { progress.push_back(p); }
    void castPlayerError(const kit::CastError& e) override { playerErrors << e.text; }

    kit::CastReceiverPtr named(const QString& name) const;
    unsigned lastStatus() const { return statuses.empty() ? 0u : statuses.back(); }
};

} // namespace cast_test
