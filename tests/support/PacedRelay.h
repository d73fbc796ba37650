// A TCP relay on 127.0.0.1 in front of another local port: what the client sends passes at once,
// what the server answers reaches the client one byte per pace. Put in front of a TLS server it
// makes a handshake that trickles; in front of a plain one, a head or body that trickles.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class PacedRelay {
public:
    PacedRelay(int targetPort, std::chrono::milliseconds pace);
    // Ends every connection within a short while.
    ~PacedRelay();
    PacedRelay(const PacedRelay&) = delete;
    PacedRelay& operator=(const PacedRelay&) = delete;

    int port() const { return m_port; }
    // Connections accepted so far.
    int connections() const { return m_accepted; }
    // Bytes of the server's answers passed on to clients so far.
    int bytesToClients() const { return m_passed; }

private:
    void acceptLoop();
    void relay(int client);

    int m_target;
    std::chrono::milliseconds m_pace;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_passed{0};
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace testsupport
