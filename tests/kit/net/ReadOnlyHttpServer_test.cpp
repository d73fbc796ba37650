// The read-only HTTP server's streamed answers: bodies written through the sink arrive whole
// (counted or chunked) with keep-alive going on, a producer is held back by the bounded buffer
// and resumed, an aborted or miscounted body cuts the connection, and clients that stop reading
// hold no worker. Also the order in which held connections make room at the bound, and answers
// deferred to another thread.
#include "kit/net/ReadOnlyHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using kit::HttpDeferredAnswer;
using kit::HttpReply;
using kit::HttpRequestHead;
using kit::HttpStreamSink;
using kit::ReadOnlyHttpServer;

namespace {

using Clock = std::chrono::steady_clock;

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

// Writes `body` (endlessly when `endless`) as fast as the sink takes it, and resumes from the
// writable callback when the sink is full. How it ends is the test's choice.
class Producer : public std::enable_shared_from_this<Producer> {
public:
    enum class End { Finish, Abort, StopShort, WriteOver };
    Producer(std::shared_ptr<HttpStreamSink> sink, std::string body, bool endless, End end)
        : m_sink(std::move(sink)), m_body(std::move(body)), m_endless(endless), m_end(end) {}

    void run() {
        std::lock_guard lock(m_mutex);
        for (;;) {
            if (m_sink->isGone()) {
                sawGone = true;
                return;
            }
            std::size_t want = std::min<std::size_t>(64 * 1024, m_body.size() - m_done);
            if (m_endless)
                want = std::min<std::size_t>(64 * 1024, m_body.size());
            const bool halfway = m_end == End::StopShort || m_end == End::Abort;
            if (!m_endless && halfway && m_done >= m_body.size() / 2)
                want = 0;
            if (want == 0) {
                if (m_end == End::Abort)
                    m_sink->abort();
                else if (m_end == End::WriteOver)
                    m_sink->write("overflow", 8);
                else
                    m_sink->finish(); // with less than announced, for StopShort
                return;
            }
            const char* from = m_body.data() + (m_endless ? 0 : m_done);
            const std::size_t n = m_sink->write(from, want);
            m_done += n;
            if (n < want) {
                ++shortWrites;
                m_sink->setWritable([self = shared_from_this()] { self->run(); });
                return;
            }
        }
    }

    std::atomic<int> shortWrites{0};
    std::atomic<bool> sawGone{false};

private:
    std::mutex m_mutex;
    std::shared_ptr<HttpStreamSink> m_sink;
    const std::string m_body;
    const bool m_endless;
    const End m_end;
    std::size_t m_done = 0;
};

// A server whose "/stream" answers through startStream and "/plain" with a small whole body.
class StreamServer {
public:
    StreamServer(std::optional<std::uint64_t> length, std::string body, bool endless,
                 Producer::End end = Producer::End::Finish, std::size_t maxConnections = 0) {
        ReadOnlyHttpServer::Options options;
        options.threadCount = 4;
        options.maxConnections = maxConnections;
        m_server = std::make_unique<ReadOnlyHttpServer>(
            options, [=, this](const HttpRequestHead& head, HttpReply& reply) {
                if (head.path != "/stream") {
                    reply.body = "plain";
                    return;
                }
                reply.length = length;
                reply.startStream = [=, this](std::shared_ptr<HttpStreamSink> sink) {
                    auto producer = std::make_shared<Producer>(sink, body, endless, end);
                    {
                        std::lock_guard lock(m_mutex);
                        m_producers.push_back(producer);
                    }
                    producer->run();
                };
            });
        port = m_server->bind("127.0.0.1", 0);
        m_server->start();
    }
    ~StreamServer() { m_server->stop(); }

    std::vector<std::shared_ptr<Producer>> producers() {
        std::lock_guard lock(m_mutex);
        return m_producers;
    }
    void stop() { m_server->stop(); }

