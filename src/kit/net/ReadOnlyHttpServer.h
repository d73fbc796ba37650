// A small HTTP/1.1 server for our servers that take no bodies (the local web server, the casting
// relay). It decides from the peer's address when a connection is accepted and from the request
// line and header fields before anything else: a refused peer is closed unread, a head past its
// size bound or its deadline is dropped, and a request that announces a body is answered and its
// connection closed with the body unread. A few loop threads each wait on their share of the
// connections: they read heads and send whole, file and streamed answers without blocking, a
// bounded window per connection and turn, so a slow reader or a client that never reads holds no
// worker. Workers only run the handler on complete heads; an answer that must wait for something
// else (an upstream server) is deferred and completed later from any thread, holding no worker.
// A client that half-closes after its request still gets its answer, HTTP/1.0 as HTTP/1.1; one
// that closes its side once its answer is under way has left. While a client's answer is
// deferred, its closing side is met with a write (an interim "100 Continue" for HTTP/1.1, the
// first byte of the status line for HTTP/1.0): one that left answers that with a reset.
//
// The server holds a bounded number of connections (past it one held connection makes room:
// first one that has not sent a whole head, then an idle kept-alive one, then an answer of which
// the client has taken nothing, and a reader that has taken part of its answer last; within each,
// the one longest without progress; one whose whole request waits unread in its socket is never
// cut for a newcomer; when none can go, new ones wait in the backlog), a bounded
// queue of complete heads (past it: 503 and close), and stops accepting for a moment when the
// process runs out of descriptors instead of spinning on the listener.
//
// start() and stop() from one thread; the handler runs on the worker threads. The server's
// threads keep SIGPIPE blocked and take what a send to a reset connection raises, so a client
// that leaves mid-answer never ends the process, whatever the process does with the signal.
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
#include <string>
#include <thread>
#include <vector>

namespace kit {

class HttpDeferredAnswer;
class HttpDeferredReply;
class HttpLoopInbox;
class HttpStreamBuffer;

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
    // block (typically it resumes a paused transfer). Setting a new one replaces the old. One
    // set after the server has stopped is never called: isGone() then says so.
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
    // Sent whole when neither `file` nor a stream is set.
    std::string body;
    // Or `length` bytes of this file, sent by the server's own loop however slowly they are read.
    std::shared_ptr<HttpFileBody> file;
    // Or the body is streamed without holding a worker: after the head is queued, `startStream`
    // is called once (never for HEAD) with the connection's sink, on a worker or loop thread, and
    // must return promptly; the producer keeps the sink and writes `length` bytes from any
    // thread. Without a length the body goes chunked.
    std::function<void(std::shared_ptr<HttpStreamSink>)> startStream;
    std::optional<std::uint64_t> length;

    // Or the whole answer comes later: after the handler returns, `defer` is called once, on a
    // worker thread, with the answer's handle, and must return promptly; any thread completes
    // the handle with the reply (which must not defer again). Until then the connection waits
    // without a worker. Past `deferLimitMs` (0: no limit) the server answers 504 itself and the
    // handle is abandoned.
    std::function<void(std::shared_ptr<HttpDeferredAnswer>)> defer;
    int deferLimitMs = 0;

    // Kept by the server until this answer is over (its last byte sent, or its connection
    // closed), then dropped on a server thread: what a handler counts its answers in flight by.
    // A deferred answer keeps the handler's unless the reply that completes it brings its own.
    std::shared_ptr<void> hold;

    void set(std::string name, std::string value) {
        fields.emplace_back(std::move(name), std::move(value));
    }
};

// The server's side of a deferred answer.
class HttpDeferredAnswer {
public:
    virtual ~HttpDeferredAnswer() = default;
    // Sends `reply` as the answer: once, from any thread, without blocking. Ignored once the
    // answer was abandoned or completed.
    virtual void complete(HttpReply reply) = 0;
    // `callback` is called once when the answer is no longer wanted before it was completed:
    // the client closed, the connection was evicted, the server stopped, or the limit passed (a
    // reply completed but not sent yet is then dropped, its stream never started). It runs on the
    // server's thread, or at once in this call when that already happened; it must not block
    // (typically it cancels the work the answer waits for).
    virtual void setAbandoned(std::function<void()> callback) = 0;
    virtual bool isAbandoned() const = 0;
};

