// Upstream servers for the casting relay's tests.
#include "RelayPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

namespace relay_test {

namespace {

// Checked before each read while no blank line has come, so a head can pass the limit by at most
// one 64 KB chunk before serve() drops the connection.
constexpr std::size_t kHeadLimit = 1024 * 1024;

// A listening socket on `address`, port chosen by the system; -1 when it cannot be made.
int listenOn(const std::string& address, int& port) {
    // A failed socket() has no exit of its own: bind() on -1 fails too and ends in the shared
    // error path.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays zero, which asks the system for a free one; getsockname() below reads back
    // which it was.
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t length = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), length) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        ::close(fd);
        return -1;
    }
    // Written on success only; after a failure the caller's port keeps its value.
    port = ntohs(a.sin_port);
    return fd;
}

// Waits up to 50 ms for `fd` to have something to read.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Also true on a hang-up or socket error, which poll() reports unasked; the recv() that
    // follows then tells. A negative fd is ignored, so a listener that could not be made only
    // times out here.
    return ::poll(&p, 1, 50) > 0;
}

} // namespace

PlainUpstream::PlainUpstream(std::function<Answer(const std::string&)> answer,
                             const std::string& address)
    : m_answer(std::move(answer)) {
    int port = 0;
    m_listener = listenOn(address, port);
    m_base = "http://" + address + ":" + std::to_string(port);
    // Started last, when the listener and the base address are set, so url() is usable once the
    // constructor returns.
    m_acceptor = std::thread([this] {
        while (!m_stop) {
            if (!readable(m_listener))
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard lock(m_mutex);
            // Threads of ended connections stay in the list too; the destructor joins them all.
            m_connections.emplace_back([this, fd] { serve(fd); });
        }
    });
}

PlainUpstream::~PlainUpstream() {
    m_stop = true;
    // The acceptor goes first: after that nothing adds to m_connections, and the loop below can
    // walk it without the mutex.
    m_acceptor.join();
    for (auto& t : m_connections)
        t.join();
    ::close(m_listener);
}

std::string PlainUpstream::url(const std::string& path) const {
    return m_base + path;
}

// Answers one connection's requests in turn. Bytes after a head stay in `buffer`, so requests sent
// back to back are answered in order; a request body is not expected and would be taken for the
// next head.
void PlainUpstream::serve(int fd) {
    std::string buffer;
    char chunk[64 * 1024];
    while (!m_stop) {
        const auto end = buffer.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (buffer.size() > kHeadLimit)
                break;
            if (!readable(fd))
                continue;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            buffer.append(chunk, std::size_t(n));
            continue;
        }
        // The blank line belongs to the head: for "GET / HTTP/1.1" the find gives 14, and 18 bytes
        // are taken out.
        const std::string head = buffer.substr(0, end + 4);
        buffer.erase(0, end + 4);
        // Runs on this connection's thread without a lock, so with several connections the
        // callback can be running more than once at a time.
        const Answer a = m_answer(head);
        // The full body size is announced even when dropAfter cuts the body short; the peer must
        // see that bytes are missing.
        std::string out = "HTTP/1.1 " + std::to_string(a.status) +
                          " X\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n";
        if (!a.contentType.empty())
            out += "Content-Type: " + a.contentType + "\r\n";
        out += a.fields + "\r\n";
        if (head.rfind("HEAD ", 0) != 0)
            out += a.body.substr(0, a.dropAfter);
        bool sent = true;
        for (std::size_t from = 0; sent && from < out.size();) {
            const ssize_t n = ::send(fd, out.data() + from, out.size() - from, MSG_NOSIGNAL);
            if (n > 0)
                from += std::size_t(n);
            else
                sent = false;
        }
        // With a body of 100 bytes and dropAfter 40, the peer is told 100, gets 40 and then the
        // close. The default, npos, is never below the size and keeps the connection alive.
        if (!sent || a.dropAfter < a.body.size())
            break;
    }
    ::close(fd);
}

HostileUpstream::HostileUpstream(std::string opening, std::function<std::string()> next, int gapMs,
                                 const std::string& address, bool readHead)
    : m_opening(std::move(opening)), m_next(std::move(next)), m_gapMs(gapMs), m_readHead(readHead),
      m_address(address) {
    m_listener = listenOn(address, m_port);
    // The thread uses m_listener and the members set above, so it starts only when they are ready.
    m_thread = std::thread([this] { serve(); });
}

HostileUpstream::~HostileUpstream() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

std::string HostileUpstream::url(const std::string& path, const std::string& scheme) const {
    return scheme + "://" + m_address + ":" + std::to_string(m_port) + path;
}

// Sends everything, however long the peer's window stays shut: serve() sets a 50 ms send timeout,
// each timeout shows as EAGAIN, and the send is tried again until m_stop is set. False means a
// stop or a real socket error.
bool HostileUpstream::sendAll(int fd, const std::string& bytes) const {
    for (std::size_t from = 0; from < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + from, bytes.size() - from, MSG_NOSIGNAL);
        if (n > 0)
            from += std::size_t(n);
        else if (m_stop || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
    }
    return true;
}