    int port = -1;

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Producer>> m_producers;
    std::unique_ptr<ReadOnlyHttpServer> m_server;
};

int connectTo(int port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendGet(int fd, const std::string& path, const char* method = "GET") {
    const std::string request =
        std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
}

// Reads from `fd` into `into` until `enough` says so, the peer closes, or `waitMs` pass.
// False when the peer closed.
template <typename Enough> bool readUntil(int fd, std::string& into, int waitMs, Enough enough) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    char buffer[64 * 1024];
    while (!enough() && Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        into.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// The body of a chunked answer in `text` from `from`; nothing until its last chunk arrived.
std::optional<std::string> dechunk(const std::string& text, std::size_t from) {
    std::string body;
    for (;;) {
        const std::size_t eol = text.find("\r\n", from);
        if (eol == std::string::npos)
            return std::nullopt;
        const std::size_t size = std::stoul(text.substr(from, eol - from), nullptr, 16);
        if (text.size() < eol + 2 + size + 2)
            return std::nullopt;
        if (size == 0)
            return body;
        body.append(text, eol + 2, size);
        from = eol + 2 + size + 2;
    }
}

template <typename Done> bool waitUntil(int ms, Done done) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!done() && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

} // namespace

TEST(ReadOnlyHttpServerStream, BodiesArriveWholeThroughTheBoundedBufferAndKeepAliveGoesOn) {
    struct Case {
        const char* name;
        bool counted;
    };
    // More than the socket buffers and the stream buffer together hold.
    const std::string body = pattern(8 * 1024 * 1024 + 123);
    for (const Case& row : {Case{"with a length", true}, Case{"chunked", false}}) {
        SCOPED_TRACE(row.name);
        StreamServer server(row.counted ? std::optional<std::uint64_t>(body.size()) : std::nullopt,
                            body, false);
        const int fd = connectTo(server.port, 64 * 1024);
        ASSERT_GE(fd, 0);

        // HEAD gets the head alone; no producer is started for it.
        sendGet(fd, "/stream", "HEAD");
        std::string head;
        readUntil(fd, head, 15000, [&] { return head.find("\r\n\r\n") != std::string::npos; });
        EXPECT_EQ(head.find("HTTP/1.1 200"), 0u) << head;
        EXPECT_EQ(head.find("Content-Length: " + std::to_string(body.size())) != std::string::npos,
                  row.counted)
            << head;
        EXPECT_TRUE(server.producers().empty());

        // The client reads only once the producer has been held back by a full buffer, so the
        // rest goes through the writable callback.
        sendGet(fd, "/stream");
        ASSERT_TRUE(waitUntil(15000, [&] {
            const auto producers = server.producers();
            return !producers.empty() && producers[0]->shortWrites > 0;
        }));
        std::string answer;
        std::optional<std::string> got;
        readUntil(fd, answer, 10000, [&] {
            const std::size_t end = answer.find("\r\n\r\n");
            if (end == std::string::npos)
                return false;
            if (row.counted) {
                if (answer.size() >= end + 4 + body.size())
                    got = answer.substr(end + 4);
            } else if (answer.size() >= end + 9 &&
                       answer.compare(answer.size() - 5, 5, "0\r\n\r\n") == 0) {
                // Only once the last chunk may have come: decoding 8 MiB at every read is
                // quadratic, too slow under the sanitizers.
                got = dechunk(answer, end + 4);
            }
            return got.has_value();
        });
        ASSERT_TRUE(got.has_value()) << answer.substr(0, 200);
        EXPECT_EQ(answer.find("Transfer-Encoding: chunked") != std::string::npos, !row.counted);
        EXPECT_TRUE(*got == body) << "body of " << got->size() << " bytes differs";
        EXPECT_EQ(server.producers().size(), 1u);

        // The connection goes on to its next request.
        sendGet(fd, "/plain");
        std::string next;
        readUntil(fd, next, 15000, [&] { return next.find("plain") != std::string::npos; });
        EXPECT_NE(next.find("plain"), std::string::npos) << next;
        ::close(fd);
    }
}

TEST(ReadOnlyHttpServerStream, AnAbortedOrMiscountedBodyCutsTheConnection) {
    struct Case {
        const char* name;
        Producer::End end;
        bool counted;
    };
    const std::string body = pattern(200 * 1024);
    for (const Case& row : {Case{"abort", Producer::End::Abort, true},
                            Case{"abort chunked", Producer::End::Abort, false},
                            Case{"finish short of the length", Producer::End::StopShort, true},
                            Case{"write past the length", Producer::End::WriteOver, true}}) {
        SCOPED_TRACE(row.name);
        StreamServer server(row.counted ? std::optional<std::uint64_t>(body.size()) : std::nullopt,
                            body, false, row.end);
        const int fd = connectTo(server.port);
        ASSERT_GE(fd, 0);
        sendGet(fd, "/stream");
        std::string answer;
        const bool open = readUntil(fd, answer, 15000, [] { return false; });
        EXPECT_FALSE(open) << "the connection stayed open";
        const std::size_t end = answer.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        if (row.counted)
            EXPECT_LT(answer.size() - end - 4, body.size() + (row.end == Producer::End::WriteOver));
        else
            EXPECT_FALSE(dechunk(answer, end + 4).has_value()) << "the last chunk went out";
        ::close(fd);
    }
}

TEST(ReadOnlyHttpServerStream, ClientsThatStopReadingHoldNoWorker) {
    // Four workers, four endless streams whose clients never read.
    StreamServer server(std::nullopt, pattern(64 * 1024), true);
    std::vector<int> stalled;
    for (int i = 0; i < 4; ++i) {
        stalled.push_back(connectTo(server.port, 16 * 1024));
        ASSERT_GE(stalled.back(), 0);
        sendGet(stalled.back(), "/stream");
    }
    // Every producer has filled its connection's buffer and waits for room.
    ASSERT_TRUE(waitUntil(15000, [&] {
        const auto producers = server.producers();
        return producers.size() == 4 &&
               std::all_of(producers.begin(), producers.end(),
                           [](const auto& p) { return p->shortWrites > 0; });
    }));

    const auto start = Clock::now();
    const int fifth = connectTo(server.port);
    ASSERT_GE(fifth, 0);
    sendGet(fifth, "/plain");
    std::string answer;
    // Held behind the stalled streams the fifth would wait for as long as they stall; it is
    // answered in a few milliseconds, so 4 s is a margin far beyond 4x, with every CPU busy too.
    readUntil(fifth, answer, 4000, [&] { return answer.find("plain") != std::string::npos; });
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_NE(answer.find("plain"), std::string::npos) << "no answer within 4 s";
    EXPECT_LT(ms, 4000);
    ::close(fifth);

    // A client that leaves wakes its producer, which sees the sink gone.
    ::close(stalled[0]);
    EXPECT_TRUE(waitUntil(15000, [&] {
        const auto producers = server.producers();
        return std::count_if(producers.begin(), producers.end(),
                             [](const auto& p) { return p->sawGone.load(); }) == 1;
    }));
    // Stopping tells the rest.
    server.stop();
    for (const auto& p : server.producers())
        EXPECT_TRUE(p->sawGone) << "a producer was left waiting at stop";
    for (std::size_t i = 1; i < stalled.size(); ++i)
        ::close(stalled[i]);
}

TEST(ReadOnlyHttpServerBound, ClientsWithoutAWholeHeadMakeRoomBeforeIdleOnes) {
    StreamServer server(std::nullopt, "", false, Producer::End::Finish, 3);
    // Two kept-alive clients that were answered, then one that sends half a head.
    const int idle[2] = {connectTo(server.port), connectTo(server.port)};
    for (int fd : idle) {
        ASSERT_GE(fd, 0);
        sendGet(fd, "/plain");
        std::string answer;
        readUntil(fd, answer, 15000, [&] { return answer.find("plain") != std::string::npos; });
        ASSERT_NE(answer.find("plain"), std::string::npos);
    }
    const int partial = connectTo(server.port);
    ASSERT_GE(partial, 0);
    ::send(partial, "GET /pla", 8, MSG_NOSIGNAL);
    const auto closedWithin = [](int fd, int ms) {
        std::string rest;
        return !readUntil(fd, rest, ms, [] { return false; });
    };
    // The newest of the three goes first: it has not sent a whole head. The 100 ms reads are
    // fixed windows: they prove the idle one is not closed as well.
    const int fourth = connectTo(server.port);
    EXPECT_TRUE(closedWithin(partial, 15000));
    EXPECT_FALSE(closedWithin(idle[0], 100));
    // Once the newcomer is answered too, the idle one longest without progress goes.
    sendGet(fourth, "/plain");
    std::string answer;
    readUntil(fourth, answer, 15000, [&] { return answer.find("plain") != std::string::npos; });
    const int fifth = connectTo(server.port);
    EXPECT_TRUE(closedWithin(idle[0], 15000));
    EXPECT_FALSE(closedWithin(idle[1], 100));
    for (int fd : {idle[0], idle[1], partial, fourth, fifth})
        ::close(fd);
}

// A server of three connections whose "/hold" requests keep their worker until released, each
// in turn; anything else is answered "plain".
class HoldingServer {
public:
    explicit HoldingServer(std::size_t loops) {
        ReadOnlyHttpServer::Options options;
        options.threadCount = 4;
        options.maxConnections = 3;
        options.loopCount = loops;
        m_server = std::make_unique<ReadOnlyHttpServer>(
            options, [this](const HttpRequestHead& head, HttpReply& reply) {
                if (head.path == "/hold") {
                    std::unique_lock lock(m_mutex);
                    const int mine = ++m_holding;
                    m_changed.notify_all();
                    m_changed.wait(lock, [&] { return m_released >= mine; });
                }
                reply.body = "plain";
            });
        port = m_server->bind("127.0.0.1", 0);
        m_server->start();
    }
    ~HoldingServer() {
        release(3);
        m_server->stop();
    }
    bool waitHolding(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(15), [&] { return m_holding >= n; });
    }
    void release(int n) {
        std::lock_guard lock(m_mutex);
        m_released = std::max(m_released, n);
        m_changed.notify_all();
    }

    int port = -1;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_holding = 0;
    int m_released = 0;
    std::unique_ptr<ReadOnlyHttpServer> m_server;
};

// At the bound, a connection whose whole request is in its socket has asked, though its loop has
// not read it yet (on a busy machine it may take a while): a newcomer taken in the same turn
// waits in the backlog instead of pushing it out, and is answered once there is room.
TEST(ReadOnlyHttpServerBound, AConnectionWhoseRequestWaitsUnreadKeepsItsPlaceAgainstNewcomers) {
    for (const std::size_t loops : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << loops << " loops");
        HoldingServer server(loops);
        // Three requests held by their workers: nothing can make room, so nothing more is taken.
        // The first asked to close after its answer.
        int held[3];
        for (int i = 0; i < 3; ++i) {
            held[i] = connectTo(server.port);
            ASSERT_GE(held[i], 0);
            const std::string request = std::string("GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                                        (i == 0 ? "Connection: close\r\n" : "") + "\r\n";
            ::send(held[i], request.data(), request.size(), MSG_NOSIGNAL);
            ASSERT_TRUE(server.waitHolding(i + 1));
        }
        // Two clients ask meanwhile; both wait in the backlog, their requests in their sockets.
        const int early = connectTo(server.port);
        const int late = connectTo(server.port);
        ASSERT_GE(early, 0);
        ASSERT_GE(late, 0);
        sendGet(early, "/plain");
        sendGet(late, "/plain");
        // The first held one is answered and closes: there is room for one, and the server takes
        // both in one turn.
        server.release(1);
        std::string heldAnswer;
        EXPECT_FALSE(readUntil(held[0], heldAnswer, 15000, [] { return false; }));
        EXPECT_NE(heldAnswer.find("plain"), std::string::npos);

        std::string earlyAnswer;
        readUntil(early, earlyAnswer, 15000,
                  [&] { return earlyAnswer.find("plain") != std::string::npos; });
        EXPECT_NE(earlyAnswer.find("plain"), std::string::npos) << "cut for a newcomer";
        // The newcomer is taken once the early one has been answered (it then makes room).
        std::string lateAnswer;
        readUntil(late, lateAnswer, 15000,
                  [&] { return lateAnswer.find("plain") != std::string::npos; });
        EXPECT_NE(lateAnswer.find("plain"), std::string::npos);
        EXPECT_EQ(lateAnswer.find(" 503 "), std::string::npos);
        for (int fd : {held[0], held[1], held[2], early, late})
            ::close(fd);
    }
}

// Deferred answers: the handler returns at once and any thread answers later, holding no worker
// meanwhile; a client that hangs up, the limit passing and the server stopping each abandon an
// answer once, and a reply that comes after that is dropped.
TEST(ReadOnlyHttpServerDeferred, AnswersComeFromAnyThreadAndAbandonedOnesAreSaid) {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<HttpDeferredAnswer>> waiting; // by path
    std::atomic<int> abandoned{0};
    ReadOnlyHttpServer::Options options;
    options.threadCount = 2;
    ReadOnlyHttpServer server(options, [&](const HttpRequestHead& head, HttpReply& reply) {
        if (head.path == "/plain") {
            reply.body = "plain";
            return;
        }
        reply.deferLimitMs = head.path == "/limited" ? 300 : 0;
        reply.defer = [&, path = head.path](std::shared_ptr<HttpDeferredAnswer> answer) {
            answer->setAbandoned([&abandoned] { ++abandoned; });
            std::lock_guard lock(mutex);
            waiting[path] = std::move(answer);
        };
    });
    const int port = server.bind("127.0.0.1", 0);
    server.start();
    const auto waitingCount = [&] {
        std::lock_guard lock(mutex);
        return waiting.size();
    };
    const auto contains = [](const std::string& text, const char* part) {
        return text.find(part) != std::string::npos;
    };

    // Twice as many deferred answers as workers, and a plain request is still answered.
    std::vector<int> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(connectTo(port));
        ASSERT_GE(clients.back(), 0);
        sendGet(clients.back(), "/later" + std::to_string(i));
    }
    ASSERT_TRUE(waitUntil(15000, [&] { return waitingCount() == 4; }));
    const int plain = connectTo(port);
    sendGet(plain, "/plain");
    std::string answer;
    readUntil(plain, answer, 10000, [&] { return contains(answer, "plain"); });
    EXPECT_TRUE(contains(answer, "plain")) << "no answer within 10 s";
    ::close(plain);

