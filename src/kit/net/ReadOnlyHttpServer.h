// A small HTTP/1.1 server for our servers that take no bodies (the local web server, the casting
// relay). It decides from the peer's address when a connection is accepted and from the request
// line and header fields before anything else: a refused peer is closed unread, a head past its
// size bound or its deadline is dropped, and a request that announces a body is answered and its
// connection closed with the body unread. One thread waits on every connection at once: it reads
// heads and sends whole and file answers without blocking, a bounded window per connection and
// turn, so a slow reader or a client that never reads holds no worker. Workers only run the
// handler on complete heads (and push streamed answers, which hold one while they run).
//
// The server holds a bounded number of connections (past it, the one that has gone longest
// without progress is closed; when none can be, new ones wait in the backlog), a bounded queue of
// complete heads (past it: 503 and close), and stops accepting for a moment when the process runs
// out of descriptors instead of spinning on the listener.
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

// An open file whose bytes from `offset` make a body; the descriptor closes with the last copy.
struct HttpFileBody {
    HttpFileBody(int fd, std::uint64_t offset) : fd(fd), offset(offset) {}
    ~HttpFileBody();
    HttpFileBody(const HttpFileBody&) = delete;
    HttpFileBody& operator=(const HttpFileBody&) = delete;
    int fd;
    std::uint64_t offset;
};

// The server's side of a streamed answer. Any thread writes the body into it without blocking;
// the server's own loop sends the bytes, so a client that stops reading holds no worker.
class HttpStreamSink {
public:
    virtual ~HttpStreamSink() = default;
    // Takes up to `size` bytes into the connection's send buffer (bounded, about 1 MiB) and
    // returns how many it took: fewer than `size` (maybe 0) when the buffer is full, 0 once the
    // client is gone. Never blocks.
    virtual std::size_t write(const char* data, std::size_t size) = 0;
    // `callback` is called once, on the server's loop thread, when the buffer has room again
    // after a write that took less than it was given, or when the client is gone. It must not
    // block (typically it resumes a paused transfer). Setting a new one replaces the old.
    virtual void setWritable(std::function<void()> callback) = 0;
    // The body is complete: with a length, exactly that many bytes were written; without one,
    // the chunked body's last chunk goes out. Keep-alive then goes on as usual.
    virtual void finish() = 0;
    // Cuts the connection after what was already buffered (an upstream failure mid-body).
    virtual void abort() = 0;
    // The client closed, the server stopped, or the connection was evicted.
    virtual bool isGone() const = 0;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> fields;
    // Sent whole when neither `file` nor `stream` is set.
    std::string body;
    // Or `length` bytes of this file, sent by the server's own loop however slowly they are read.
    std::shared_ptr<HttpFileBody> file;
    // Or the body is streamed: `stream` is called once (never for HEAD) and writes `length`
    // bytes; without a length the body goes chunked. False cuts the connection. A streamed answer
    // holds a worker until it ends and has no write deadline (a receiver may pause for long).
    std::function<bool(const HttpBodyWriter&)> stream;
    // Or the body is streamed without holding a worker: after the handler returns and the head
    // is queued, `startStream` is called once (never for HEAD) with the connection's sink, on a
    // worker thread, and must return promptly; the producer keeps the sink and writes from any
    // thread. `length` as for `stream`; without it the body goes chunked.
    std::function<void(std::shared_ptr<HttpStreamSink>)> startStream;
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
        // Connections held at once, in every state; 0: a quarter of the open-file limit (a file
        // answer holds two descriptors, so the rest of the process keeps at least half).
        std::size_t maxConnections = 0;
        // Complete heads waiting for a worker; past it a head is answered 503 and closed.
        std::size_t maxQueued = 32;
        // Bytes handed to one connection's socket per turn of the loop, so that one fast reader
        // does not hold up the others.
        std::size_t sendWindow = 1024 * 1024;
        // The request line and fields together; a longer head gets 431.
        std::size_t headLimit = 16 * 1024;
        // A head must be complete this long after the connection opens or its first byte
        // arrives; else the connection is dropped.
        int headDeadlineMs = 5000;
        // An idle connection between requests is closed after this long.
        int keepAliveMs = 5000;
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
    // The bound on connections held at once (maxConnections, or what the open-file limit gave).
    std::size_t connectionLimit() const { return m_limit; }

    // The whole answer to one request's bytes, as a connection would write it (fuzzing).
    static std::string answerBytes(std::string_view request, const Handler& handler,
                                   const std::string& peer = "127.0.0.1");

private:
    struct Connection {
        int fd = -1;
        std::string peer;
        std::string buffer;            // bytes read: the next head first
        std::int64_t deadline = 0;     // for the head being read; none while sending
        std::int64_t lastProgress = 0; // the last byte read or sent
        // The answer the loop is sending: `out` (the head, or a whole answer), then `fileLeft`
        // bytes of `file`.
        std::string out;
        std::size_t outDone = 0;
        std::shared_ptr<HttpFileBody> file;
        std::uint64_t fileLeft = 0;
        bool closeAfter = false;
        bool sending() const { return outDone < out.size() || fileLeft > 0; }
    };
    void listenLoop();
    void workLoop();
    // Answers the head at the front of `c`: a streamed answer is pushed here, any other is left
    // in `c` for the loop to send. True when the connection goes back to the loop.
    bool serve(Connection& c);
    // Queues `c` for a worker when its head is complete (503 and close when the queue is full);
    // true when `c` left the caller's hands.
    bool dispatchIfComplete(Connection& c);
    // Sends what `c` has pending, at most a window; false when the connection was closed.
    bool pump(Connection& c, std::int64_t now);
    // After an answer: closes, or waits for the next head (or queues one already read).
    bool finishAnswer(Connection& c, std::int64_t now);
    void closeConnection(Connection& c);
    void wake();

    Options m_options;
    Handler m_handler;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::size_t m_limit = 0;
    std::atomic<std::size_t> m_open{0}; // connections accepted and not yet closed
    std::thread m_listener;
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Connection> m_complete; // heads complete, for the workers
    std::deque<Connection> m_returned; // kept alive, back to the listener
    std::set<int> m_busy;              // sockets a worker is answering
};

} // namespace kit
