// cpp-httplib clients kept per origin; a client is reused only after a complete request, so a
// stopped or broken connection is never handed to the next transfer.
#include "download/MediaHttpClient.h"

#include <httplib.h>

#include <QFile>
#include <QUrl>

#include <atomic>

namespace {
std::atomic<int> g_timeoutMs{40000};
std::mutex g_caMutex;
std::string g_caPath;
std::atomic<int> g_inFlight{0};

struct InFlightCount {
    InFlightCount() { ++g_inFlight; }
    ~InFlightCount() { --g_inFlight; }
};
} // namespace

int MediaHttpClient::requestsInFlight() {
    return g_inFlight;
}

struct MediaHttpClient::Pool {
    std::mutex mutex;
    std::condition_variable cv;
    int inUse = 0;
    std::vector<std::unique_ptr<httplib::Client>> idle;
};

void MediaHttpClient::Cancel::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_client)
        m_client->stop();
}

MediaHttpClient::MediaHttpClient(int maxPerHost) : m_maxPerHost(maxPerHost) {}
MediaHttpClient::~MediaHttpClient() = default;

void MediaHttpClient::setRequestTimeoutMs(int ms) {
    g_timeoutMs = ms;
}
int MediaHttpClient::requestTimeoutMs() {
    return g_timeoutMs;
}
void MediaHttpClient::setCaCertPath(const QString& path) {
    std::lock_guard lock(g_caMutex);
    g_caPath = path.toStdString();
}

MediaHttpClient::Result MediaHttpClient::get(const QString& url, const QString& referer,
                                             QByteArray* body, Cancel* cancel) {
    body->clear();
    return run(url, referer,
               [body](const char* data, size_t n) {
                   body->append(data, static_cast<qsizetype>(n));
                   return true;
               },
               {}, cancel, {});
}

MediaHttpClient::Result MediaHttpClient::download(const QString& url, const QString& referer,
                                                  const QString& path,
                                                  const std::function<void(qint64)>& received,
                                                  Cancel* cancel) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {false, 0, QStringLiteral("cannot write ") + path};
    bool writeFailed = false;
    Result r = run(
        url, referer,
        [&](const char* data, size_t n) {
            if (file.write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
                writeFailed = true;
                return false;
            }
            return true;
        },
        received, cancel, [](int status) { return status >= 200 && status < 300; });
    if (r.ok && (writeFailed || !file.flush())) {
        r.ok = false;
        r.error = QStringLiteral("write failed");
    }
    file.close();
    return r;
}

MediaHttpClient::Result MediaHttpClient::run(const QString& url, const QString& referer,
                                             const Sink& sink,
                                             const std::function<void(qint64)>& received,
                                             Cancel* cancel,
                                             const std::function<bool(int)>& onStatus) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        u.host().isEmpty())
        return {false, 0, QStringLiteral("bad url")};
    const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
    const std::string origin = (scheme + QStringLiteral("://") + u.host(QUrl::FullyEncoded) +
                                QLatin1Char(':') + QString::number(port))
                                   .toStdString();
    std::string target = u.path(QUrl::FullyEncoded).toStdString();
    if (target.empty())
        target = "/";
    if (u.hasQuery())
        target += "?" + u.query(QUrl::FullyEncoded).toStdString();

    std::shared_ptr<Pool> pool;
    {
        std::lock_guard lock(m_mutex);
        auto& p = m_pools[origin];
        if (!p)
            p = std::make_shared<Pool>();
        pool = p;
    }
    const auto newClient = [&origin] {
        auto c = std::make_unique<httplib::Client>(origin);
        const int ms = g_timeoutMs;
        c->set_connection_timeout(ms / 1000, (ms % 1000) * 1000);
        c->set_read_timeout(ms / 1000, (ms % 1000) * 1000);
        c->set_write_timeout(ms / 1000, (ms % 1000) * 1000);
        c->set_keep_alive(true);
        // Without it a request written in pieces waits for the delayed ACK (40 ms a request).
        c->set_tcp_nodelay(true);
        c->set_follow_location(true);
        c->enable_server_certificate_verification(true);
        std::lock_guard lock(g_caMutex);
        if (!g_caPath.empty())
            c->set_ca_cert_path(g_caPath.c_str());
        return c;
    };
    std::unique_ptr<httplib::Client> client;
    {
        std::unique_lock lock(pool->mutex);
        pool->cv.wait(lock, [&] { return pool->inUse < m_maxPerHost; });
        ++pool->inUse;
        if (!pool->idle.empty()) {
            client = std::move(pool->idle.back());
            pool->idle.pop_back();
        }
    }
    bool reused = client != nullptr;
    if (!client)
        client = newClient();
    const auto attach = [&](httplib::Client* c) {
        if (!cancel)
            return true;
        std::lock_guard lock(cancel->m_mutex);
        cancel->m_client = c;
        return !cancel->m_cancelled;
    };
    if (!attach(client.get())) {
        std::lock_guard lock(cancel->m_mutex);
        cancel->m_client = nullptr;
        std::lock_guard plock(pool->mutex);
        --pool->inUse;
        pool->cv.notify_one();
        return {false, 0, QStringLiteral("cancelled")};
    }

    const InFlightCount counted;
    httplib::Headers headers;
    if (!referer.isEmpty())
        headers.emplace("referer", referer.toStdString());
    qint64 total = 0;
    bool accept = true;
    bool answered = false;
    const auto get = [&] {
        return client->Get(
            target, headers,
            [&](const httplib::Response& response) {
                answered = true;
                accept = !onStatus || onStatus(response.status);
                return true;
            },
            [&](const char* data, size_t n) {
                if (!accept)
                    return true; // an error body is read and dropped
                total += static_cast<qint64>(n);
                if (!sink(data, n))
                    return false;
                if (received)
                    received(total);
                return !(cancel && cancel->isCancelled());
            });
    };
    auto res = get();
    // A kept-alive connection the server closed while it was idle fails before any answer; the
    // request never reached the server, so it is sent once more on a new connection.
    if (!res && reused && !answered && !(cancel && cancel->isCancelled())) {
        client = newClient();
        reused = false;
        if (attach(client.get()))
            res = get();
    }

    Result result;
    if (cancel) {
        std::lock_guard lock(cancel->m_mutex);
        cancel->m_client = nullptr;
        if (cancel->m_cancelled)
            result.error = QStringLiteral("cancelled");
    }
    if (res) {
        result.status = res->status;
        result.ok = result.error.isEmpty() && res->status >= 200 && res->status < 300;
        if (result.ok && res->has_header("Content-Length") &&
            std::stoll(res->get_header_value("Content-Length")) != total)
            result.ok = false;
        if (!result.ok && result.error.isEmpty())
            result.error = QStringLiteral("HTTP %1").arg(res->status);
    } else if (result.error.isEmpty()) {
        result.error = QString::fromStdString(httplib::to_string(res.error()));
    }

    std::lock_guard lock(pool->mutex);
    --pool->inUse;
    if (result.ok)
        pool->idle.push_back(std::move(client));
    pool->cv.notify_one();
    return result;
}