    // Answered from another thread; the connection then goes on to its next request.
    std::thread([&] {
        HttpReply late;
        late.body = "late";
        waiting.at("/later0")->complete(std::move(late));
    }).join();
    answer.clear();
    readUntil(clients[0], answer, 15000, [&] { return contains(answer, "late"); });
    EXPECT_EQ(answer.find("HTTP/1.1 200"), 0u) << answer;
    EXPECT_TRUE(contains(answer, "late")) << answer;
    sendGet(clients[0], "/plain");
    readUntil(clients[0], answer, 15000, [&] { return contains(answer, "plain"); });
    EXPECT_TRUE(contains(answer, "plain")) << answer;
    EXPECT_EQ(abandoned, 0);

    // A client that hangs up abandons its answer; a reply after that is dropped.
    ::close(clients[1]);
    EXPECT_TRUE(waitUntil(15000, [&] { return abandoned == 1; }));
    EXPECT_TRUE(waiting.at("/later1")->isAbandoned());
    waiting.at("/later1")->complete(HttpReply());

    // Past its limit the server answers 504 itself.
    const int limited = connectTo(port);
    sendGet(limited, "/limited");
    answer.clear();
    readUntil(limited, answer, 15000, [&] { return contains(answer, "\r\n\r\n"); });
    EXPECT_EQ(answer.find("HTTP/1.1 504"), 0u) << answer;
    EXPECT_EQ(abandoned, 2);
    ::close(limited);

