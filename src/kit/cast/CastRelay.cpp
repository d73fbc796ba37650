// The casting relay over our read-only HTTP server (cpp-httplib fetches upstream): access
// checks, the path table, upstream streaming and playlist rewriting.
#include "kit/cast/CastRelay.h"

#include "kit/cast/CastFetchThreads.h"
#include "kit/core/WebAddress.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/MediaTlsCaFile.h"
#include "kit/core/Timer.h"
#include "kit/net/LocalFileServer.h"
#include "kit/net/ReadOnlyHttpServer.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include <netdb.h>
#include <sys/socket.h>

namespace kit {

namespace {

constexpr std::size_t kWriteBatch = 128 * 1024;         // bytes written to the receiver at once
constexpr std::size_t kPlaylistLimit = 4 * 1024 * 1024; // a larger "playlist" is refused
constexpr const char* kPlaylistType = "application/vnd.apple.mpegurl";

QString extensionOf(const QUrl& url) {
    const QString name = url.path().section(QLatin1Char('/'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("bin");
    const QString ext = name.mid(dot + 1).toLower();
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,8}$"));
    return plain.match(ext).hasMatch() ? ext : QStringLiteral("bin");
}

bool isPlaylistExt(const QString& ext) {
    return ext == QLatin1String("m3u8") || ext == QLatin1String("m3u");
}

std::string randomToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

// One upstream response. Its fetching thread reads the head, then either collects the whole body
// (a playlist, to be rewritten) or, once the server's worker has sent our head and lent it the
// connection's sink, writes the body straight to the receiver: one hand-over per response, not
// one per read.
struct Upstream {
    std::mutex mutex;
    std::condition_variable changed;
    bool headersReady = false;
    int status = 0;
    httplib::Headers headers;
    bool collect = false; // a playlist: the body is kept whole in `body`
    std::string body;
    const HttpBodyWriter* sink = nullptr; // lent by the worker while it waits
    bool writing = false;                 // the fetching thread is inside sink->write
    httplib::Client* client = nullptr;    // while the fetch runs
    bool done = false;
    bool failed = false;
    std::atomic<bool> cancelled{false};

    // Ends the fetch promptly, also one waiting for a silent server.
    void cancel() {
        std::lock_guard lock(mutex);
        cancelled = true;
        if (client)
            client->stop();
        changed.notify_all();
    }
    // Writes a batch to the lent sink; false once there is none or the receiver is gone.
    bool flush(std::string& batch) {
        {
            std::lock_guard lock(mutex);
            if (cancelled || !sink)
                return false;
            writing = true;
        }
        const bool ok = (*sink)(batch.data(), batch.size());
        batch.clear();
        std::lock_guard lock(mutex);
        writing = false;
        changed.notify_all();
        return ok;
    }
};

std::string headerValue(const httplib::Headers& headers, const char* name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == std::strlen(name) &&
            std::equal(key.begin(), key.end(), name, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    }
    return {};
}

} // namespace

struct CastRelay::State : std::enable_shared_from_this<CastRelay::State> {
    struct Entry {
        QUrl url;
        Headers headers;
        QString ext;
        bool own = false; // the cast item itself, not an address a playlist named
    };
    std::mutex mutex;
    std::string token;
    std::string client;
    std::string origin; // "http://ADDR:PORT"
    QString caFile;
    std::map<int, Entry> entries;
    std::map<std::pair<QString, QString>, int> numbers; // (url, headers text) -> n
    // The cast items' own origins ("scheme://host:port") and hosts.
    std::set<QString> ownOrigins;
    std::set<QString> ownHosts;
    std::function<bool(const QHostAddress&)> isThisMachine;
    int next = 0;
    std::atomic<std::int64_t> lastUse{0};
    std::atomic<int> inFlight{0};

