// The casting relay's upstream side: each relayed request fetched with cpp-httplib over pooled
// connections, redirects followed and judged hop by hop, bodies streamed to the receiver and
// playlists collected to be rewritten.
#include "kit/cast/CastFetchThreads.h"
#include "kit/cast/CastRelayState.h"
#include "kit/cast/ConnectionBytes.h"
#include "kit/core/Clock.h"
#include "kit/core/WebAddress.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>

namespace kit {

using castrelay::isPlaylistExt;
using castrelay::kPlaylistEntryLimit;
using castrelay::kPlaylistType;

// One upstream response. Its fetching thread reads the head, then either collects the whole body
// (a playlist, to be rewritten) or, once the server's worker has sent our head and lent it the
// connection's sink, writes the body straight to the receiver: one hand-over per response, not
// one per read.
struct CastUpstream {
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
    // The connection the fetch reads (-1 until known) and what it had taken before this answer
    // began: the head's size is watched through them.
    std::atomic<int> fd{-1};
    std::atomic<std::uint64_t> takenBefore{0};

    // On the fetching thread once the request is over: whether its connection may be reused.
    bool finish(bool failedNow) {
        std::lock_guard lock(mutex);
        client = nullptr;
        failed = failedNow;
        headersReady = true;
        done = true;
        changed.notify_all();
        return !failed && !cancelled;
    }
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

namespace {

constexpr std::size_t kWriteBatch = 128 * 1024;         // bytes written to the receiver at once
constexpr std::size_t kPlaylistLimit = 4 * 1024 * 1024; // a larger "playlist" is refused
// Redirects followed for one request.
constexpr int kMaxRedirects = 5;
// What a connection may take for an answer's head (a TLS handshake and read-ahead included):
// the HTTP library bounds each header line, not how many come.
constexpr std::uint64_t kHeadLimit = 64 * 1024;
// How often a waiting worker looks at its fetch's deadline and head.
constexpr auto kWatchPeriod = std::chrono::milliseconds(5);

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

// Where a redirect answer sends the request, resolved against the address that answered; nothing
// when the answer is no redirect.
std::optional<QUrl> redirectTarget(int status, const httplib::Headers& headers, const QUrl& from) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    const std::string location = headerValue(headers, "Location");
    if (location.empty())
        return std::nullopt;
    return from.resolved(QUrl(QString::fromStdString(location)));
}

// The request target for `url`: its path and query, as they were written.
std::string pathAndQueryOf(const QUrl& url) {
    const std::string target =
        url.path(QUrl::FullyEncoded).toStdString() +
        (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toStdString() : std::string());
    return target.empty() || target[0] != '/' ? "/" + target : target;
}

// The addresses an HLS playlist names: its URI lines and URI attributes.
qsizetype referenceCount(const QByteArray& text) {
    qsizetype count = text.count("URI=\"");
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf('\n', from);
        if (end < 0)
            end = text.size();
        qsizetype i = from;
        while (i < end && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i < end && text[i] != '#')
            ++count;
        from = end + 1;
    }
    return count;
}

// On the fetching thread, before the request: lends `client` to cancel() and lets the waiting
// worker watch what its connection takes (a pooled connection's socket now, a new one as it is
// made). False when the fetch was cancelled already.
bool lendClient(httplib::Client& client, const std::shared_ptr<CastUpstream>& up) {
    // Before cancel() can reach the client, which may close its socket.
    if (const int fd = client.socket(); fd != INVALID_SOCKET) {
        up->takenBefore = bytesTakenFrom(fd).value_or(0);
        up->fd = fd;
    }
    client.set_socket_options([weak = std::weak_ptr<CastUpstream>(up)](socket_t fd) {
        if (auto u = weak.lock()) {
            u->takenBefore = 0;
            u->fd = fd;
        }
    });
    std::lock_guard lock(up->mutex);
    if (up->cancelled)
        return false;
    up->client = &client;
    return true;
}

// Waits on the receiver's worker until `ready` holds or the fetch is cancelled. A fetch past
// `deadline` (kit clock), or, while `head`, whose connection took more than kHeadLimit for the
// head, is cancelled: then the status to answer, else 0.
int awaitFetch(std::unique_lock<std::mutex>& lock, CastUpstream& up, std::int64_t deadline,
               bool head, const std::function<bool()>& ready) {
    while (!ready() && !up.cancelled) {
        int cut = 0;
        if (nowMs() >= deadline) {
            cut = 504;
        } else if (head) {
            const auto taken = bytesTakenFrom(up.fd);
            if (taken && *taken > up.takenBefore + kHeadLimit)
                cut = 502;
        }
        if (cut) {
            lock.unlock();
            up.cancel();
            lock.lock();
            return cut;
        }
        up.changed.wait_for(lock, kWatchPeriod);
    }
    return 0;
}

} // namespace

