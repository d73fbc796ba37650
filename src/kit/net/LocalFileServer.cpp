// The local web server over our read-only HTTP server, and the ranged file streaming over
// cpp-httplib that the development backend and the test servers use.
#include "kit/net/LocalFileServer.h"

#include "kit/net/HttpRequestHead.h"
#include "kit/net/ReadOnlyHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace kit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// An open file and the buffer its response is read through; closed with the last response step.
struct OpenFile {
    int fd = -1;
    std::vector<char> buffer;
    OpenFile(int f, std::size_t chunk) : fd(f), buffer(std::max<std::size_t>(chunk, 4096)) {}
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
};

// Opens `file` for reading when it is a regular file, and never waits to do so: opening a FIFO
// holds the thread until a writer comes, and opening a device may block or act on the device. The
// kind is judged before the open, so nothing else is ever opened, and again on what was opened,
// since the name may have been swapped in between (O_NONBLOCK makes that open return at once,
// whatever it finds; a regular file's reads ignore it). -1 with errno set otherwise: ENOENT for
// anything that is not a regular file.
int openRegularFile(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        errno = ENOENT;
        return -1;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return -1;
    }
    return fd;
}

int socketPort(int fd, bool peer) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                  : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0) {
        return -1;
    }
    if (addr.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    }
    if (addr.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
    }
    return -1;
}

} // namespace

LocalFileServer::LocalFileServer(fs::path root) : LocalFileServer(std::move(root), Options{}) {}

LocalFileServer::LocalFileServer(fs::path root, Options options)
    : root_(std::move(root)), options_(options) {}

LocalFileServer::~LocalFileServer() {
    stop();
}

bool LocalFileServer::start() {
    stop();
    ReadOnlyHttpServer::Options serverOptions;
    serverOptions.threadCount = std::max<std::size_t>(options_.threadCount, 2);
    serverOptions.keepAliveMs = options_.keepAliveSeconds * 1000;
    serverOptions.headDeadlineMs = options_.headDeadlineMs;
    serverOptions.headLimit = options_.headLimit;
    serverOptions.sendWindow = options_.sendChunkSize;
    serverOptions.maxConnections = options_.maxConnections;
    // Half the cores send answers, leaving the rest to the readers on this machine.
    const std::size_t halfTheCores = std::thread::hardware_concurrency() / 2;
    serverOptions.loopCount =
        options_.loopCount > 0 ? options_.loopCount : std::clamp<std::size_t>(halfTheCores, 1, 4);
    // The port is known only after binding; the handler reads it then.
    auto boundPort = std::make_shared<int>(0);
    const fs::path root = root_;
    auto server = std::make_unique<ReadOnlyHttpServer>(
        serverOptions, [root, boundPort](const HttpRequestHead& head, HttpReply& reply) {
            answer(root, *boundPort, head, reply);
        });
    int port = options_.port > 0 ? server->bind(kLoopback, options_.port) : -1;
    if (port <= 0) {
        // The configured port is taken (or needs privileges): any free port will do, and the
        // host text carries it.
        port = server->bind(kLoopback, 0);
    }
    if (port <= 0) {
        return false;
    }
    *boundPort = port;
    server->start();
    server_ = std::move(server);
    port_ = port;
    return true;
}

void LocalFileServer::stop() {
    if (!server_) {
        return;
    }
    server_->stop();
    server_.reset();
    port_ = 0;
}

bool LocalFileServer::restart() {
    stop();
    return start();
}

bool LocalFileServer::isRunning() const {
    return server_ && server_->isRunning();
}

int LocalFileServer::port() const {
    return port_;
}

QString LocalFileServer::hostText() const {
    if (port_ == 80 || port_ == 0) {
        return QString::fromLatin1(kLoopback);
    }
    return QStringLiteral("%1:%2").arg(QString::fromLatin1(kLoopback)).arg(port_);
}