    QString pathFor(const QUrl& url, const Headers& headers, bool own);
    void handle(const HttpRequestHead& req, HttpReply& res);
    // Whether an address a playlist names may be fetched, judged from the address alone.
    bool mayFetch(const QUrl& url);
    // For an address a playlist named: the address its host resolves to, or nothing when it is
    // this machine's (or does not resolve).
    std::optional<std::string> resolvedElsewhere(const QUrl& url);
    // The item's header fields for an address a playlist named: only for the items' own hosts.
    Headers headersFor(const QUrl& url, const Headers& itemHeaders);
    // Fetches in progress, so that closing ends them instead of waiting for their servers.
    std::mutex liveMutex;
    std::vector<std::weak_ptr<Upstream>> live;
    bool closing = false;
    void watch(const std::shared_ptr<Upstream>& up);
    void cancelAll();
    void serveBody(const HttpRequestHead& req, HttpReply& res, const Entry& entry);
    // Upstream connections are kept alive and reused: a new connection per segment costs more
    // than the segment's bytes on a fast network.
    std::shared_ptr<httplib::Client> clientFor(const QUrl& url);
    void giveBack(const QUrl& url, std::shared_ptr<httplib::Client> client);
    std::mutex poolMutex;
    std::multimap<QString, std::shared_ptr<httplib::Client>> idleClients;
    httplib::Headers upstreamHeaders(const Entry& entry) const;
};

namespace {

QString originOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(port);
}

} // namespace

bool CastRelay::isThisMachine(const QHostAddress& address) {
    QHostAddress a = address;
    bool mapped = false;
    if (const quint32 v4 = a.toIPv4Address(&mapped); mapped)
        a = QHostAddress(v4);
    if (a.isNull() || a.isLoopback() || a.isLinkLocal() || a == QHostAddress::AnyIPv4 ||
        a == QHostAddress::AnyIPv6 || a.isMulticast() || a.isBroadcast())
        return true;
    const auto own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& o) {
        return o.isEqual(a, QHostAddress::TolerantConversion);
    });
}

bool CastRelay::State::mayFetch(const QUrl& url) {
    {
        std::lock_guard lock(mutex);
        if (ownOrigins.count(originOf(url)))
            return true;
    }
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return false;
    QHostAddress literal;
    if (literal.setAddress(host))
        return !isThisMachine(literal);
    return true; // a name: judged by what it resolves to when fetched
}

std::optional<std::string> CastRelay::State::resolvedElsewhere(const QUrl& url) {
    const std::string host = url.host().toStdString();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    std::optional<std::string> first;
    bool local = false;
    for (addrinfo* a = found; a; a = a->ai_next) {
        QHostAddress address(a->ai_addr);
        if (isThisMachine(address))
            local = true;
        else if (!first)
            first = address.toString().toStdString();
    }
    ::freeaddrinfo(found);
    if (local)
        return std::nullopt;
    return first;
}

CastRelay::Headers CastRelay::State::headersFor(const QUrl& url, const Headers& itemHeaders) {
    std::lock_guard lock(mutex);
    return ownHosts.count(url.host().toLower()) ? itemHeaders : Headers{};
}

QString CastRelay::State::pathFor(const QUrl& url, const Headers& headers, bool own) {
    std::lock_guard lock(mutex);
    if (own) {
        ownOrigins.insert(originOf(url));
        ownHosts.insert(url.host().toLower());
    }
    QString headersText;
    for (const auto& [name, value] : headers)
        headersText += name + QLatin1Char('\n') + value + QLatin1Char('\n');
    const auto key = std::make_pair(url.toString(QUrl::FullyEncoded), headersText);
    int n = 0;
    if (auto it = numbers.find(key); it != numbers.end()) {
        n = it->second;
        entries.at(n).own = entries.at(n).own || own;
    } else {
        n = ++next;
        numbers.emplace(key, n);
        entries.emplace(n, Entry{url, headers, extensionOf(url), own});
    }
    return QStringLiteral("/cast/%1/%2.%3")
        .arg(QString::fromStdString(token))
        .arg(n)
        .arg(entries.at(n).ext);
}

void CastRelay::State::giveBack(const QUrl& url, std::shared_ptr<httplib::Client> client) {
    const QString origin = url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded);
    std::lock_guard lock(poolMutex);
    if (idleClients.size() < 16)
        idleClients.emplace(origin, std::move(client));
}

std::shared_ptr<httplib::Client> CastRelay::State::clientFor(const QUrl& url) {
    const QString origin = url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded);
    {
        std::lock_guard lock(poolMutex);
        if (auto it = idleClients.find(origin); it != idleClients.end()) {
            auto client = std::move(it->second);
            idleClients.erase(it);
            return client;
        }
    }
    auto client = std::make_shared<httplib::Client>(origin.toStdString());
    client->set_connection_timeout(10, 0);
    client->set_read_timeout(15, 0);
    client->set_follow_location(true);
    client->set_decompress(false);
    client->set_keep_alive(true);
    client->enable_server_certificate_verification(true);
    if (!caFile.isEmpty())
        client->set_ca_cert_path(caFile.toStdString());
    return client;
}

