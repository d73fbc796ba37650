// The read-only HTTP server: one thread reading heads and sending answers for every connection
// with poll(), workers running the handler on complete heads.
#include "kit/net/ReadOnlyHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kit {

namespace {

// After running out of descriptors, accepting pauses this long: the listener stays readable
// while accept fails, and polling it again at once would spin.
constexpr int kAcceptBackoffMs = 100;

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Blocks until all is sent or the client is gone; no deadline, so a receiver that pauses is not
// cut (stop() shuts the socket down, which ends the wait).
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, -1) < 0 && errno != EINTR)
            return false;
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
    }
    return true;
}

bool isHeadRequest(const HttpRequestHead* head) {
    return head && head->method == "HEAD";
}

// The status line and fields of `reply`; `close` adds "Connection: close".
std::string headText(const HttpRequestHead* head, const HttpReply& reply, bool close) {
    const bool isHead = isHeadRequest(head);
    const bool streamed = reply.stream || reply.startStream;
    const bool counted = streamed || reply.file;
    const bool chunked = streamed && !reply.length;
    std::string text =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonOf(reply.status) + "\r\n";
    bool announced = false;
    for (const auto& [name, value] : reply.fields) {
        if (sameText(name, "Content-Length")) {
            if (!isHead || counted)
                continue; // the server counts what it sends
            announced = true;
        }
        if (sameText(name, "Connection") || sameText(name, "Transfer-Encoding"))
            continue;
        text += name + ": " + value + "\r\n";
    }
    if (chunked) {
        if (!isHead)
            text += "Transfer-Encoding: chunked\r\n";
    } else if (!announced) {
        const std::uint64_t length = counted ? reply.length.value_or(0) : reply.body.size();
        text += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    text += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    return text;
}

// Writes a streamed answer (head and body) through `out`. False when the client went away or
// the stream fell short.
bool writeStreamed(const HttpRequestHead* head, HttpReply& reply, bool close,
                   const HttpBodyWriter& out) {
    const std::string text = headText(head, reply, close);
    if (!out(text.data(), text.size()))
        return false;
    if (!reply.length) {
        const bool ok = reply.stream([&out](const char* data, std::size_t size) {
            if (size == 0)
                return true;
            char line[32];
            const int n = std::snprintf(line, sizeof line, "%zx\r\n", size);
            return out(line, static_cast<std::size_t>(n)) && out(data, size) && out("\r\n", 2);
        });
        return ok && out("0\r\n\r\n", 5);
    }
    std::uint64_t left = *reply.length;
    bool over = false;
    const bool ok = reply.stream([&](const char* data, std::size_t size) {
        if (size > left) {
            over = true;
            return false;
        }
        left -= size;
        return out(data, size);
    });
    return ok && !over && left == 0;
}

std::string peerOf(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text,
                    sizeof text);
    return text;
}

// What the server answers itself, before or instead of the handler.
std::optional<HttpReply> ownAnswer(const std::optional<HttpRequestHead>& head) {
    HttpReply reply;
    if (!head) {
        reply.status = 400;
        return reply;
    }
    if (head->method != "GET" && head->method != "HEAD") {
        reply.status = 405;
        reply.set("Allow", "GET, HEAD");
        return reply;
    }
    return std::nullopt;
}

// Sent unread to a connection the server has no room for; the client may come back.
void answerBusy(int fd) {
    static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n"
                               "Content-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(fd, busy, sizeof busy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::size_t connectionsForLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 4, 4096);
}

} // namespace

HttpFileBody::~HttpFileBody() {
    if (fd >= 0)
        ::close(fd);
}

ReadOnlyHttpServer::ReadOnlyHttpServer(Options options, Handler handler)
    : m_options(std::move(options)), m_handler(std::move(handler)) {}

ReadOnlyHttpServer::~ReadOnlyHttpServer() {
    stop();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

int ReadOnlyHttpServer::bind(const std::string& address, int port) {
    if (m_listenFd >= 0 || m_running)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1)
        return -1;
    // Non-blocking, so that accepting stops when the backlog is empty.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // SO_REUSEADDR lets a restart bind over connections still closing; no SO_REUSEPORT.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, 128) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    m_listenFd = fd;
    return ntohs(addr.sin_port);
}

