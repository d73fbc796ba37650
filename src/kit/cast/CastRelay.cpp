// The casting relay over our read-only HTTP server: opening and closing, access checks and the
// path table. Upstream fetches are in CastRelayFetch.cpp, playlist rewriting in
// CastRelayPlaylist.cpp.
#include "kit/cast/CastRelay.h"

#include "kit/cast/CastRelayState.h"
#include "kit/core/WebAddress.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/MediaTlsCaFile.h"
#include "kit/core/Timer.h"
#include "kit/net/LocalFileServer.h"
#include "kit/net/ReadOnlyHttpServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>

namespace kit {

using castrelay::isPlaylistExt;
using castrelay::kPlaylistEntryLimit;
using castrelay::kPlaylistType;
using castrelay::originOf;

namespace {

// The addresses playlists named that the relay remembers; the least recently named or served
// go first. A few of the largest playlists fit, so a live playlist whose entries are all new at
// each fetch cannot grow the table for as long as the cast runs.
constexpr std::size_t kTableLimit = 3 * kPlaylistEntryLimit;
// And in bytes: addresses may be long (a relative one resolved against a long playlist address).
constexpr std::size_t kTableBytes = 48 * 1024 * 1024;
// What an entry costs besides its address's characters: its nodes in the maps and the list.
constexpr std::size_t kEntryCost = 320;

// The extension of the path's last part when it is 1 to 8 letters and digits, else "bin".
QString extensionOf(const QUrl& url) {
    const QString path = url.path();
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || path.indexOf(QLatin1Char('/'), dot) >= 0)
        return QStringLiteral("bin");
    const QString ext = path.mid(dot + 1).toLower();
    const bool plain =
        !ext.isEmpty() && ext.size() <= 8 && std::all_of(ext.begin(), ext.end(), [](QChar c) {
            return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                   (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        });
    return plain ? ext : QStringLiteral("bin");
}

std::string randomToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
}

} // namespace

namespace castrelay {

bool isPlaylistExt(const QString& ext) {
    return ext == QLatin1String("m3u8") || ext == QLatin1String("m3u");
}

QString originOf(const QUrl& url) {
    return QString::fromStdString(kit::webOrigin(url.toString(QUrl::FullyEncoded).toStdString()));
}

} // namespace castrelay

bool CastRelay::isThisMachine(const QHostAddress& address) {
    QHostAddress a = address;
    bool mapped = false;
    if (const quint32 v4 = a.toIPv4Address(&mapped); mapped)
        a = QHostAddress(v4);
    if (a.isNull() || a.isLoopback() || a.isLinkLocal() || a == QHostAddress::AnyIPv4 ||
        a == QHostAddress::AnyIPv6 || a.isMulticast() || a.isBroadcast())
        return true;
    // Reading the interfaces costs about 0.1 ms, which a playlist of 20,000 literal addresses
    // would pay at each of its refreshes; an address added meanwhile counts within a second.
    static std::mutex mutex;
    static QList<QHostAddress> own;
    static std::chrono::steady_clock::time_point readAt;
    std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (own.isEmpty() || now - readAt >= std::chrono::seconds(1)) {
        own = QNetworkInterface::allAddresses();
        readAt = now;
    }
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& o) {
        return o.isEqual(a, QHostAddress::TolerantConversion);
    });
}

bool CastRelay::State::mayFetch(const QUrl& url) {
    const QString host = url.host().toLower();
    {
        std::lock_guard lock(mutex);
        // An item's own origin is on one of its own hosts: most addresses need no origin built.
        if (ownHosts.count(host) && ownOrigins.count(originOf(url)))
            return true;
    }
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return false;
    QHostAddress literal;
    if (literal.setAddress(host))
        return !isThisMachine(literal);
    return true; // a name: judged by what it resolves to when fetched
}

std::shared_ptr<const CastRelay::State::HeaderSet>
CastRelay::State::headersFor(const QUrl& url, const std::shared_ptr<const HeaderSet>& item) {
    std::lock_guard lock(mutex);
    return ownHosts.count(url.host().toLower()) ? item : noHeaders;
}

std::shared_ptr<const CastRelay::State::HeaderSet>
CastRelay::State::headerSetFor(const Headers& fields) {
    if (fields.isEmpty())
        return noHeaders;
    QString text;
    for (const auto& [name, value] : fields)
        text += name + QLatin1Char('\n') + value + QLatin1Char('\n');
    if (auto it = headerSets.find(text); it != headerSets.end())
        if (auto set = it->second.lock())
            return set;
    std::erase_if(headerSets, [](const auto& kept) { return kept.second.expired(); });
    auto set = std::make_shared<const HeaderSet>(HeaderSet{fields, text, ++nextHeaderSet});
    headerSets[text] = set;
    return set;
}

QString CastRelay::State::addItem(const QUrl& url, const Headers& headers) {
    std::shared_ptr<const HeaderSet> set;
    {
        std::lock_guard lock(mutex);
        ownOrigins.insert(originOf(url));
        ownHosts.insert(url.host().toLower());
        set = headerSetFor(headers);
    }
    return pathFor(url, set, true);
}