httplib::Headers CastRelay::State::upstreamHeaders(const Entry& entry) const {
    httplib::Headers out;
    // Values come from the backend: a line break would start a header of their own choosing.
    static const QRegularExpression unsafe(QStringLiteral("[\\r\\n\\x00]"));
    for (const auto& [name, value] : entry.headers)
        if (!name.contains(unsafe) && !value.contains(unsafe) && !name.trimmed().isEmpty())
            out.emplace(name.toStdString(), value.toStdString());
    return out;
}

void CastRelay::State::watch(const std::shared_ptr<Upstream>& up) {
    std::lock_guard lock(liveMutex);
    std::erase_if(live, [](const auto& w) { return w.expired(); });
    live.push_back(up);
    if (closing)
        up->cancel();
}

void CastRelay::State::cancelAll() {
    std::lock_guard lock(liveMutex);
    closing = true;
    for (const auto& w : live)
        if (auto up = w.lock())
            up->cancel();
    live.clear();
}

void CastRelay::State::handle(const HttpRequestHead& req, HttpReply& res) {
    // Connections from other peers are closed before they are read; this is the second lock.
    if (req.peer != client) {
        res.status = 403;
        return;
    }
    ++inFlight;
    struct Done {
        State* s;
        ~Done() {
            s->lastUse = nowMs();
            --s->inFlight;
        }
    } done{this};
    lastUse = nowMs();

    // "/cast/<token>/<n>.<ext>"
    static const QRegularExpression shape(
        QStringLiteral("^/cast/([0-9a-f]{32})/([0-9]{1,9})\\.([a-z0-9]{1,8})$"));
    const auto m = shape.match(QString::fromStdString(req.path));
    std::optional<Entry> entry;
    if (m.hasMatch()) {
        std::lock_guard lock(mutex);
        const auto it = entries.find(m.captured(2).toInt());
        if (m.captured(1).toStdString() == token && it != entries.end() &&
            it->second.ext == m.captured(3))
            entry = it->second;
    }
    if (!entry) {
        res.status = 404;
        return;
    }
    serveBody(req, res, *entry);
}

