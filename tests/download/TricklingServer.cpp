// Plain sockets, one thread per connection; every wait is short so that the destructor ends
// every thread promptly.
#include "TricklingServer.h"

#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The gap between two filler bytes, so a trickled answer delivers about 20 bytes a second.
constexpr auto kPace = std::chrono::milliseconds(50);
constexpr int kPollMs = 50;
} // namespace

// The length is the body's size in bytes, so "hello" gives "Content-Length: 5" and the client can
// tell where the answer ends on a connection that stays open. The empty filler is what makes
// serve() go on to the next request.
TricklingServer::Route TricklingServer::whole(const std::string& body) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
            {}};
}

TricklingServer::TricklingServer(std::map<std::string, Route> routes)
    : m_routes(std::move(routes)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one and getsockname() reads it back. Servers
    // running side by side therefore never compete for a fixed port.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // On failure the object stays usable but idle: m_port is 0 and no thread runs. The destructor
    // allows for this by testing joinable() and the descriptor.
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TricklingServer::~TricklingServer() {
    m_stop = true;
    // The acceptor must end first. It is the only thread that appends to m_connections, so after
    // this join the vector can be walked without a lock.
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto& t : m_connections)
        t.join();
    if (m_listen >= 0)
        ::close(m_listen);
}

std::string TricklingServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

int TricklingServer::countOf(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}

void TricklingServer::acceptLoop() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void TricklingServer::serve(int fd) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // hung up into a false result here, where SIGPIPE would end the test process.
    const auto sendAll = [fd](const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    };
    std::string pending;
    while (!m_stop) {
        const auto end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            // Tested before each read of up to 2048 bytes, so an unfinished header can reach 10240
            // bytes before the connection is dropped.
            if (pending.size() > 8192)
                break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0)
                continue;
            char buf[2048];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            pending.append(buf, static_cast<size_t>(n));
            continue;
        }
        // "GET /path?query HTTP/1.1"
        const std::string line = pending.substr(0, pending.find("\r\n"));
        // Bytes after the blank line stay in the buffer, so a pipelined request is answered on the
        // next pass without another read.
        pending.erase(0, end + 4);
        // For "GET /a?t=1 HTTP/1.1", from is 4 and the next space is at 10, giving "/a?t=1" and
        // then "/a". Without a '?', find() returns npos and the path is kept whole.
        const auto from = line.find(' ') + 1;
        std::string path = line.substr(from, line.find(' ', from) - from);
        path = path.substr(0, path.find('?'));
        {
            std::lock_guard lock(m_mutex);
            // Counted before the answer goes out, and for unknown paths too, so a client that has
            // its answer is already in the count.
            ++m_counts[path];
        }
        const auto route = m_routes.find(path);
        const Route answer = route == m_routes.end()
                                 ? Route{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", {}}
                                 : route->second;
        if (!sendAll(answer.opening.data(), answer.opening.size()))
            break;
        if (answer.filler.empty())
            continue;
        if (answer.flood) {
            std::string block;
            while (block.size() < 16 * 1024)
                block += answer.filler;
            // Waits are short, so that a client that stops reading never holds the destructor.
            while (!m_stop) {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, kPollMs) <= 0)
                    continue;
                if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                    errno != EAGAIN && errno != EWOULDBLOCK)
                    break;
            }
            break;
        }
        // The modulo wraps the filler: "ab" goes out as a, b, a, b. A trickled answer has no end
        // of its own, so only a failed send or m_stop leaves the loop, and the connection is then
        // closed.
        for (size_t i = 0; !m_stop; ++i) {
            if (!sendAll(&answer.filler[i % answer.filler.size()], 1))
                break;
            std::this_thread::sleep_for(kPace);
        }
        break;
    }
    ::close(fd);
}