class ReadOnlyHttpServer {
public:
    struct Options {
        // Workers running the handler on complete heads.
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
        // Threads that poll the connections, read their heads and send their answers; accepted
        // connections are spread over them, so answers go out on several cores.
        std::size_t loopCount = 1;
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
    // Where a connection stands when a newcomer needs its room; lower goes first. Its loop
    // updates it, the accepting loop reads it.
    enum Rank : int {
        InWorker = -1, // not evictable: a worker holds it, or its loop is reading its request
        NoHead = 0,    // has not sent a whole head (a bare connect included)
        Idle = 1,      // kept alive between requests
        Answering = 2, // being answered (judged further by what the client has taken)
        Fresh = 3,     // nothing read from it yet: judged as NoHead unless a whole head waits
    };
    struct Standing {
        int fd = -1;
        std::atomic<int> rank{NoHead};
        std::atomic<std::int64_t> lastProgress{0}; // the last byte read or sent
        // Bytes sent on the connection before its current answer.
        std::atomic<std::uint64_t> answerStart{0};
        std::size_t loop = 0;
        // Set by the accepting loop to make room; the connection's own loop then closes it.
        std::atomic<bool> evicted{false};
        std::size_t index = 0; // in m_registry, guarded by m_registryMutex
    };
    struct Connection {
        int fd = -1;
        std::size_t loop = 0; // the loop it belongs to for its whole life
        std::string peer;
        std::string buffer;        // bytes read: the next head first
        std::int64_t deadline = 0; // for the head being read; none while sending
        // The answer the loop is sending: `out` (the head, or a whole answer), then `fileLeft`
        // bytes of `file`, or what `stream` is given. While `deferred` is set the answer is not
        // known yet; `deadline` is then its limit.
        std::string out;
        std::size_t outDone = 0;
        std::shared_ptr<HttpFileBody> file;
        std::uint64_t fileLeft = 0;
        std::shared_ptr<HttpStreamBuffer> stream;
        std::shared_ptr<HttpDeferredReply> deferred;
        int deferLimitMs = 0;
        std::shared_ptr<void> hold; // the answer's HttpReply::hold
        bool headOnly = false;      // the request being answered is a HEAD
        bool interim = false;       // it may be sent an interim (1xx) answer: HTTP/1.1
        // Bytes of the status line sent while the answer waited (to an HTTP/1.0 client that
        // half-closed, to learn whether it is still there).
        std::size_t headAhead = 0;
        // The client closed its sending side: it sends nothing more, but may still read.
        bool peerDone = false;
        std::uint64_t sentTotal = 0; // bytes the socket took over the connection's life
        bool answered = false;       // at least one answer went out
        bool closeAfter = false;
        std::shared_ptr<Standing> standing;
        bool sending() const { return outDone < out.size() || fileLeft > 0 || stream || deferred; }
    };
    // A thread polling its share of the connections; loop 0 also accepts.
    struct Loop {
        std::shared_ptr<HttpLoopInbox> inbox;
        std::mutex mutex;
        std::deque<Connection> incoming; // accepted for it, or back from a worker
        std::thread thread;
    };

    void runLoop(std::size_t index);
    // Takes the connections waiting in the backlog (loop 0); at the bound each newcomer takes
    // the room of a held connection. Returns false to pause accepting (no descriptors).
    bool acceptNew(std::vector<Connection>& mine, std::int64_t now);
    // Cuts the held connection that goes first at the bound; false when none can go.
    bool evictOne();
    bool canEvict();
    // The rank a connection goes by at the bound (InWorker when it has asked); under
    // m_registryMutex.
    static int evictionRank(const Standing& s);
    void workLoop();
    // Answers the head at the front of `c`, leaving the answer in `c` for the loop to send;
    // `start` is what must be called once the connection is back with its loop (to start a
    // stream, or to hand a deferred answer its handle).
    void serve(Connection& c, std::function<void()>& start);
    // Puts `reply` into `c` as the answer to send, by `c`'s method and keep-alive (deferred only
    // when `mayDefer`).
    void load(Connection& c, HttpReply& reply, bool mayDefer, std::function<void()>& start);
    // The loop's side of a deferred answer: sends it once completed, or 504 past its limit.
    void takeDeferred(Connection& c, std::int64_t now);
    void expireDeferred(Connection& c, std::int64_t now);
    // Queues `c` for a worker when its head is complete (503 and close when the queue is full);
    // true when `c` left the caller's hands.
    bool dispatchIfComplete(Connection& c);
    // Sends what `c` has pending, at most a window; false when the connection was closed.
    bool pump(Connection& c, std::int64_t now);
    // The client of `c` closed its sending side (heard by poll, or found by `peekHangUp`).
    // False when the connection was closed: the client is taken to have left.
    bool hearHangUp(Connection& c);
    // Before an answer that may wait on its producer starts: whether the client already closed
    // its sending side, heard as hearHangUp does. False when the connection was closed.
    bool peekHangUp(Connection& c);
    // After an answer: closes, or waits for the next head (or queues one already read).
    bool finishAnswer(Connection& c, std::int64_t now);
    void handBack(Connection c);
    void setRank(Connection& c, Rank rank);
    void closeConnection(Connection& c);

    Options m_options;
    Handler m_handler;
    int m_listenFd = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
    std::size_t m_limit = 0;
    std::atomic<std::size_t> m_open{0}; // connections accepted and not yet closed
    std::vector<std::unique_ptr<Loop>> m_loops;
    std::size_t m_nextLoop = 0;    // where the next accepted connection goes (loop 0 only)
    std::int64_t m_acceptFrom = 0; // accepting pauses until then after descriptors ran out
    std::vector<std::thread> m_workers;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Connection> m_complete; // heads complete, for the workers

    std::mutex m_registryMutex;
    std::vector<std::shared_ptr<Standing>> m_registry; // every open connection
};

} // namespace kit
