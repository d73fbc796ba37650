// The read-only HTTP server's life cycle and its workers: the handler runs on complete heads and
// its reply is turned into what the loops send (ReadOnlyHttpLoop.cpp).
#include "kit/net/ReadOnlyHttpServer.h"

#include "kit/net/HttpStreamBuffer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <utility>

namespace kit {

namespace {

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
    case 504:
        return "Gateway Timeout";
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

bool isHeadRequest(const HttpRequestHead* head) {
    return head && head->method == "HEAD";
}

// The status line and fields of `reply`; `close` adds "Connection: close".
std::string headText(bool isHead, const HttpReply& reply, bool close) {
    const bool streamed = bool(reply.startStream);
    const bool counted = streamed || reply.file;
    const bool chunked = streamed && !reply.length;
    std::string text = std::string(kStatusLineStart) + std::to_string(reply.status) + " " +
                       reasonOf(reply.status) + "\r\n";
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

// Body bytes a streamed answer holds unsent; past it the producer is told to wait.
constexpr std::size_t kStreamBuffer = 1024 * 1024;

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
    m_loops.clear();
    for (std::size_t i = 0; i < std::max<std::size_t>(m_options.loopCount, 1); ++i) {
        auto loop = std::make_unique<Loop>();
        loop->inbox = std::make_shared<HttpLoopInbox>();
        if (loop->inbox->fd() < 0) {
            m_loops.clear();
            return;
        }
        m_loops.push_back(std::move(loop));
    }
    m_limit = m_options.maxConnections > 0 ? m_options.maxConnections : connectionsForLimit();
    m_nextLoop = 0;
    m_acceptFrom = 0;
    m_stopping = false;
    m_running = true;
    // sendfile cannot be told MSG_NOSIGNAL: to a client that reset its connection it raises
    // SIGPIPE at the sending thread, which ends the process unless something else in it happens
    // to ignore the signal. The server's threads start with it blocked (a thread starts with the
    // mask of the one that makes it), and a loop takes the one a send raised (see pump).
    sigset_t brokenPipe;
    sigset_t callerMask;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &brokenPipe, &callerMask);
    for (std::size_t i = 0; i < m_loops.size(); ++i)
        m_loops[i]->thread = std::thread([this, i] { runLoop(i); });
    for (std::size_t i = 0; i < std::max<std::size_t>(m_options.threadCount, 1); ++i)
        m_workers.emplace_back([this] { workLoop(); });
    pthread_sigmask(SIG_SETMASK, &callerMask, nullptr);
}

void ReadOnlyHttpServer::stop() {
    if (!m_running)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_ready.notify_all();
    for (auto& loop : m_loops)
        loop->inbox->wake();
    for (auto& loop : m_loops)
        loop->thread.join();
    for (auto& t : m_workers)
        t.join();
    m_workers.clear();
    for (auto& c : m_complete)
        closeConnection(c);
    m_complete.clear();
    for (auto& loop : m_loops) {
        for (auto& c : loop->incoming)
            closeConnection(c);
        loop->incoming.clear();
    }
    // Producers told "gone" after their loop ended are still told.
    for (auto& loop : m_loops)
        for (auto& call : loop->inbox->close())
            call();
    m_loops.clear();
    ::close(m_listenFd);
    m_listenFd = -1;
    m_running = false;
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
        }
        std::function<void()> start;
        serve(c, start);
        if (!m_stopping) {
            // Judged as an answer from now on, by what the client takes of it.
            c.standing->answerStart.store(c.sentTotal, std::memory_order_relaxed);
            setRank(c, c.sending() ? Answering : Idle);
            handBack(std::move(c));
        } else {
            closeConnection(c);
        }
        // The head is queued, or the answer waits with its loop (or the connection is gone,
        // which the sink or the handle then says).
        if (start)
            start();
    }
}

void ReadOnlyHttpServer::serve(Connection& c, std::function<void()>& start) {
    const std::size_t end = HttpRequestHead::headEnd(c.buffer);
    auto head = HttpRequestHead::parse(std::string_view(c.buffer).substr(0, end));
    if (head)
        head->peer = c.peer;
    HttpReply reply;
    if (auto own = ownAnswer(head))
        reply = std::move(*own);
    else
        m_handler(*head, reply);
    c.buffer.erase(0, end);
    c.answered = true;
    // An unread body must never be read as the next request: such a connection ends here.
    c.closeAfter = !head || !head->keepAlive() || head->announcesBody();
    c.headOnly = isHeadRequest(head ? &*head : nullptr);
    c.interim = head && head->minorVersion >= 1;
    load(c, reply, true, start);
}

void ReadOnlyHttpServer::load(Connection& c, HttpReply& reply, bool mayDefer,
                              std::function<void()>& start) {
    c.outDone = 0;
    if (reply.hold)
        c.hold = std::move(reply.hold);
    if (reply.defer && mayDefer) {
        // The answer waits with the loop; its handle goes to the producer once it is there.
        auto handle = std::make_shared<HttpDeferredReply>(m_loops[c.loop]->inbox);
        c.deferred = handle;
        c.deferLimitMs = reply.deferLimitMs;
        start = [defer = std::move(reply.defer), handle] { defer(handle); };
        return;
    }
    if (reply.defer) {
        reply = HttpReply();
        reply.status = 500;
    }
    // Anything else the loop sends, however slowly it is read.
    c.out = headText(c.headOnly, reply, c.closeAfter);
    c.outDone = std::exchange(c.headAhead, 0); // what went while the answer waited
    if (c.headOnly)
        return;
    if (reply.startStream) {
        auto sink =
            std::make_shared<HttpStreamBuffer>(reply.length, kStreamBuffer, m_loops[c.loop]->inbox);
        c.stream = sink;
        start = [begin = std::move(reply.startStream), sink] { begin(sink); };
    } else if (reply.file) {
        c.file = std::move(reply.file);
        c.fileLeft = reply.length.value_or(0);
    } else {
        c.out += reply.body;
    }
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
    const bool isHead = isHeadRequest(head ? &*head : nullptr);
    if (reply.defer) {
        // What the producer completes before `defer` returns; nothing otherwise.
        auto handle = std::make_shared<HttpDeferredReply>(nullptr);
        reply.defer(handle);
        auto done = handle->take();
        if (!done || done->defer)
            return {};
        reply = std::move(*done);
    }
    if (reply.startStream && !isHead) {
        // What the producer writes before startStream returns; the buffer takes all of it.
        auto sink = std::make_shared<HttpStreamBuffer>(reply.length, SIZE_MAX, nullptr);
        reply.startStream(sink);
        return headText(isHead, reply, close) + sink->takeAll();
    }
    std::string out = headText(isHead, reply, close);
    if (isHead)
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
