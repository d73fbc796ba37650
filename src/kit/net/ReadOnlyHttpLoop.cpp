// The read-only HTTP server's loops: each polls its share of the connections, reads heads and
// sends answers without blocking; loop 0 also accepts and, at the bound, picks the connection
// that makes room.
#include "kit/net/HttpStreamBuffer.h"
#include "kit/net/ReadOnlyHttpServer.h"

#include <arpa/inet.h>
#include <linux/tcp.h> // tcp_info with the bytes acknowledged
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <limits>
#include <utility>

namespace kit {

namespace {

// After running out of descriptors, accepting pauses this long: the listener stays readable
// while accept fails, and polling it again at once would spin.
constexpr int kAcceptBackoffMs = 100;

// What a client's receive buffer holds without the client reading (the default is 128 KiB):
// a client counts as having taken part of its answer only once it acknowledged more than this.
constexpr std::uint64_t kUnreadAllowance = 512 * 1024;

std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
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

// Sent unread to a connection the server has no room for; the client may come back.
void answerBusy(int fd) {
    static const char busy[] = "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\n"
                               "Content-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(fd, busy, sizeof busy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Takes the SIGPIPE a send to a reset connection raised at this thread, where it waits blocked
// (the server's threads start so); left pending it would be delivered if the mask changed.
void takeBrokenPipe() {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    const timespec now{};
    const int saved = errno;
    ::sigtimedwait(&brokenPipe, nullptr, &now);
    errno = saved;
}

// Bytes of the connection the client has acknowledged (it may not have read them yet).
std::uint64_t bytesAcked(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return 0;
    return info.tcpi_bytes_acked;
}

// Whether a whole request head waits in the socket, not yet read (its loop has not come to it):
// such a client has asked, whatever the server has read so far. Heads longer than a peek's worth
// are not seen, and count as not sent.
bool headWaiting(int fd) {
    int pending = 0;
    if (::ioctl(fd, FIONREAD, &pending) != 0 || pending <= 0)
        return false;
    char peek[4096];
    const ssize_t n =
        ::recv(fd, peek, std::min<std::size_t>(sizeof peek, static_cast<std::size_t>(pending)),
               MSG_PEEK | MSG_DONTWAIT);
    return n > 0 && HttpRequestHead::headEnd(std::string_view(peek, static_cast<std::size_t>(n))) !=
                        std::string_view::npos;
}

} // namespace

void ReadOnlyHttpServer::setRank(Connection& c, Rank rank) {
    if (c.standing)
        c.standing->rank.store(rank, std::memory_order_relaxed);
}

void ReadOnlyHttpServer::closeConnection(Connection& c) {
    if (c.fd < 0)
        return;
    if (c.standing) {
        std::lock_guard lock(m_registryMutex);
        const std::size_t at = c.standing->index;
        if (at < m_registry.size() && m_registry[at] == c.standing) {
            m_registry[at] = std::move(m_registry.back());
            m_registry[at]->index = at;
            m_registry.pop_back();
        }
    }
    std::function<void()> gone;
    if (c.stream)
        gone = c.stream->detach();
    std::function<void()> abandoned;
    if (c.deferred)
        abandoned = c.deferred->abandon();
    // Dropped last, once the connection is gone: its answer is over.
    const std::shared_ptr<void> hold = std::move(c.hold);
    ::close(c.fd);
    c.fd = -1;
    c.file.reset();
    c.stream.reset();
    c.deferred.reset();
    c.standing.reset();
    if (gone)
        gone();
    if (abandoned)
        abandoned();
    // A loop that stopped accepting at the bound takes the next connection now.
    if (m_open.fetch_sub(1) >= m_limit && m_running && !m_loops.empty())
        m_loops[0]->inbox->wake();
}

int ReadOnlyHttpServer::evictionRank(const Standing& s) {
    // One taken or kept alive whose whole request is in its socket has asked: on a busy machine
    // its loop may not have read it yet, and cutting it would lose a real request for a newcomer
    // that may never send one. Its loop marks it before taking the request out of the socket, so
    // the rank is read again after the socket: read before, it may be older than what the socket
    // showed, and evictOne then disagrees with the canEvict that let a newcomer in.
    if (s.evicted)
        return InWorker;
    int rank = s.rank.load();
    if (rank == Fresh || rank == Idle) {
        if (headWaiting(s.fd))
            return InWorker;
        rank = s.rank.load();
    }
    return rank == Fresh ? NoHead : rank;
}

bool ReadOnlyHttpServer::canEvict() {
    // Whether evictOne would find one, without judging answers by what their clients took: asked
    // at every turn of the accepting loop at the bound.
    std::lock_guard lock(m_registryMutex);
    return std::any_of(m_registry.begin(), m_registry.end(),
                       [](const auto& s) { return evictionRank(*s) != InWorker; });
}

bool ReadOnlyHttpServer::evictOne() {
    std::lock_guard lock(m_registryMutex);
    // First connections without a whole head, then idle ones, each the longest without progress
    // first.
    Standing* pick = nullptr;
    int pickRank = 0;
    std::int64_t pickProgress = 0;
    bool answering = false;
    for (const auto& s : m_registry) {
        const int rank = evictionRank(*s);
        if (rank == InWorker)
            continue;
        if (rank == Answering) {
            answering = true;
            continue;
        }
        const std::int64_t progress = s->lastProgress.load(std::memory_order_relaxed);
        if (!pick || std::pair(rank, progress) < std::pair(pickRank, pickProgress)) {
            pick = s.get();
            pickRank = rank;
            pickProgress = progress;
        }
    }
    // Then answers: those of which the client took nothing before a reader that took part (a
    // paused player keeps its place against clients that only ask). An answer may have ended
    // since the pass above: that one waits for nothing now and goes first (skipped, the newcomer
    // canEvict let in would find no room).
    if (!pick && answering) {
        for (const auto& s : m_registry) {
            const int rank = evictionRank(*s);
            if (rank == InWorker)
                continue;
            int took = -1;
            if (rank == Answering) {
                const std::uint64_t start = s->answerStart.load(std::memory_order_relaxed);
                const std::uint64_t acked = bytesAcked(s->fd);
                took = acked > start && acked - start > kUnreadAllowance ? 1 : 0;
            }
            const std::int64_t progress = s->lastProgress.load(std::memory_order_relaxed);
            if (!pick || std::pair(took, progress) < std::pair(pickRank, pickProgress)) {
                pick = s.get();
                pickRank = took;
                pickProgress = progress;
            }
        }
    }
    if (!pick)
        return false;
    // Its own loop closes it (a socket shut under a loop's sendfile would raise SIGPIPE).
    pick->evicted = true;
    m_loops[pick->loop]->inbox->wake();
    return true;
}

bool ReadOnlyHttpServer::dispatchIfComplete(Connection& c) {
    if (HttpRequestHead::headEnd(c.buffer) == std::string::npos)
        return false;
    setRank(c, InWorker);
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

void ReadOnlyHttpServer::handBack(Connection c) {
    const std::size_t index = c.loop;
    Loop& loop = *m_loops[index];
    {
        std::lock_guard lock(loop.mutex);
        loop.incoming.push_back(std::move(c));
    }
    loop.inbox->wake();
    // At the bound the accepting loop may have waited for a connection it could evict.
    if (index != 0 && m_open >= m_limit)
        m_loops[0]->inbox->wake();
}

void ReadOnlyHttpServer::takeDeferred(Connection& c, std::int64_t now) {
    auto reply = c.deferred->take();
    if (!reply)
        return;
    c.deferred.reset();
    std::function<void()> start;
    load(c, *reply, false, start);
    const bool open = !c.stream || peekHangUp(c);
    // The sink is the connection's already: what the producer writes waits for the loop (or,
    // the connection closed, is not taken).
    if (start)
        start();
    if (open)
        pump(c, now);
}

void ReadOnlyHttpServer::expireDeferred(Connection& c, std::int64_t now) {
    auto abandoned = c.deferred->abandon();
    c.deferred.reset();
    HttpReply reply;
    reply.status = 504;
    std::function<void()> start;
    load(c, reply, false, start);
    if (abandoned)
        abandoned();
    pump(c, now);
}

bool ReadOnlyHttpServer::pump(Connection& c, std::int64_t now) {
    if (c.deferred)
        return true; // nothing to send until the answer comes
    std::size_t budget = std::max<std::size_t>(m_options.sendWindow, 16 * 1024);
    while (budget > 0) {
        ssize_t n;
        if (c.outDone < c.out.size()) {
            n = ::send(c.fd, c.out.data() + c.outDone, std::min(budget, c.out.size() - c.outDone),
                       MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0)
                c.outDone += static_cast<std::size_t>(n);
        } else if (c.fileLeft > 0) {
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
        } else if (c.stream) {
            n = c.stream->sendTo(c.fd, budget);
            if (n == 0)
                break;
        } else {
            break;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            if (errno == EPIPE)
                takeBrokenPipe();
            closeConnection(c);
            return false;
        }
        budget -= std::min(budget, static_cast<std::size_t>(n));
        c.sentTotal += static_cast<std::uint64_t>(n);
        c.standing->lastProgress.store(now, std::memory_order_relaxed);
    }
    if (c.outDone < c.out.size() || c.fileLeft > 0)
        return true;
    if (c.stream) {
        switch (c.stream->next()) {
        case HttpStreamBuffer::Next::Send:
        case HttpStreamBuffer::Next::Wait:
            return true;
        case HttpStreamBuffer::Next::Cut:
            ::shutdown(c.fd, SHUT_WR);
            closeConnection(c);
            return false;
        case HttpStreamBuffer::Next::Done:
            break;
        }
    }
    return finishAnswer(c, now);
}

bool ReadOnlyHttpServer::hearHangUp(Connection& c) {
    c.peerDone = true;
    if (c.deferred) {
        // A FIN alone does not tell a client that half-closed after its request, and waits for
        // the answer as HTTP lets it, from one that left; a write does: the kernel of one that
        // closed its socket answers it with a reset, which poll then reports. An HTTP/1.1 client
        // must take an interim answer and read on past it; an HTTP/1.0 one may not be sent one,
        // so it gets the first byte of the status line every answer starts with, and the rest
        // once the answer comes.
        static const char interim[] = "HTTP/1.1 100 Continue\r\n\r\n";
        const char* told = c.interim ? interim : kStatusLineStart;
        const std::size_t size = c.interim ? sizeof interim - 1 : 1;
        if (::send(c.fd, told, size, MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(size)) {
            c.sentTotal += size;
            if (!c.interim)
                c.headAhead = size;
            return true;
        }
    } else if (c.outDone == 0) {
        return true; // the answer's head goes now, and a write tells
    }
    // Partway through its answer, with nothing to write that would tell: a client does not
    // half-close there, it left.
    closeConnection(c);
    return false;
}

bool ReadOnlyHttpServer::peekHangUp(Connection& c) {
    char byte;
    if (c.peerDone || ::recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0)
        return true;
    return hearHangUp(c);
}

bool ReadOnlyHttpServer::finishAnswer(Connection& c, std::int64_t now) {
    c.hold.reset();
    c.out.clear();
    c.outDone = 0;
    c.file.reset();
    c.fileLeft = 0;
    c.stream.reset();
    if (c.closeAfter || m_stopping) {
        ::shutdown(c.fd, SHUT_WR);
        closeConnection(c);
        return false;
    }
    if (dispatchIfComplete(c))
        return false;
    // Idle until its next request starts; then the head deadline runs.
    c.deadline = now + (c.buffer.empty() ? m_options.keepAliveMs : m_options.headDeadlineMs);
    setRank(c, c.buffer.empty() ? Idle : NoHead);
    return true;
}

bool ReadOnlyHttpServer::acceptNew(std::vector<Connection>& mine, std::int64_t now) {
    for (int k = 0; k < 64 && m_open <= m_limit; ++k) {
        // At the bound a newcomer is taken only when a held connection can make room; else it
        // waits in the backlog (one taken in this same turn may have asked already).
        if (m_open == m_limit && !canEvict())
            break;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return !(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM);
        ++m_open;
        Connection c;
        c.fd = fd;
        c.peer = peerOf(fd);
        if (m_options.acceptPeer && !m_options.acceptPeer(c.peer)) {
            closeConnection(c);
            continue;
        }
        // Room for the newcomer (a refused peer never gets this far, so it cannot push anyone
        // out). The one making room closes on its own loop; until then accepting waits.
        if (m_open > m_limit && !evictOne()) {
            answerBusy(c.fd);
            closeConnection(c);
            break;
        }
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        c.deadline = now + m_options.headDeadlineMs;
        c.standing = std::make_shared<Standing>();
        c.standing->fd = fd;
        c.standing->rank = Fresh;
        c.standing->lastProgress = now;
        {
            std::lock_guard lock(m_registryMutex);
            c.standing->index = m_registry.size();
            m_registry.push_back(c.standing);
        }
        c.loop = m_nextLoop++ % m_loops.size();
        c.standing->loop = c.loop;
        if (c.loop == 0)
            mine.push_back(std::move(c));
        else
            handBack(std::move(c));
    }
    return true;
}

void ReadOnlyHttpServer::runLoop(std::size_t index) {
    Loop& self = *m_loops[index];
    const bool accepts = index == 0;
    std::vector<Connection> mine;
    std::vector<pollfd> polled;
    char scratch[16 * 1024];
    while (!m_stopping) {
        const std::int64_t now = steadyMs();
        // At the bound a new connection is taken only when a held one can make room for it.
        const bool accepting = accepts && now >= m_acceptFrom &&
                               (m_open < m_limit || (m_open == m_limit && canEvict()));
        polled.clear();
        polled.push_back({self.inbox->fd(), POLLIN, 0});
        polled.push_back(
            {accepts ? m_listenFd : -1, static_cast<short>(accepting ? POLLIN : 0), 0});
        std::int64_t next = now + 60'000;
        if (accepts && now < m_acceptFrom)
            next = std::min(next, m_acceptFrom);
        for (auto& c : mine) {
            // Waiting on the producer, only the client closing its side matters meanwhile, until
            // it did (a reset or an error is reported whatever is asked).
            const short hangUp = c.peerDone ? 0 : POLLRDHUP;
            short events = POLLIN;
            if (!c.sending()) {
                next = std::min(next, c.deadline);
            } else if (c.outDone < c.out.size() || c.fileLeft > 0) {
                events = POLLOUT;
            } else if (c.deferred) {
                events = hangUp;
                next = std::min(next, c.deadline);
            } else {
                const auto step = c.stream->next();
                if (step == HttpStreamBuffer::Next::Done || step == HttpStreamBuffer::Next::Cut)
                    pump(c, now); // nothing to send: complete or cut it now
                events = !c.sending()                           ? POLLIN
                         : step == HttpStreamBuffer::Next::Wait ? hangUp
                                                                : POLLOUT;
                if (c.fd >= 0 && !c.sending())
                    next = std::min(next, c.deadline);
            }
            polled.push_back({c.fd, events, 0});
        }
        const int timeout = static_cast<int>(std::clamp<std::int64_t>(next - now, 0, 60'000));
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR)
            break;
        if (m_stopping)
            break;
        const std::int64_t after = steadyMs();

        // Connections held here: `polled[i + 2]` is `mine[i]`.
        const std::size_t held = mine.size();
        for (std::size_t i = 0; i < held; ++i) {
            const short revents = polled[i + 2].revents;
            Connection& c = mine[i];
            if (!revents || c.fd < 0 || polled[i + 2].fd != c.fd)
                continue;
            if (c.sending()) {
                // A reset (a client that left, answering what was written) or an error.
                if (revents & (POLLERR | POLLNVAL | POLLHUP))
                    closeConnection(c);
                else if ((revents & POLLRDHUP) && !c.peerDone && !hearHangUp(c))
                    continue;
                else if (revents & POLLOUT)
                    pump(c, after);
                continue;
            }
            // The evictor finds the request of one taken or kept alive in its socket: one that
            // has asked is put out of its reach before the read empties the socket, not after
            // (else a newcomer let in meanwhile finds no room once it is dispatched, and is cut).
            const int was = c.standing->rank.load(std::memory_order_relaxed);
            if ((was == Fresh || was == Idle) && headWaiting(c.fd))
                c.standing->rank.store(InWorker);
            const bool wasEmpty = c.buffer.empty();
            const std::size_t room =
                m_options.headLimit + 1 - std::min(c.buffer.size(), m_options.headLimit);
            const ssize_t n = ::recv(c.fd, scratch, std::min(room, sizeof scratch), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                closeConnection(c);
                continue;
            }
            if (n < 0) {
                setRank(c, static_cast<Rank>(was));
                continue;
            }
            c.standing->lastProgress.store(after, std::memory_order_relaxed);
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
            setRank(c, NoHead);
            // A newcomer may have waited at the bound for this one's request to be read.
            if (was != NoHead && !accepts && m_open >= m_limit)
                m_loops[0]->inbox->wake();
            if (wasEmpty)
                c.deadline = after + m_options.headDeadlineMs;
        }

        // Answers from the workers, connections accepted for this loop, and calls posted to it.
        if (polled[0].revents & POLLIN) {
            for (auto& call : self.inbox->drain())
                call();
            std::deque<Connection> back;
            {
                std::lock_guard lock(self.mutex);
                back.swap(self.incoming);
            }
            for (auto& c : back) {
                if (!c.answered) { // newly accepted
                    mine.push_back(std::move(c));
                    continue;
                }
                c.standing->lastProgress.store(after, std::memory_order_relaxed);
                if (c.deferred)
                    c.deadline = c.deferLimitMs > 0 ? after + c.deferLimitMs
                                                    : std::numeric_limits<std::int64_t>::max();
                // A client that half-closed right after its request is told from one that left
                // before its answer may wait on a producer.
                if ((c.deferred || c.stream) && !peekHangUp(c))
                    continue;
                // Most answers fit the socket at once: no turn of the loop for them.
                if (c.sending() ? pump(c, after) : finishAnswer(c, after))
                    mine.push_back(std::move(c));
            }
        }

        // Deferred answers that came, and producers waiting for room in their connection's
        // buffer.
        for (auto& c : mine) {
            if (c.fd >= 0 && c.deferred)
                takeDeferred(c, after);
            if (c.fd >= 0 && c.stream) {
                if (auto resume = c.stream->takeDueCallback())
                    resume();
            }
        }

        if (accepts && (polled[1].revents & POLLIN) && !acceptNew(mine, after))
            m_acceptFrom = after + kAcceptBackoffMs;

        for (auto& c : mine) {
            if (c.fd < 0)
                continue;
            if (c.standing->evicted.load(std::memory_order_relaxed) ||
                (!c.sending() && c.deadline <= after))
                closeConnection(c);
            else if (c.deferred && c.deadline <= after)
                expireDeferred(c, after);
        }
        std::erase_if(mine, [](const Connection& c) { return c.fd < 0; });
    }
    for (auto& c : mine)
        closeConnection(c);
}

} // namespace kit