void ReadOnlyHttpServer::start() {
    if (m_running || m_listenFd < 0)
        return;
    if (::pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_limit = m_options.maxConnections > 0 ? m_options.maxConnections : connectionsForLimit();
    m_stopping = false;
    m_running = true;
    m_listener = std::thread([this] { listenLoop(); });
    for (std::size_t i = 0; i < std::max<std::size_t>(m_options.threadCount, 1); ++i)
        m_workers.emplace_back([this] { workLoop(); });
}

void ReadOnlyHttpServer::stop() {
    if (!m_running)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Answers in progress end at their next write or read.
        for (int fd : m_busy)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_ready.notify_all();
    wake();
    m_listener.join();
    for (auto& t : m_workers)
        t.join();
    m_workers.clear();
    for (auto& c : m_complete)
        closeConnection(c);
    for (auto& c : m_returned)
        closeConnection(c);
    m_complete.clear();
    m_returned.clear();
    ::close(m_wakeFds[0]);
    ::close(m_wakeFds[1]);
    m_wakeFds[0] = m_wakeFds[1] = -1;
    ::close(m_listenFd);
    m_listenFd = -1;
    m_running = false;
}

void ReadOnlyHttpServer::wake() {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFds[1], &b, 1);
}

void ReadOnlyHttpServer::closeConnection(Connection& c) {
    if (c.fd < 0)
        return;
    ::close(c.fd);
    c.fd = -1;
    c.file.reset();
    // A loop that stopped accepting at the bound takes the next connection now.
    if (m_open.fetch_sub(1) >= m_limit && m_running)
        wake();
}

bool ReadOnlyHttpServer::dispatchIfComplete(Connection& c) {
    if (HttpRequestHead::headEnd(c.buffer) == std::string::npos)
        return false;
    {
        std::lock_guard lock(m_mutex);
        if (m_complete.size() < std::max<std::size_t>(m_options.maxQueued, 1)) {
            m_complete.push_back(std::move(c));
            c.fd = -1;
        }
    }
    if (c.fd < 0) {
        m_ready.notify_one();
        return true;
    }
    answerBusy(c.fd);
    closeConnection(c);
    return true;
}