    // Stopping abandons the rest.
    server.stop();
    EXPECT_EQ(abandoned, 4);
    for (int fd : clients)
        if (fd != clients[1])
            ::close(fd);
}

// A client that half-closes after its request (it sends nothing more, and reads on) still gets
// its whole answer, as HTTP lets it, whatever form the answer takes: whole, a file, streamed or
// deferred to another thread, HTTP/1.0 as HTTP/1.1. The connection closes after the answer. One
// that closes its socket while its answer waits has still left at once, and half-closed ones
// that never read hold no room a newcomer needs.
TEST(ReadOnlyHttpServerHalfClose, AHalfClosedClientGetsItsWholeAnswer) {
    const std::string big = pattern(4 * 1024 * 1024 + 7); // more than the buffers on the way
    char name[] = "/tmp/velmora-halfclose-XXXXXX";
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    ::unlink(name);
    ASSERT_EQ(::write(file, big.data(), big.size()), ssize_t(big.size()));

    std::mutex mutex;
    std::map<std::string, std::shared_ptr<HttpDeferredAnswer>> waiting; // by path
    std::atomic<int> abandoned{0};
    ReadOnlyHttpServer::Options options;
    options.threadCount = 2;
    options.maxConnections = 3;
    ReadOnlyHttpServer server(options, [&](const HttpRequestHead& head, HttpReply& reply) {
        if (head.path == "/file") {
            reply.file = std::make_shared<kit::HttpFileBody>(::dup(file), 0);
            reply.length = big.size();
        } else if (head.path == "/stream") {
            reply.length = big.size();
            reply.startStream = [&](std::shared_ptr<HttpStreamSink> sink) {
                std::make_shared<Producer>(sink, big, false, Producer::End::Finish)->run();
            };
        } else if (head.path.starts_with("/deferred")) {
            reply.defer = [&, path = head.path](std::shared_ptr<HttpDeferredAnswer> answer) {
                answer->setAbandoned([&abandoned] { ++abandoned; });
                std::lock_guard lock(mutex);
                waiting[path] = std::move(answer);
            };
        } else {
            reply.body = big;
        }
    });
    const int port = server.bind("127.0.0.1", 0);
    server.start();
    const auto waitingFor = [&](const std::string& path) {
        std::shared_ptr<HttpDeferredAnswer> answer;
        waitUntil(15000, [&] {
            std::lock_guard lock(mutex);
            const auto it = waiting.find(path);
            answer = it == waiting.end() ? nullptr : it->second;
            return answer != nullptr;
        });
        return answer;
    };
    // A client that sends `path` and half-closes: the FIN goes with the request (corked until
    // the shutdown), as a client that half-closes right after its request sends it.
    const auto askAndHalfClose = [&](const std::string& path, const char* version,
                                     int receiveBuffer = 64 * 1024) {
        const int fd = connectTo(port, receiveBuffer);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        const std::string request = "GET " + path + " " + version + "\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        return fd;
    };

    for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
        for (const char* path : {"/whole", "/file", "/stream", "/deferred"}) {
            SCOPED_TRACE(testing::Message() << version << " " << path);
            const std::string asked = std::string(path) + "-" + version;
            const int fd = askAndHalfClose(asked, version);
            ASSERT_GE(fd, 0);
            std::string answer;
            if (std::string(path) == "/deferred") {
                const auto handle = waitingFor(asked);
                ASSERT_NE(handle, nullptr);
                // Proves that the client is not dropped while its answer waits: a fixed time.
                EXPECT_TRUE(readUntil(fd, answer, 300, [] { return false; }))
                    << "closed: " << answer;
                HttpReply late;
                late.body = big;
                EXPECT_FALSE(handle->isAbandoned());
                handle->complete(std::move(late));
            }
            const bool open = readUntil(fd, answer, 10000, [] { return false; });
            EXPECT_FALSE(open) << "the connection stayed open after the answer";
            // Interim answers may come first.
            std::size_t from = 0;
            while (answer.compare(from, 10, "HTTP/1.1 1") == 0)
                from = answer.find("\r\n\r\n", from) + 4;
            const std::size_t end = answer.find("\r\n\r\n", from);
            ASSERT_NE(end, std::string::npos) << answer.substr(0, 200);
            EXPECT_EQ(answer.compare(from, 12, "HTTP/1.1 200"), 0) << answer.substr(from, 200);
            EXPECT_EQ(answer.size() - end - 4, big.size());
            EXPECT_TRUE(answer.compare(end + 4, std::string::npos, big) == 0);
            ::close(fd);
        }
    }
    EXPECT_EQ(abandoned, 0);

    // One that closes its socket while its answer waits is heard at once (what the server wrote
    // on its FIN meets a reset), HTTP/1.0 as HTTP/1.1.
    for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
        SCOPED_TRACE(version);
        const std::string asked = std::string("/deferred-left-") + version;
        const int before = abandoned;
        const int fd = askAndHalfClose(asked, version);
        ASSERT_NE(waitingFor(asked), nullptr);
        ::close(fd);
        EXPECT_TRUE(waitUntil(15000, [&] { return abandoned == before + 1; }));
    }

    // Half-closed clients that never read fill the bound with answers they took nothing of: a
    // newcomer still gets its answer.
    std::vector<int> unread;
    for (int i = 0; i < 3; ++i) {
        const std::string asked = "/deferred-unread-" + std::to_string(i);
        unread.push_back(askAndHalfClose(asked, "HTTP/1.0", 16 * 1024));
        const auto handle = waitingFor(asked);
        ASSERT_NE(handle, nullptr);
        HttpReply late;
        late.body = big;
        handle->complete(std::move(late));
    }
    const int newcomer = connectTo(port);
    sendGet(newcomer, "/whole");
    std::string answer;
    readUntil(newcomer, answer, 15000, [&] { return answer.size() >= big.size(); });
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 200"), 0) << answer.substr(0, 200);
    EXPECT_GE(answer.size(), big.size());
    ::close(newcomer);
    for (int fd : unread)
        ::close(fd);
    server.stop();
    ::close(file);
}