void CastRelay::State::serveBody(const HttpRequestHead& req, HttpReply& res, const Entry& entry) {
    // An address a playlist named is fetched only when it is not this machine's (a name is
    // pinned to the address that was checked); the item's own origins always are.
    std::optional<std::string> pinned;
    bool ownOrigin = entry.own;
    if (!ownOrigin) {
        std::lock_guard lock(mutex);
        ownOrigin = ownOrigins.count(originOf(entry.url)) > 0;
    }
    if (!ownOrigin) {
        QHostAddress literal;
        if (!mayFetch(entry.url)) {
            res.status = 403;
            return;
        }
        if (!literal.setAddress(entry.url.host())) {
            pinned = resolvedElsewhere(entry.url);
            if (!pinned) {
                res.status = 403;
                return;
            }
        }
    }
    httplib::Headers headers = upstreamHeaders(entry);
    // The range goes upstream as it is.
    const std::string range = req.field("Range");
    const bool playlistByName = isPlaylistExt(entry.ext);
    if (!range.empty() && !playlistByName)
        headers.emplace("Range", range);
    const std::string target =
        entry.url.path(QUrl::FullyEncoded).toStdString() +
        (entry.url.hasQuery() ? "?" + entry.url.query(QUrl::FullyEncoded).toStdString()
                              : std::string());
    const std::string pathAndQuery = target.empty() || target[0] != '/' ? "/" + target : target;

    if (req.method == "HEAD" && !playlistByName) {
        auto client = clientFor(entry.url);
        if (pinned)
            client->set_hostname_addr_map({{entry.url.host().toStdString(), *pinned}});
        auto head = std::make_shared<Upstream>(); // only so that closing can cut it short
        head->client = client.get();
        watch(head);
        auto r = client->Head(pathAndQuery.c_str(), headers);
        {
            std::lock_guard lock(head->mutex);
            head->client = nullptr;
        }
        if (!r || (r->status != 200 && r->status != 206)) {
            res.status = r && r->status == 416 ? 416 : 502;
            return;
        }
        res.status = r->status;
        for (const char* name :
             {"Content-Length", "Content-Range", "Accept-Ranges", "Content-Type"})
            if (const auto v = headerValue(r->headers, name); !v.empty())
                res.set(name, v);
        giveBack(entry.url, std::move(client));
        return;
    }

    auto up = std::make_shared<Upstream>();
    auto fetchClient = clientFor(entry.url);
    if (pinned)
        fetchClient->set_hostname_addr_map({{entry.url.host().toStdString(), *pinned}});
    fetchers().run([up, self = shared_from_this(), url = entry.url, client = std::move(fetchClient),
                    pathAndQuery, headers, playlistByName]() mutable {
        std::string batch;
        batch.reserve(kWriteBatch);
        {
            std::lock_guard lock(up->mutex);
            if (up->cancelled)
                return;
            up->client = client.get();
        }
        auto result = client->Get(
            pathAndQuery.c_str(), headers,
            [up, playlistByName](const httplib::Response& r) {
                std::unique_lock lock(up->mutex);
                up->status = r.status;
                up->headers = r.headers;
                up->collect =
                    playlistByName ||
                    headerValue(r.headers, "Content-Type").find("mpegurl") != std::string::npos;
                up->headersReady = true;
                up->changed.notify_all();
                if (r.status != 200 && r.status != 206)
                    return false;
                if (!up->collect)
                    up->changed.wait(lock, [&] { return up->sink || up->cancelled; });
                return !up->cancelled;
            },
            [up, &batch](const char* data, std::size_t length) {
                if (up->collect) {
                    std::lock_guard lock(up->mutex);
                    up->body.append(data, length);
                    return !up->cancelled && up->body.size() <= kPlaylistLimit;
                }
                // Reads come in small pieces; writing each as it comes would cost a segment
                // and a wake-up of the receiver per piece.
                batch.append(data, length);
                if (batch.size() < kWriteBatch)
                    return !up->cancelled.load();
                return up->flush(batch);
            });
        if (result && !batch.empty() && !up->flush(batch))
            result = httplib::Result(nullptr, httplib::Error::Write);
        std::lock_guard lock(up->mutex);
        up->client = nullptr;
        up->failed = !result || (result->status != 200 && result->status != 206);
        if (!up->failed && !up->cancelled)
            self->giveBack(url, std::move(client));
        up->headersReady = true;
        up->done = true;
        up->changed.notify_all();
    });

    watch(up);
    std::unique_lock lock(up->mutex);
    up->changed.wait(lock, [&] { return up->headersReady || up->cancelled; });
    if (up->cancelled || (up->status != 200 && up->status != 206)) {
        const bool unsatisfiable = up->status == 416;
        lock.unlock();
        up->cancel();
        res.status = unsatisfiable ? 416 : 502;
        return;
    }
    if (up->collect) {
        up->changed.wait(lock, [&] { return up->done || up->cancelled; });
        if (up->failed || up->cancelled) {
            lock.unlock();
            up->cancel();
            res.status = 502;
            return;
        }
        const QByteArray body = QByteArray::fromStdString(up->body);
        lock.unlock();
        const QByteArray rewritten =
            rewritePlaylist(body, entry.url, [this, &entry](const QUrl& u) {
                if (!kit::isWebAddress(u) || !mayFetch(u))
                    return QStringLiteral("/cast/%1/refused").arg(QString::fromStdString(token));
                return pathFor(u, headersFor(u, entry.headers), false);
            });
        res.status = 200;
        res.set("Content-Type", kPlaylistType);
        res.body = rewritten.toStdString();
        return;
    }

    res.status = up->status;
    for (const char* name : {"Content-Range", "Accept-Ranges", "Content-Encoding"})
        if (const auto v = headerValue(up->headers, name); !v.empty())
            res.set(name, v);
    const std::string length = headerValue(up->headers, "Content-Length");
    const std::string type = headerValue(up->headers, "Content-Type");
    const std::string contentType = type.empty() ? "application/octet-stream" : type;
    lock.unlock();

    // Lends the writer to the fetching thread and waits for the whole body. An answer that never
    // streams (the client left first) ends the fetch when it is dropped.
    struct CancelOnDrop {
        explicit CancelOnDrop(std::shared_ptr<Upstream> u) : up(std::move(u)) {}
        CancelOnDrop(const CancelOnDrop&) = delete;
        CancelOnDrop& operator=(const CancelOnDrop&) = delete;
        ~CancelOnDrop() { up->cancel(); }
        std::shared_ptr<Upstream> up;
    };
    res.set("Content-Type", contentType);
    res.stream = [up, drop = std::make_shared<CancelOnDrop>(up)](const HttpBodyWriter& write) {
        std::unique_lock l(up->mutex);
        if (up->cancelled)
            return false;
        up->sink = &write;
        up->changed.notify_all();
        // Once cancelled the fetching thread may still sit in a read; it never writes again.
        up->changed.wait(l, [&] { return up->done || (up->cancelled && !up->writing); });
        up->sink = nullptr;
        const bool ok = !up->failed && !up->cancelled;
        l.unlock();
        up->cancel();
        return ok;
    };
    char* end = nullptr;
    const unsigned long long n = length.empty() ? 0 : std::strtoull(length.c_str(), &end, 10);
    if (!length.empty() && end && *end == '\0') {
        if (n == 0) {
            up->cancel();
            res.stream = nullptr;
            return;
        }
        res.length = n;
    }
}