void HostileUpstream::serve() {
    while (!m_stop) {
        if (!readable(m_listener))
            continue;
        const int fd = ::accept(m_listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++m_connections;
        // Kept only to find the end of the head; its content is never looked at.
        std::string head;
        char buffer[4096];
        while (m_readHead && !m_stop && head.find("\r\n\r\n") == std::string::npos)
            if (readable(fd)) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, std::size_t(n));
            }
        // A relay that stops reading leaves its window shut: a send then waits, for long.
        timeval sendWait{0, 50 * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendWait, sizeof sendWait);
        bool open = sendAll(fd, m_opening);
        // Counts afresh for each connection, so pieces() speaks of the latest one.
        m_pieces = 0;
        while (open && !m_stop) {
            const std::string piece = m_next();
            if (piece.empty())
                break;
            open = sendAll(fd, piece);
            ++m_pieces;
            if (m_gapMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_gapMs));
            // Whatever the relay sends meanwhile (a TLS client's hello) is read and dropped;
            // its hanging up ends the connection.
            while (open && !m_readHead) {
                pollfd p{fd, POLLIN, 0};
                // A zero timeout, so that looking for input adds nothing to the gap between
                // pieces.
                if (::poll(&p, 1, 0) <= 0)
                    break;
                open = ::recv(fd, buffer, sizeof buffer, 0) > 0;
            }
        }
        // Reached with the connection open when `next` gave nothing: it is held, and its input
        // dropped, until the peer closes. Further connections wait in the listen backlog
        // meanwhile.
        while (open && !m_stop)
            if (readable(fd))
                open = ::recv(fd, buffer, sizeof buffer, 0) > 0;
        ::close(fd);
    }
}

TricklingHeads::TricklingHeads(const std::string& address, int gapMs, std::string stalledOpening)
    : m_gapMs(gapMs), m_stalledOpening(std::move(stalledOpening)) {
    int port = 0;
    m_listener = listenOn(address, port);
    m_base = "http://" + address + ":" + std::to_string(port);
    m_thread = std::thread([this] { serve(); });
}

TricklingHeads::~TricklingHeads() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

std::string TricklingHeads::url(const std::string& path) const {
    return m_base + path;
}

// One poll loop for the listener and all peers. Its 10 ms timeout bounds both how late a byte goes
// out and how late m_stop is noticed.
void TricklingHeads::serve() {
    struct Peer {
        int fd;
        std::string head;
        std::size_t sent = 0;
    };
    // The field's line end never follows, so the head stays unfinished however many bytes are
    // sent.
    const std::string opening = "HTTP/1.1 200 OK\r\nX-Pad: ";
    std::vector<Peer> peers;
    auto last = std::chrono::steady_clock::now();
    while (!m_stop) {
        // Entry 0 is the listener and entry i + 1 is peers[i]. A peer accepted after the poll has
        // no entry yet, hence the size check below.
        std::vector<pollfd> polled{{m_listener, POLLIN, 0}};
        for (const Peer& p : peers)
            polled.push_back({p.fd, POLLIN, 0});
        ::poll(polled.data(), polled.size(), 10);
        if (polled[0].revents & POLLIN) {
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd >= 0)
                peers.push_back({fd, {}});
        }
        // One clock for all peers: on a due round each peer whose head is complete gets one byte.
        const bool due =
            std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(m_gapMs);
        if (due)
            last = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < peers.size(); ++i) {
            Peer& p = peers[i];
            // Taken before the read below, so a peer whose head is completed in this round is
            // first served in the next.
            const bool waiting = p.head.find("\r\n\r\n") == std::string::npos;
            if (i + 1 < polled.size() && (polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[4096];
                const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    if (!waiting)
                        ++m_closed;
                    ::close(p.fd);
                    // Only marked here; erasing at once would shift the later peers against their
                    // poll entries.
                    p.fd = -1;
                    continue;
                }
                if (n > 0 && waiting) {
                    p.head.append(buffer, std::size_t(n));
                    if (p.head.find("\r\n\r\n") != std::string::npos)
                        ++m_asked;
                }
            }
            // Sends what the socket takes and goes on from there next round. Once all is sent
            // neither branch applies, and the peer hears nothing more.
            if (!waiting && p.sent < m_stalledOpening.size()) {
                const ssize_t n =
                    ::send(p.fd, m_stalledOpening.data() + p.sent, m_stalledOpening.size() - p.sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    p.sent += std::size_t(n);
            } else if (due && !waiting && m_stalledOpening.empty()) {
                // The opening is 24 bytes, so at a gap of 100 ms it lasts about 2.4 seconds; then
                // 'a' follows without end. `sent` moves only when the byte was taken, so a refused
                // one is tried again.
                const char b = p.sent < opening.size() ? opening[p.sent] : 'a';
                if (::send(p.fd, &b, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1)
                    ++p.sent;
            }
        }
        std::erase_if(peers, [](const Peer& p) { return p.fd < 0; });
    }
    // Peers still connected at the stop are closed without counting as closed by the relay.
    for (const Peer& p : peers)
        ::close(p.fd);
}

} // namespace relay_test
