// A name server for tests inside tests/support/silent-resolver-netns.sh, whose resolver file
// points at 127.0.0.53: it reads every query and answers none, so a lookup never ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

// The name server: reads every query and answers none.
class SilentResolver {
public:
    SilentResolver() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        ::inet_pton(AF_INET, "127.0.0.53", &a.sin_addr);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::perror("bind 127.0.0.53:53");
            std::exit(2);
        }
        std::thread([this] {
            char buf[1500];
            while (::recv(m_fd, buf, sizeof buf, 0) >= 0) {
                std::lock_guard lock(m_mutex);
                ++m_queries;
                m_arrived.notify_all();
            }
        }).detach();
    }
    int queries() {
        std::lock_guard lock(m_mutex);
        return m_queries;
    }
    // Waits until more than `seen` queries have arrived.
    void waitPast(int seen) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait(lock, [&] { return m_queries > seen; });
    }

private:
    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_queries = 0;
};

} // namespace testsupport
