// Plain sockets, a thread per connection, every wait short so that the destructor is prompt.
#include "support/PacedRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {
// Bounds how long a loop sleeps before it looks at m_stop again, and so how long the destructor
// waits.
constexpr int kPollMs = 20;
// What the relay holds back from the server at most; past it, it stops reading the server.
constexpr std::size_t kHeld = 256 * 1024;
} // namespace

PacedRelay::PacedRelay(int targetPort, std::chrono::milliseconds pace)
    : m_target(targetPort), m_pace(pace) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 lets the kernel pick a free one, which getsockname reads back. On a failure port()
    // stays 0 and no acceptor starts.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

PacedRelay::~PacedRelay() {
    m_stop = true;
    // The acceptor goes first: once it has ended nothing adds to m_threads, so the loop needs no
    // lock.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto& t : m_threads)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

void PacedRelay::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_accepted;
        std::lock_guard lock(m_mutex);
        m_threads.emplace_back([this, fd] { relay(fd); });
    }
}

// Owns `client` and closes it on each way out. If the target cannot be reached, the client sees
// its connection accepted, then closed.
void PacedRelay::relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(m_target));
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(client);
        if (server >= 0)
            ::close(server);
        return;
    }
    // Without this, Nagle's algorithm could gather the single bytes into larger packets.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string held;
    bool serverOpen = true;
    auto nextByte = std::chrono::steady_clock::now();
    char buf[16 * 1024];
    while (!m_stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        // At the limit, or once the server has closed, only the client is polled. Unread answers
        // then back up in TCP and slow the server.
        const nfds_t count = serverOpen && held.size() < kHeld ? 2 : 1;
        ::poll(p, count, kPollMs);
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            // A failed send does not end the relay: bytes already held still trickle to the
            // client.
            if (serverOpen && ::send(server, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                serverOpen = false;
        }
        if (count == 2 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0)
                serverOpen = false;
            else
                held.append(buf, static_cast<size_t>(n));
        }
        const auto now = std::chrono::steady_clock::now();
        // At most one byte a turn, and the next is due a full pace after this one, so delays are
        // not made up: 100 ms means at most ten bytes a second.
        if (!held.empty() && now >= nextByte) {
            if (::send(client, held.data(), 1, MSG_NOSIGNAL) != 1)
                break;
            held.erase(0, 1);
            ++m_passed;
            nextByte = now + m_pace;
        }
        if (!serverOpen && held.empty())
            break;
    }
    ::close(server);
    ::close(client);
}

} // namespace testsupport
