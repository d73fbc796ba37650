// A cpp-httplib server on 127.0.0.1 (ephemeral port) with its own thread, for the playlist tests.
#pragma once

#include <httplib.h>

#include <QString>

#include <chrono>
#include <thread>

class LoopbackServer {
public:
    LoopbackServer() { server.set_keep_alive_max_count(1); }
    ~LoopbackServer() {
        server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    // Starts listening; returns "http://127.0.0.1:PORT".
    QString start() {
        const int port = server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { server.listen_after_bind(); });
        // A stop before the loop runs would be lost.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    httplib::Server server;

private:
    std::thread m_thread;
};