QString CastRelay::State::pathFor(const QUrl& url, const std::shared_ptr<const HeaderSet>& headers,
                                  bool own) {
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(url.toString(QUrl::FullyEncoded), headers->id);
    int n = 0;
    if (auto it = numbers.find(key); it != numbers.end()) {
        n = it->second;
        Entry& entry = entries.at(n);
        if (own && !entry.own) {
            recent.erase(entry.place);
            recentBytes -= entry.bytes;
            entry.own = true;
        }
        touch(entry);
    } else {
        n = ++next;
        Entry entry{headers, extensionOf(url), own, numbers.emplace(key, n).first, {}, 0};
        entry.bytes = kEntryCost + std::size_t(key.first.size() + entry.ext.size()) * sizeof(QChar);
        if (!own) {
            entry.place = recent.insert(recent.end(), n);
            recentBytes += entry.bytes;
        }
        entries.emplace(n, std::move(entry));
        // The newest entry stays even when it alone is past the bound in bytes.
        while (recent.size() > kTableLimit ||
               (recentBytes > kTableBytes && recent.size() > rewriting.size() + 1)) {
            if (rewriting.count(recent.front())) {
                recent.splice(recent.end(), recent, recent.begin());
                continue;
            }
            const auto oldest = entries.find(recent.front());
            recentBytes -= oldest->second.bytes;
            numbers.erase(oldest->second.key);
            entries.erase(oldest);
            recent.pop_front();
        }
    }
    const QString& ext = entries.at(n).ext;
    QString path;
    path.reserve(qsizetype(token.size()) + ext.size() + 20);
    path += QLatin1String("/cast/");
    path += QLatin1String(token.data(), qsizetype(token.size()));
    path += QLatin1Char('/');
    path += QString::number(n);
    path += QLatin1Char('.');
    path += ext;
    return path;
}

void CastRelay::State::touch(Entry& entry) {
    if (!entry.own)
        recent.splice(recent.end(), recent, entry.place);
}

void CastRelay::State::handle(const HttpRequestHead& req, HttpReply& res) {
    // Connections from other peers are closed before they are read; this is the second lock.
    if (req.peer != client) {
        res.status = 403;
        return;
    }
    // The server keeps this until the answer's last byte went: a streamed answer (one long file
    // read in one request) keeps the relay open for as long as it streams.
    ++answers;
    res.hold = std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) {
        self->lastUse = nowMs();
        --self->answers;
    });
    lastUse = nowMs();

    // "/cast/<token>/<n>.<ext>"
    static const QRegularExpression shape(
        QStringLiteral("^/cast/([0-9a-f]{32})/([0-9]{1,9})\\.([a-z0-9]{1,8})$"));
    const auto m = shape.match(QString::fromStdString(req.path));
    std::optional<Item> item;
    if (m.hasMatch()) {
        std::lock_guard lock(mutex);
        const auto it = entries.find(m.captured(2).toInt());
        if (m.captured(1).toStdString() == token && it != entries.end() &&
            it->second.ext == m.captured(3)) {
            // A live playlist the receiver keeps fetching stays while its own entries come and go.
            Entry& entry = it->second;
            touch(entry);
            item =
                Item{it->first, QUrl(entry.key->first.first), entry.headers, entry.ext, entry.own};
        }
    }
    if (!item) {
        res.status = 404;
        return;
    }
    // Each fetch holds a thread for as long as it runs: a receiver asking without end gets
    // refused here rather than open threads without end.
    if (fetches.fetch_add(1) >= maxFetches) {
        --fetches;
        res.status = 503;
        res.set("Retry-After", "1");
        return;
    }
    serveBody(req, res, *item);
}

bool CastRelay::State::mayConnect(const sockaddr* address, const std::string& hopUrl) {
    {
        std::lock_guard lock(mutex);
        if (ownOrigins.count(originOf(QUrl(QString::fromStdString(hopUrl)))))
            return true;
    }
    return !isThisMachine(QHostAddress(address));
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
    state->fetchDeadlineMs = m_options.fetchDeadlineMs;
    state->stallMinBytesPerSecond = m_options.stallMinBytesPerSecond;
    state->stallWindowMs = m_options.stallWindowMs;
    state->maxFetches = std::max<std::size_t>(m_options.maxFetches, 1);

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

void CastRelay::hold(bool held) {
    if (held == m_held || !m_state)
        return;
    m_held = held;
    // The idle limit counts from the end of the cast, not from the receiver's last request.
    if (!held)
        m_state->lastUse = nowMs();
}

void CastRelay::idleCheck() {
    const std::int64_t idle = nowMs() - m_state->lastUse;
    // Idle only once unheld, no answer streams and no fetch runs; the last to end moved `lastUse`.
    if (m_held || m_state->answers > 0 || m_state->fetches > 0) {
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
    m_held = false;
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

int CastRelay::inUse() const {
    return m_state ? m_state->answers.load() + int(m_state->fetches.load()) : 0;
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
    return QString::fromStdString(m_state->origin) + m_state->addItem(url, headers);
}

QString CastRelay::contentTypeFor(const QUrl& url) {
    const QString ext = extensionOf(url);
    if (isPlaylistExt(ext))
        return QString::fromLatin1(kPlaylistType);
    return QString::fromStdString(
        LocalFileServer::contentType(std::filesystem::path("x." + ext.toStdString())));
}

} // namespace kit
