// SIGTERM and SIGINT (a logout, a shutdown, Ctrl+C in the terminal) end the program the way closing
// its window does, so its termination steps run (the last termination time stored, pending
// settings written). The signal handler only writes a byte to a socket; the main loop reads it and
// calls the handler given here, on the main thread. A second signal ends the program at once, as
// if no handler were installed, in case the clean stop hangs.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    // One at a time in a process; the signals' earlier handlers come back when it is destroyed.
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // True once a signal has reached the main loop (also while nothing could quit yet, during the
    // launch's own waits).
    bool received() const { return m_received; }

private:
    void readSignal();

    std::function<void()> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_received = false;
};
