// cpp-httplib clients kept per origin; a client is reused only after a complete request, so a
// stopped or broken connection is never handed to the next transfer.
#include "download/MediaHttpClient.h"

#include "kit/core/HeaderField.h"
#include "kit/core/WebAddress.h"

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

std::optional<qint64> MediaHttpClient::parseLength(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::size_t end = text.size();
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    if (i == end || end - i > 18)
        return std::nullopt;
    qint64 value = 0;
    for (; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

MediaHttpClient::Result MediaHttpClient::get(const QString& url, const QString& referer,
                                             QByteArray* body, Cancel* cancel, ByteRange range,
                                             qint64 maxBytes) {
    body->clear();
    bool tooLarge = false;
    Result r = run(
        url, referer,
        [body, maxBytes, &tooLarge](const char* data, size_t n) {
            if (body->size() + static_cast<qint64>(n) > maxBytes) {
                tooLarge = true;
                return false;
            }
            body->append(data, static_cast<qsizetype>(n));
            return true;
        },
        {}, cancel,
        [maxBytes, &tooLarge](int, qint64 announced) {
            tooLarge = announced > maxBytes;
            return tooLarge ? Body::Stop : Body::Read;
        },
        range);
    if (tooLarge) {
        r.ok = false;
        r.tooLarge = true;
        r.error = QStringLiteral("body larger than %1 bytes").arg(maxBytes);
        body->clear();
    }
    return r;
}

MediaHttpClient::Result MediaHttpClient::download(const QString& url, const QString& referer,
                                                  const QString& path,
                                                  const std::function<void(qint64)>& received,
                                                  Cancel* cancel, ByteRange range) {
    QFile file(path);
    // Unbuffered, and a short write is followed by one for the rest: a disk that fills part-way
    // through a write then fails that second write with ENOSPC, which Qt reports as a resource
    // error; a buffered flush that stops short reports a plain write error instead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return {false, 0, QStringLiteral("cannot write ") + path, false,
                file.error() == QFileDevice::ResourceError};
    bool writeFailed = false;
    Result r = run(
        url, referer,
        [&](const char* data, size_t n) {
            for (qint64 done = 0; done < static_cast<qint64>(n);) {
                const qint64 written = file.write(data + done, static_cast<qint64>(n) - done);
                if (written <= 0) {
                    writeFailed = true;
                    return false;
                }
                done += written;
            }
            return true;
        },
        received, cancel,
        [range](int status, qint64) {
            const bool wanted =
                range.isEmpty() ? status >= 200 && status < 300 : status == 206;
            return wanted ? Body::Read : Body::Drop;
        },
        range);
    if (!writeFailed && !file.flush())
        writeFailed = true;
    if (writeFailed) {
        r.ok = false;
        r.error = QStringLiteral("write failed: ") + file.errorString();
        // Qt reports ENOSPC (and a full quota) as a resource error.
        r.noSpace = file.error() == QFileDevice::ResourceError;
    }
    file.close();
    return r;
}

// Whatever a peer sends, a transfer ends in a result: nothing it does may throw past here.
MediaHttpClient::Result
MediaHttpClient::run(const QString& url, const QString& referer, const Sink& sink,
                     const std::function<void(qint64)>& received, Cancel* cancel,
                     const OnAnswer& onAnswer, ByteRange range) {
    try {
        return runUnguarded(url, referer, sink, received, cancel, onAnswer, range);
    } catch (const std::exception& e) {
        return {false, 0, QStringLiteral("transfer failed: ") + QString::fromUtf8(e.what())};
    } catch (...) {
        return {false, 0, QStringLiteral("transfer failed")};
    }
}

MediaHttpClient::Result
MediaHttpClient::runUnguarded(const QString& url, const QString& referer, const Sink& sink,
                              const std::function<void(qint64)>& received, Cancel* cancel,
                              const OnAnswer& onAnswer, ByteRange range) {
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    if (!kit::isWebAddress(u))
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
    // The slot goes back to the pool on every way out, a throw included; a client goes back to
    // the idle list only after a complete request.
    bool keepClient = false;
    struct SlotReturn {
        std::function<void()> fn;
        ~SlotReturn() { fn(); }
    } slotReturn{[&] {
        if (cancel) {
            std::lock_guard lock(cancel->m_mutex);
            cancel->m_client = nullptr;
        }
        std::lock_guard lock(pool->mutex);
        --pool->inUse;
        if (keepClient && client)
            pool->idle.push_back(std::move(client));
        pool->cv.notify_one();
    }};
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
    if (!attach(client.get()))
        return {false, 0, QStringLiteral("cancelled")};

    const InFlightCount counted;
    httplib::Headers headers;
    if (!referer.isEmpty() && kit::isSafeHeaderValue(referer))
        headers.emplace("referer", referer.toStdString());
    if (!range.isEmpty())
        headers.emplace("Range", "bytes=" + std::to_string(range.offset) + "-" +
                                     std::to_string(range.offset + range.length - 1));
    qint64 total = 0;
    bool accept = true;
    bool answered = false;
    bool rangeOk = range.isEmpty();
    const auto get = [&] {
        return client->Get(
            target, headers,
            [&](const httplib::Response& response) {
                answered = true;
                const Body body =
                    onAnswer ? onAnswer(response.status,
                                        response.has_header("Content-Length")
                                            ? parseLength(response.get_header_value(
                                                              "Content-Length"))
                                                  .value_or(-1)
                                            : -1)
                             : Body::Read;
                if (body == Body::Stop)
                    return false;
                accept = body == Body::Read;
                if (!range.isEmpty()) {
                    // "bytes START-END/TOTAL": the answer must start where the range does.
                    const std::string cr = response.get_header_value("Content-Range");
                    const auto dash = cr.find('-');
                    const std::string prefix = "bytes ";
                    rangeOk =
                        response.status == 206 && cr.rfind(prefix, 0) == 0 &&
                        dash != std::string::npos &&
                        parseLength(cr.substr(prefix.size(), dash - prefix.size())) == range.offset;
                }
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
        auto fresh = newClient();
        const bool go = attach(fresh.get()); // before the old client is destroyed
        client = std::move(fresh);
        reused = false;
        if (go)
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
        result.ok = result.error.isEmpty() && res->status >= 200 && res->status < 300 && rangeOk;
        // A body shorter or longer than announced, or an announcement that is not a number,
        // is a failed transfer.
        if (result.ok && res->has_header("Content-Length") &&
            parseLength(res->get_header_value("Content-Length")) != total)
            result.ok = false;
        if (result.ok && !range.isEmpty() && total != range.length)
            result.ok = false;
        if (!result.ok && result.error.isEmpty())
            result.error = res->status >= 200 && res->status < 300 && rangeOk
                               ? QStringLiteral("incomplete body")
                               : QStringLiteral("HTTP %1").arg(res->status);
    } else if (result.error.isEmpty()) {
        result.error = QString::fromStdString(httplib::to_string(res.error()));
    }
    keepClient = result.ok;
    return result;
}