void CastRelay::State::giveBack(const QUrl& url, std::shared_ptr<httplib::Client> client) {
    const QString origin = url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded);
    std::lock_guard lock(poolMutex);
    if (idleClients.size() < 16)
        idleClients.emplace(origin, std::move(client));
}

std::shared_ptr<httplib::Client>
CastRelay::State::clientFor(const QUrl& url, const std::optional<std::string>& pinned) {
    const QString origin = url.scheme() + QStringLiteral("://") + url.authority(QUrl::FullyEncoded);
    std::shared_ptr<httplib::Client> client;
    {
        std::lock_guard lock(poolMutex);
        if (auto it = idleClients.find(origin); it != idleClients.end()) {
            client = std::move(it->second);
            idleClients.erase(it);
        }
    }
    if (!client)
        client = newClient(origin);
    if (pinned)
        client->set_hostname_addr_map({{url.host().toStdString(), *pinned}});
    return client;
}

std::shared_ptr<httplib::Client> CastRelay::State::newClient(const QString& origin) const {
    auto client = std::make_shared<httplib::Client>(origin.toStdString());
    client->set_connection_timeout(10, 0);
    client->set_read_timeout(15, 0);
    // Redirects are the relay's to judge (serveBody).
    client->set_follow_location(false);
    client->set_decompress(false);
    client->set_keep_alive(true);
    client->enable_server_certificate_verification(true);
    if (!caFile.isEmpty())
        client->set_ca_cert_path(caFile.toStdString());
    return client;
}

httplib::Headers CastRelay::State::upstreamHeaders(const Headers& fields) {
    httplib::Headers out;
    // Values come from the backend: a line break would start a header of their own choosing.
    static const QRegularExpression unsafe(QStringLiteral("[\\r\\n\\x00]"));
    for (const auto& [name, value] : fields)
        if (!name.contains(unsafe) && !value.contains(unsafe) && !name.trimmed().isEmpty())
            out.emplace(name.toStdString(), value.toStdString());
    return out;
}

