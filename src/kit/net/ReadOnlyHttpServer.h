// A small HTTP/1.1 server for our servers that take no bodies (the local web server, the casting
// relay). It decides from the peer's address when a connection is accepted and from the request
// line and header fields before anything else: a refused peer is closed unread, a head past its
// size bound or its deadline is dropped, and a request that announces a body is answered and its
// connection closed with the body unread. Heads are read by one thread that waits on every
// connection at once, so slow clients hold no worker; workers only answer complete heads.
//
// start() and stop() from one thread; the handler runs on the worker threads.
#pragma once

#include "kit/net/HttpRequestHead.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kit {

// Writes body bytes to the client; false once the client is gone.
using HttpBodyWriter = std::function<bool(const char*, std::size_t)>;

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> fields;
    // Sent whole when `stream` is empty.
    std::string body;
    // Or the body is streamed: `stream` is called once (never for HEAD) and writes `length`
    // bytes; without a length the body goes chunked. False cuts the connection.
    std::function<bool(const HttpBodyWriter&)> stream;
    std::optional<std::uint64_t> length;

    void set(std::string name, std::string value) {
        fields.emplace_back(std::move(name), std::move(value));
    }
};

class ReadOnlyHttpServer {
public:
    struct Options {
        // Workers answering complete heads; a streaming answer holds one while it runs.
        std::size_t threadCount = 4;
        // The request line and fields together; a longer head gets 431.
        std::size_t headLimit = 16 * 1024;
        // A head must be complete this long after the connection opens or its first byte
        // arrives; else the connection is dropped.
        int headDeadlineMs = 5000;
        // An idle connection between requests is closed after this long.
        int keepAliveMs = 5000;
        // A send that makes no progress this long ends the connection.
        int writeTimeoutMs = 5000;
        // Connections waiting for a head; more are closed at once.
        std::size_t maxWaiting = 256;
        // Called with the peer's address as each connection is accepted; false closes it unread.
        std::function<bool(const std::string& peer)> acceptPeer;
    };
    // Called for GET and HEAD; the server answers every other method (405) itself.
    using Handler = std::function<void(const HttpRequestHead&, HttpReply&)>;

    ReadOnlyHttpServer(Options options, Handler handler);
    ~ReadOnlyHttpServer(); // stops
    ReadOnlyHttpServer(const ReadOnlyHttpServer&) = delete;
    ReadOnlyHttpServer& operator=(const ReadOnlyHttpServer&) = delete;

    // Binds `address` (IPv4) on `port` (0: a free one) without SO_REUSEPORT, so a port already
    // served stays its server's. The bound port, or -1.
    int bind(const std::string& address, int port);
    // Starts accepting on the bound socket; returns at once (connections wait in the backlog).
    void start();
    // Returns promptly: connections open (also mid-answer) are cut, the threads joined.
    void stop();
    bool isRunning() const { return m_running; }

    // The whole answer to one request's bytes, as a connection would write it (fuzzing).
    static std::string answerBytes(std::string_view request, const Handler& handler,
                                   const std::string& peer = "127.0.0.1");

private:
    struct Connection {
        int fd = -1;
        std::string peer;
        std::string buffer;
        std::int64_t deadline = 0;
    };
    void listenLoop();
    void workLoop();
    // Answers the head at the front of `c`; true when the connection stays open.
    bool serve(Connection& c);
    void closeConnection(Connection& c);
    void wake();

    Options m_options;
    Handler m_handler;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_listener;
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Connection> m_complete; // heads complete, for the workers
    std::deque<Connection> m_returned; // kept alive, back to the listener
    std::set<int> m_busy;              // sockets a worker is answering
};

} // namespace kit
