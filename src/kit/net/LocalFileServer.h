// The local web server: serves one folder read-only over HTTP on 127.0.0.1 so the player can play
// downloaded titles from a loopback URL. Also holds the file-serving pieces (path confinement,
// ranged streaming, content types) that the development backend and the test servers share.
#pragma once

#include <QString>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace kit {

class ReadOnlyHttpServer;
struct HttpRequestHead;
struct HttpReply;

// start(), stop() and restart() are called from one thread (the main thread); requests are
// answered on the server's own worker threads.
class LocalFileServer {
public:
    struct Options {
        // The port to listen on; when it cannot be bound a free port is taken instead. 0 asks for
        // a free port at once.
        int port = 80;
        // Worker threads; they open the file for each request, and the server's own loop sends
        // it, so a slow reader holds none.
        std::size_t threadCount = 16;
        // Threads sending answers (each polls its share of the connections); 0: one for every
        // two cores, at most four.
        std::size_t loopCount = 0;
        // Bytes handed to one connection's socket per turn of the server's loop.
        std::size_t sendChunkSize = 1024 * 1024;
        // Connections held at once; past it one is closed to make room: first one that has not
        // sent a whole head, then an idle one, then an answer the client took nothing of, a
        // reader that took part of its answer last. 0: a quarter of the open-file limit.
        std::size_t maxConnections = 0;
        // An idle keep-alive connection is closed after this long.
        int keepAliveSeconds = 5;
        // A client must have sent its request line and header fields this long after it
        // connects (or starts a further request); a slow one is dropped.
        int headDeadlineMs = 5000;
        // The request line and header fields together; a longer head gets 431.
        std::size_t headLimit = 16 * 1024;
    };

    explicit LocalFileServer(std::filesystem::path root);
    LocalFileServer(std::filesystem::path root, Options options);
    ~LocalFileServer();

    LocalFileServer(const LocalFileServer&) = delete;
    LocalFileServer& operator=(const LocalFileServer&) = delete;

    // Binds 127.0.0.1 (never any other address) and serves on threads of its own; requests whose
    // Host header is not this server's get 403, other methods than GET and HEAD 405, and a
    // request that announces a body is answered with its connection closed, the body unread.
    // Returns once the server accepts connections; false when no port could be bound. Stops a
    // running server first.
    bool start();
    // Returns promptly: connections still open (idle keep-alive clients included) are closed.
    void stop();
    bool restart();

    bool isRunning() const;
    // The bound port; 0 when not running.
    int port() const;
    // What local URLs use as their host: "127.0.0.1" on port 80, else "127.0.0.1:PORT".
    QString hostText() const;
    const std::filesystem::path& root() const { return root_; }

    // The answer to a GET or HEAD for the files under `root`, as the server on `port` gives it:
    // the file's bytes as an open file body. 404 at once for anything but a regular file (a FIFO,
    // a socket, a device), which is never opened in a way that waits. 503 (never 404) when no
    // descriptor was free.
    static void answer(const std::filesystem::path& root, int port, const HttpRequestHead& head,
                       HttpReply& reply);

    // ---- Shared file-serving pieces ----

    // The file that `requestPath` (an already percent-decoded URL path) names inside `root`, or
    // nothing when the path leaves the root: "..", absolute paths, NUL bytes, or symbolic links
    // that resolve outside. Does not check that the file exists.
    static std::optional<std::filesystem::path> confinedPath(const std::filesystem::path& root,
                                                             const std::string& requestPath);
    // Whether a request's `Host` header names this server: 127.0.0.1, localhost or [::1], with
    // `port`, or with no port when `port` is 80. Anything else (a name that a web page made
    // resolve to 127.0.0.1, an empty header) is refused, so pages cannot read the downloads.
    static bool acceptsHost(const std::string& hostHeader, int port);
    // Answers a GET or HEAD for `file`: 404 at once when it is not a regular file (never waiting
    // on a FIFO or a device), "Accept-Ranges: bytes",
    // one byte range as 206 (several ranges are answered with the whole file), 416 when the range
    // cannot be satisfied. The body is streamed from the file in `chunkSize` steps.
    static void serveFile(const httplib::Request& req, httplib::Response& res,
                          const std::filesystem::path& file, std::size_t chunkSize = 256 * 1024);
    // The content type for a file name by its extension (playlists, segments and keys included).
    static std::string contentType(const std::filesystem::path& file);
    // Shuts down this process's TCP connections accepted on `localPort` (only the one from
    // `remotePort` when it is not -1). The server's own threads then see the peer gone. Used to
    // make stop prompt and, by test servers, to drop a connection without an answer.
    static void shutdownConnections(int localPort, int remotePort = -1);

private:
    std::filesystem::path root_;
    Options options_;
    std::unique_ptr<ReadOnlyHttpServer> server_;
    int port_ = 0;
};

} // namespace kit