CastRelay::CastRelay() : CastRelay(Options{}) {}

CastRelay::CastRelay(Options options) : m_options(options) {}

CastRelay::~CastRelay() {
    close();
}

bool CastRelay::open(const QString& bindAddress, const QString& clientAddress) {
    close();
    auto state = std::make_shared<State>();
    state->token = randomToken();
    state->client = clientAddress.toStdString();
    state->caFile = mediaTlsCaFile();
    state->lastUse = nowMs();

    state->isThisMachine = m_options.isThisMachine
                               ? m_options.isThisMachine
                               : std::function<bool(const QHostAddress&)>(&isThisMachine);

    ReadOnlyHttpServer::Options serverOptions;
    serverOptions.threadCount = std::max<std::size_t>(m_options.threadCount, 2);
    serverOptions.keepAliveMs = m_options.keepAliveSeconds * 1000;
    serverOptions.headDeadlineMs = m_options.headDeadlineMs;
    serverOptions.headLimit = m_options.headLimit;
    // Any other device on the network is closed before a byte of it is read.
    serverOptions.acceptPeer = [client = state->client](const std::string& peer) {
        return peer == client;
    };
    auto server = std::make_unique<ReadOnlyHttpServer>(
        serverOptions,
        [state](const HttpRequestHead& req, HttpReply& res) { state->handle(req, res); });
    const int port = server->bind(bindAddress.toStdString(), 0);
    if (port <= 0)
        return false;
    state->origin = "http://" + bindAddress.toStdString() + ":" + std::to_string(port);
    m_state = std::move(state);
    m_server = std::move(server);
    m_bind = bindAddress;
    m_port = port;
    // The socket listens already: connections wait in its backlog until the threads run.
    m_server->start();
    armIdleTimer(m_options.idleCloseMs);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        m_quitWatch = std::make_unique<QObject>();
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_quitWatch.get(),
                         [this] { close(); });
    }
    return true;
}

void CastRelay::armIdleTimer(std::int64_t delayMs) {
    if (m_idle)
        m_idle->cancel();
    std::weak_ptr<State> alive = m_state;
    m_idle = OneShot::after(delayMs, mainQueue(), [this, alive] {
        if (alive.lock() == m_state && m_state)
            idleCheck();
    });
}

void CastRelay::idleCheck() {
    const std::int64_t idle = nowMs() - m_state->lastUse;
    if (m_state->inFlight > 0) {
        armIdleTimer(m_options.idleCloseMs);
    } else if (idle >= m_options.idleCloseMs) {
        close();
    } else {
        armIdleTimer(m_options.idleCloseMs - idle);
    }
}

void CastRelay::close() {
    // Deferred: close() may run inside the watch's own slot.
    if (m_quitWatch)
        m_quitWatch.release()->deleteLater();
    if (m_idle) {
        m_idle->cancel();
        m_idle.reset();
    }
    if (!m_server)
        return;
    m_state->cancelAll();
    m_server->stop();
    m_server.reset();
    m_state.reset();
    m_port = 0;
}

bool CastRelay::isOpen() const {
    return m_server != nullptr;
}

int CastRelay::port() const {
    return m_port;
}

QString CastRelay::token() const {
    return m_state ? QString::fromStdString(m_state->token) : QString();
}

QString CastRelay::addItem(const QUrl& url, const Headers& headers) {
    if (!m_state || !kit::isWebAddress(url))
        return {};
    return QString::fromStdString(m_state->origin) + m_state->pathFor(url, headers, true);
}

QString CastRelay::contentTypeFor(const QUrl& url) {
    const QString ext = extensionOf(url);
    if (isPlaylistExt(ext))
        return QString::fromLatin1(kPlaylistType);
    return QString::fromStdString(
        LocalFileServer::contentType(std::filesystem::path("x." + ext.toStdString())));
}

} // namespace kit