bool ReadOnlyHttpServer::pump(Connection& c, std::int64_t now) {
    std::size_t budget = std::max<std::size_t>(m_options.sendWindow, 16 * 1024);
    while (budget > 0 && c.sending()) {
        ssize_t n;
        if (c.outDone < c.out.size()) {
            n = ::send(c.fd, c.out.data() + c.outDone, std::min(budget, c.out.size() - c.outDone),
                       MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                c.outDone += static_cast<std::size_t>(n);
        } else {
            auto offset = static_cast<off_t>(c.file->offset);
            n = ::sendfile(c.fd, c.file->fd, &offset,
                           static_cast<std::size_t>(std::min<std::uint64_t>(budget, c.fileLeft)));
            if (n == 0) {
                closeConnection(c); // the file shrank under us: the body cannot be completed
                return false;
            }
            if (n > 0) {
                c.file->offset += static_cast<std::uint64_t>(n);
                c.fileLeft -= static_cast<std::uint64_t>(n);
            }
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            closeConnection(c);
            return false;
        }
        budget -= std::min(budget, static_cast<std::size_t>(n));
        c.lastProgress = now;
    }
    return c.sending() || finishAnswer(c, now);
}

bool ReadOnlyHttpServer::finishAnswer(Connection& c, std::int64_t now) {
    c.out.clear();
    c.outDone = 0;
    c.file.reset();
    c.fileLeft = 0;
    if (c.closeAfter || m_stopping) {
        ::shutdown(c.fd, SHUT_WR);
        closeConnection(c);
        return false;
    }
    if (dispatchIfComplete(c))
        return false;
    // Idle until its next request starts; then the head deadline runs.
    c.deadline = now + (c.buffer.empty() ? m_options.keepAliveMs : m_options.headDeadlineMs);
    return true;
}

void ReadOnlyHttpServer::listenLoop() {
    std::vector<Connection> waiting;
    std::vector<pollfd> polled;
    char scratch[16 * 1024];
    std::int64_t acceptFrom = 0; // accepting pauses until then after descriptors ran out
    while (!m_stopping) {
        const std::int64_t now = steadyMs();
        // At the bound a new connection is taken only when one held here can make room for it.
        const bool accepting = now >= acceptFrom && (m_open < m_limit || !waiting.empty());
        polled.clear();
        polled.push_back({m_wakeFds[0], POLLIN, 0});
        polled.push_back({m_listenFd, static_cast<short>(accepting ? POLLIN : 0), 0});
        std::int64_t next = now + 60'000;
        if (now < acceptFrom)
            next = std::min(next, acceptFrom);
        for (const auto& c : waiting) {
            polled.push_back({c.fd, static_cast<short>(c.sending() ? POLLOUT : POLLIN), 0});
            if (!c.sending())
                next = std::min(next, c.deadline);
        }
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(next - now, 0, 60'000));
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
            break;
        if (m_stopping)
            break;
        const std::int64_t after = steadyMs();

        // Connections held here: `polled[i + 2]` is `waiting[i]`.
        const std::size_t held = waiting.size();
        for (std::size_t i = 0; i < held; ++i) {
            const short revents = polled[i + 2].revents;
            Connection& c = waiting[i];
            if (!revents || c.fd < 0)
                continue;
            if (c.sending()) {
                if (revents & (POLLERR | POLLNVAL))
                    closeConnection(c);
                else
                    pump(c, after);
                continue;
            }
            const bool wasEmpty = c.buffer.empty();
            const std::size_t room =
                m_options.headLimit + 1 - std::min(c.buffer.size(), m_options.headLimit);
            const ssize_t n = ::recv(c.fd, scratch, std::min(room, sizeof scratch), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                closeConnection(c);
                continue;
            }
            if (n < 0)
                continue;
            c.lastProgress = after;
            c.buffer.append(scratch, static_cast<std::size_t>(n));
            const std::size_t end = HttpRequestHead::headEnd(c.buffer);
            if ((end == std::string::npos && c.buffer.size() > m_options.headLimit) ||
                (end != std::string::npos && end > m_options.headLimit)) {
                static const char tooLarge[] = "HTTP/1.1 431 Request Header Fields Too Large\r\n"
                                               "Content-Length: 0\r\nConnection: close\r\n\r\n";
                ::send(c.fd, tooLarge, sizeof tooLarge - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
                closeConnection(c);
                continue;
            }
            if (dispatchIfComplete(c))
                continue;
            if (wasEmpty)
                c.deadline = after + m_options.headDeadlineMs;
        }

        // Answers from the workers, to send (and kept-alive connections).
        if (polled[0].revents & POLLIN) {
            while (::read(m_wakeFds[0], scratch, sizeof scratch) > 0) {
            }
            std::deque<Connection> back;
            {
                std::lock_guard lock(m_mutex);
                back.swap(m_returned);
            }
            for (auto& c : back) {
                c.lastProgress = after;
                // Most answers fit the socket at once: no turn of the loop for them.
                if (c.sending() ? pump(c, after) : finishAnswer(c, after))
                    waiting.push_back(std::move(c));
            }
        }

        // New connections: the peer is judged before anything is read.
        if (polled[1].revents & POLLIN) {
            for (int k = 0; k < 64; ++k) {
                const int fd =
                    ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                        acceptFrom = after + kAcceptBackoffMs;
                    break;
                }
                ++m_open;
                Connection c;
                c.fd = fd;
                c.peer = peerOf(fd);
                if (m_options.acceptPeer && !m_options.acceptPeer(c.peer)) {
                    closeConnection(c);
                    continue;
                }
                if (m_open > m_limit) {
                    // Room for the newcomer: the connection longest without progress goes (a
                    // refused peer never gets this far, so it cannot push anyone out).
                    auto oldest =
                        std::min_element(waiting.begin(), waiting.end(),
                                         [](const Connection& a, const Connection& b) {
                                             return (a.fd < 0 ? INT64_MAX : a.lastProgress) <
                                                    (b.fd < 0 ? INT64_MAX : b.lastProgress);
                                         });
                    if (oldest == waiting.end() || oldest->fd < 0) {
                        answerBusy(c.fd);
                        closeConnection(c);
                        break;
                    }
                    closeConnection(*oldest);
                }
                const int yes = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                c.deadline = after + m_options.headDeadlineMs;
                c.lastProgress = after;
                waiting.push_back(std::move(c));
            }
        }

        for (auto& c : waiting)
            if (c.fd >= 0 && !c.sending() && c.deadline <= after)
                closeConnection(c);
        std::erase_if(waiting, [](const Connection& c) { return c.fd < 0; });
    }
    for (auto& c : waiting)
        closeConnection(c);
}

void ReadOnlyHttpServer::workLoop() {
    for (;;) {
        Connection c;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_complete.empty(); });
            if (m_stopping)
                return;
            c = std::move(m_complete.front());
            m_complete.pop_front();
            m_busy.insert(c.fd);
        }
        const bool keep = serve(c);
        bool returned = false;
        {
            std::lock_guard lock(m_mutex);
            m_busy.erase(c.fd);
            if (keep && !m_stopping) {
                m_returned.push_back(std::move(c));
                returned = true;
            }
        }
        if (returned)
            wake();
        else
            closeConnection(c);
    }
}