void CastRelay::State::watch(const std::shared_ptr<CastUpstream>& up) {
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

void CastRelay::State::serveBody(const HttpRequestHead& req, HttpReply& res, const Item& entry) {
    const std::string range = req.field("Range");
    const bool playlistByName = isPlaylistExt(entry.ext);
    // Redirects are followed here, not by the HTTP client, so that each target is judged as an
    // address a playlist names is (a redirect may point anywhere, this machine included) and
    // gets the item's header fields only when it is on one of the items' own hosts.
    QUrl url = entry.url;
    const std::int64_t deadline = nowMs() + fetchDeadlineMs;
    for (int hop = 0;; ++hop) {
        Hop h;
        h.url = url;
        h.deadline = deadline;
        if (!mayConnect(url, hop == 0 && entry.own, h.pinned)) {
            res.status = 403;
            return;
        }
        h.headers = upstreamHeaders(hop == 0 ? entry.headers->fields
                                             : headersFor(url, entry.headers)->fields);
        // The range goes upstream as it is.
        if (!range.empty() && !playlistByName)
            h.headers.emplace("Range", range);
        const std::optional<QUrl> next = req.method == "HEAD" && !playlistByName
                                             ? serveHead(h, res)
                                             : serveGet(h, entry, playlistByName, res);
        if (!next)
            return;
        if (hop == kMaxRedirects) {
            res.status = 502;
            return;
        }
        url = *next;
    }
}

std::optional<QUrl> CastRelay::State::serveHead(const Hop& hop, HttpReply& res) {
    // On a fetch thread, so that this worker can hold the fetch to its deadline and bounds.
    auto up = std::make_shared<CastUpstream>();
    fetchers().run([up, self = shared_from_this(), url = hop.url,
                    client = clientFor(hop.url, hop.pinned), pathAndQuery = pathAndQueryOf(hop.url),
                    headers = hop.headers]() mutable {
        if (!lendClient(*client, up))
            return;
        auto r = client->Head(pathAndQuery.c_str(), headers);
        if (r) {
            std::lock_guard lock(up->mutex);
            up->status = r->status;
            up->headers = r->headers;
        }
        if (up->finish(!r || (r->status != 200 && r->status != 206)))
            self->giveBack(url, std::move(client));
    });
    watch(up);
    std::unique_lock lock(up->mutex);
    if (const int cut = awaitFetch(lock, *up, hop.deadline, true, [&] { return up->done; })) {
        res.status = cut;
        return std::nullopt;
    }
    if (!up->cancelled)
        if (auto next = redirectTarget(up->status, up->headers, hop.url))
            return next;
    if (up->failed || up->cancelled) {
        res.status = up->status == 416 ? 416 : 502;
        return std::nullopt;
    }
    res.status = up->status;
    for (const char* name : {"Content-Length", "Content-Range", "Accept-Ranges", "Content-Type"})
        if (const auto v = headerValue(up->headers, name); !v.empty())
            res.set(name, v);
    return std::nullopt;
}

std::optional<QUrl> CastRelay::State::serveGet(const Hop& hop, const Item& entry,
                                               bool playlistByName, HttpReply& res) {
    auto up = std::make_shared<CastUpstream>();
    fetchers().run([up, self = shared_from_this(), url = hop.url,
                    client = clientFor(hop.url, hop.pinned), pathAndQuery = pathAndQueryOf(hop.url),
                    headers = hop.headers, playlistByName]() mutable {
        std::string batch;
        batch.reserve(kWriteBatch);
        if (!lendClient(*client, up))
            return;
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
        if (up->finish(!result || (result->status != 200 && result->status != 206)))
            self->giveBack(url, std::move(client));
    });

    watch(up);
    std::unique_lock lock(up->mutex);
    if (const int cut =
            awaitFetch(lock, *up, hop.deadline, true, [&] { return up->headersReady; })) {
        res.status = cut;
        return std::nullopt;
    }
    if (!up->cancelled)
        if (auto next = redirectTarget(up->status, up->headers, hop.url)) {
            lock.unlock();
            up->cancel();
            return next;
        }
    if (up->cancelled || (up->status != 200 && up->status != 206)) {
        const bool unsatisfiable = up->status == 416;
        lock.unlock();
        up->cancel();
        res.status = unsatisfiable ? 416 : 502;
        return std::nullopt;
    }
    if (up->collect) {
        if (const int cut = awaitFetch(lock, *up, hop.deadline, false, [&] { return up->done; })) {
            res.status = cut;
            return std::nullopt;
        }
        if (up->failed || up->cancelled) {
            lock.unlock();
            up->cancel();
            res.status = 502;
            return std::nullopt;
        }
        const QByteArray body = QByteArray::fromStdString(up->body);
        lock.unlock();
        if (referenceCount(body) > kPlaylistEntryLimit) {
            res.status = 502;
            return std::nullopt;
        }
        // Relative addresses are resolved against where the playlist was in the end.
        const QByteArray rewritten = rewritePlaylist(body, hop.url, [this, &entry](const QUrl& u) {
            if (!kit::isWebAddress(u) || !mayFetch(u))
                return QStringLiteral("/cast/%1/refused").arg(QString::fromStdString(token));
            return pathFor(u, headersFor(u, entry.headers), false);
        });
        res.status = 200;
        res.set("Content-Type", kPlaylistType);
        res.body = rewritten.toStdString();
        return std::nullopt;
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
        explicit CancelOnDrop(std::shared_ptr<CastUpstream> u) : up(std::move(u)) {}
        CancelOnDrop(const CancelOnDrop&) = delete;
        CancelOnDrop& operator=(const CancelOnDrop&) = delete;
        ~CancelOnDrop() { up->cancel(); }
        std::shared_ptr<CastUpstream> up;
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
            return std::nullopt;
        }
        res.length = n;
    }
    return std::nullopt;
}

} // namespace kit