std::optional<fs::path> LocalFileServer::confinedPath(const fs::path& root,
                                                      const std::string& requestPath) {
    if (requestPath.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // The URL path starts with "/"; what follows is relative to the root, never absolute.
    const auto start = requestPath.find_first_not_of('/');
    const fs::path relative(start == std::string::npos ? std::string() : requestPath.substr(start));
    for (const auto& part : relative) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(root, ec);
    if (ec) {
        return std::nullopt;
    }
    // Resolves symbolic links, so a link that points out of the root is caught here.
    const fs::path full = fs::weakly_canonical(base / relative, ec);
    if (ec) {
        return std::nullopt;
    }
    auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (b != base.end() && !(b->empty() && std::next(b) == base.end())) {
        return std::nullopt;
    }
    return full;
}

bool LocalFileServer::acceptsHost(const std::string& hostHeader, int port) {
    std::string name = hostHeader;
    std::string portText;
    // "[::1]:8080" keeps its brackets; otherwise the port follows the only colon.
    const auto close = name.rfind(']');
    const auto colon = name.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
        portText = name.substr(colon + 1);
        name.resize(colon);
    }
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name != "127.0.0.1" && name != "localhost" && name != "[::1]") {
        return false;
    }
    if (colon == std::string::npos || (close != std::string::npos && colon < close)) {
        return port == 80;
    }
    if (portText.empty() || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(),
                     [](unsigned char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return std::stoi(portText) == port;
}

void LocalFileServer::answer(const fs::path& root, int port, const HttpRequestHead& head,
                             HttpReply& reply) {
    if (!acceptsHost(head.field("Host"), port)) {
        reply.status = 403;
        return;
    }
    const auto file = confinedPath(root, head.path);
    if (!file) {
        reply.status = 403;
        return;
    }
    const int fd = openRegularFile(*file);
    if (fd < 0) {
        // Out of descriptors says nothing about the file: the client may ask again.
        if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) {
            reply.status = 503;
            reply.set("Retry-After", "1");
            return;
        }
        reply.status = 404;
        return;
    }
    auto body = std::make_shared<HttpFileBody>(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        reply.status = 404;
        return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    reply.set("Accept-Ranges", "bytes");
    const ByteRange range = byteRangeOf(head.field("Range"), size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        reply.status = 416;
        reply.set("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    reply.set("Content-Type", contentType(*file));
    if (range.kind == ByteRange::Kind::Part) {
        reply.status = 206;
        reply.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                       std::to_string(range.last) + "/" + std::to_string(size));
    }
    reply.length = size == 0 ? 0 : range.last - range.first + 1;
    body->offset = range.first;
    reply.file = std::move(body);
}

std::string LocalFileServer::contentType(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".m3u8", "application/vnd.apple.mpegurl"},
        {".m3u", "application/vnd.apple.mpegurl"},
        {".ts", "video/mp2t"},
        {".key", "application/octet-stream"},
        {".mp4", "video/mp4"},
        {".m4s", "video/iso.segment"},
        {".aac", "audio/aac"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".json", "application/json"},
        {".html", "text/html; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
    };
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto it = types.find(ext);
    return it == types.end() ? std::string("application/octet-stream") : it->second;
}

void LocalFileServer::serveFile(const httplib::Request& req, httplib::Response& res,
                                const fs::path& file, std::size_t chunkSize) {
    // The handler computes the one range itself (httplib's own arithmetic does not refuse a range
    // past the end), so httplib must see none left. The request object is the server's own,
    // not a constant.
    auto& ranges = const_cast<httplib::Request&>(req).ranges;
    const httplib::Ranges asked = ranges;
    ranges.clear();

    const int fd = openRegularFile(file);
    if (fd < 0) {
        res.status = 404;
        return;
    }
    auto open = std::make_shared<OpenFile>(fd, chunkSize);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        res.status = 404;
        return;
    }
    const auto size = static_cast<std::int64_t>(st.st_size);
    std::int64_t first = 0;
    std::int64_t last = size - 1;
    res.set_header("Accept-Ranges", "bytes");
    if (asked.size() == 1) {
        const auto [from, to] = asked.front();
        bool ok = true;
        if (from < 0 && to < 0) {
            ok = false;
        } else if (from < 0) { // the last `to` bytes
            ok = to > 0 && size > 0;
            first = std::max<std::int64_t>(0, size - to);
        } else {
            first = from;
            last = to < 0 ? size - 1 : std::min<std::int64_t>(to, size - 1);
            ok = first < size && first <= last;
        }
        if (!ok) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        res.status = 206;
        res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(last) + "/" + std::to_string(size));
    } else {
        res.status = 200;
    }
    const std::string type = contentType(file);
    const auto length = static_cast<std::size_t>(last - first + 1);
    if (length == 0) {
        res.set_content(std::string(), type.c_str());
        return;
    }
    res.set_content_provider(
        length, type, [open, first](std::size_t offset, std::size_t want, httplib::DataSink& sink) {
            const std::size_t n = std::min(want, open->buffer.size());
            const ssize_t got =
                ::pread(open->fd, open->buffer.data(), n, static_cast<off_t>(first + offset));
            if (got <= 0) {
                return false; // the file shrank under us: end the connection, not the process
            }
            return sink.write(open->buffer.data(), static_cast<std::size_t>(got));
        });
}

void LocalFileServer::shutdownConnections(int localPort, int remotePort) {
    if (localPort <= 0) {
        return;
    }
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return;
    }
    const int dirFd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirFd) {
            continue;
        }
        struct stat st {};
        if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) {
            continue;
        }
        const int peer = socketPort(static_cast<int>(fd), true);
        if (peer < 0 || socketPort(static_cast<int>(fd), false) != localPort) {
            continue; // a listening socket, or another port's
        }
        if (remotePort == -1 || peer == remotePort) {
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
        }
    }
    ::closedir(dir);
}

} // namespace kit