bool ReadOnlyHttpServer::serve(Connection& c) {
    const std::size_t end = HttpRequestHead::headEnd(c.buffer);
    auto head = HttpRequestHead::parse(std::string_view(c.buffer).substr(0, end));
    if (head)
        head->peer = c.peer;
    // An unread body must never be read as the next request: such a connection ends here.
    const bool close = !head || !head->keepAlive() || head->announcesBody();
    HttpReply reply;
    if (auto own = ownAnswer(head))
        reply = std::move(*own);
    else
        m_handler(*head, reply);
    const HttpRequestHead* request = head ? &*head : nullptr;
    c.buffer.erase(0, end);
    if (reply.stream && !isHeadRequest(request)) {
        const int fd = c.fd;
        const bool ok = writeStreamed(request, reply, close, [fd](const char* d, std::size_t n) {
            return sendAll(fd, d, n);
        });
        if (!ok || close) {
            ::shutdown(fd, SHUT_WR);
            return false;
        }
        c.closeAfter = false;
        return true;
    }
    // Anything else the loop sends, however slowly it is read.
    c.out = headText(request, reply, close);
    if (!isHeadRequest(request)) {
        if (reply.file) {
            c.file = std::move(reply.file);
            c.fileLeft = reply.length.value_or(0);
        } else {
            c.out += reply.body;
        }
    }
    c.outDone = 0;
    c.closeAfter = close;
    return true;
}

std::string ReadOnlyHttpServer::answerBytes(std::string_view request, const Handler& handler,
                                            const std::string& peer) {
    const std::size_t end = HttpRequestHead::headEnd(request);
    if (end == std::string_view::npos)
        return {};
    auto head = HttpRequestHead::parse(request.substr(0, end));
    if (head)
        head->peer = peer;
    HttpReply reply;
    if (auto own = ownAnswer(head))
        reply = std::move(*own);
    else
        handler(*head, reply);
    const bool close = !head || !head->keepAlive() || head->announcesBody();
    const HttpRequestHead* req = head ? &*head : nullptr;
    std::string out;
    if (reply.stream && !isHeadRequest(req)) {
        writeStreamed(req, reply, close, [&out](const char* d, std::size_t n) {
            out.append(d, n);
            return true;
        });
        return out;
    }
    out = headText(req, reply, close);
    if (isHeadRequest(req))
        return out;
    if (!reply.file) {
        out += reply.body;
        return out;
    }
    char buffer[16 * 1024];
    for (std::uint64_t left = reply.length.value_or(0); left > 0;) {
        const ssize_t n =
            ::pread(reply.file->fd, buffer,
                    static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, left)),
                    static_cast<off_t>(reply.file->offset));
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
        reply.file->offset += static_cast<std::uint64_t>(n);
        left -= static_cast<std::uint64_t>(n);
    }
    return out;
}

} // namespace kit
