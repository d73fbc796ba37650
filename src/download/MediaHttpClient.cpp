// cpp-httplib clients kept per origin; a client is reused only after a complete request, so a
// stopped or broken connection is never handed to the next transfer.
#include "download/MediaHttpClient.h"

#include "kit/core/HeaderField.h"
#include "kit/core/WebAddress.h"

#include <httplib.h>

#include <QFile>
#include <QUrl>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<int> g_timeoutMs{40000};
std::atomic<int> g_deadlineMs{60000};
std::mutex g_caMutex;
std::string g_caPath;
std::atomic<int> g_inFlight{0};

struct InFlightCount {
    InFlightCount() { ++g_inFlight; }
    ~InFlightCount() { --g_inFlight; }
};

// Stops requests whose total deadline passed: one thread for the process, asleep until the
// nearest deadline. A stop that lands before the request's socket is in use is lost (the
// library only shuts a socket down while a request holds it), so an expired request is stopped
// again every short while until it returns.
class DeadlineWatch {
public:
    using Clock = std::chrono::steady_clock;

    static DeadlineWatch& instance() {
        static auto* watch = new DeadlineWatch; // lives for the process, as its thread does
        return *watch;
    }

    // Registers `stopper` for the request in progress; the entry must be removed before the
    // stopper is destroyed.
    std::uint64_t add(Clock::time_point when, MediaHttpClient::Cancel* stopper) {
        std::lock_guard lock(m_mutex);
        const std::uint64_t id = ++m_next;
        m_entries.emplace(id, Entry{when, stopper});
        m_cv.notify_one();
        return id;
    }
    void remove(std::uint64_t id) {
        std::lock_guard lock(m_mutex);
        m_entries.erase(id);
    }

private:
    struct Entry {
        Clock::time_point when;
        MediaHttpClient::Cancel* stopper;
    };
    static constexpr std::chrono::milliseconds kRestop{100};

    DeadlineWatch() {
        std::thread([this] { loop(); }).detach();
    }
    void loop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const auto now = Clock::now();
            auto next = Clock::time_point::max();
            for (auto& [id, entry] : m_entries) {
                if (entry.when <= now) {
                    // Under the lock, so the stopper cannot be removed and destroyed meanwhile.
                    entry.stopper->cancel();
                    entry.when = now + kRestop;
                }
                next = std::min(next, entry.when);
            }
            if (next == Clock::time_point::max())
                m_cv.wait(lock);
            else
                m_cv.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::uint64_t m_next = 0;
    std::map<std::uint64_t, Entry> m_entries;
};

// Writes all of `data` to `fd`, resuming after a signal or a short write; false with errno set.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool isNoSpace(int error) {
    return error == ENOSPC || error == EDQUOT;
}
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
void MediaHttpClient::setFetchDeadlineMs(int ms) {
    g_deadlineMs = ms;
}
int MediaHttpClient::fetchDeadlineMs() {
    return g_deadlineMs;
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
        range, g_deadlineMs);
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
    // The body arrives in pieces of a few KiB; one write call per piece made the system calls
    // the larger part of a transfer over loopback. Gathered into blocks, and written with the
    // plain call, so that a full disk shows as ENOSPC at the block that hits it.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        return {false, 0, QStringLiteral("cannot write ") + path, false, isNoSpace(error)};
    }
    std::string block;
    block.reserve(static_cast<size_t>(kWriteBlock));
    int writeError = 0;
    const auto flush = [&] {
        if (!block.empty() && !writeAll(fd, block.data(), static_cast<qint64>(block.size())))
            writeError = errno;
        block.clear();
        return writeError == 0;
    };
    Result r = run(
        url, referer,
        [&](const char* data, size_t n) {
            if (block.size() + n > static_cast<size_t>(kWriteBlock) && !flush())
                return false;
            if (n < static_cast<size_t>(kWriteBlock)) {
                block.append(data, n);
                return true;
            }
            if (writeAll(fd, data, static_cast<qint64>(n)))
                return true;
            writeError = errno;
            return false;
        },
        received, cancel,
        [range](int status, qint64) {
            const bool wanted = range.isEmpty() ? status >= 200 && status < 300 : status == 206;
            return wanted ? Body::Read : Body::Drop;
        },
        range);
    flush();
    if (::close(fd) != 0 && writeError == 0 && errno != EINTR)
        writeError = errno;
    if (writeError != 0) {
        r.ok = false;
        r.error =
            QStringLiteral("write failed: ") + QString::fromLocal8Bit(std::strerror(writeError));
        r.noSpace = isNoSpace(writeError);
    }
    return r;
}

// Whatever a peer sends, a transfer ends in a result: nothing it does may throw past here.
MediaHttpClient::Result MediaHttpClient::run(const QString& url, const QString& referer,
                                             const Sink& sink,
                                             const std::function<void(qint64)>& received,
                                             Cancel* cancel, const OnAnswer& onAnswer,
                                             ByteRange range, int deadlineMs) {
    try {
        return runUnguarded(url, referer, sink, received, cancel, onAnswer, range, deadlineMs);
    } catch (const std::exception& e) {
        return {false, 0, QStringLiteral("transfer failed: ") + QString::fromUtf8(e.what())};
    } catch (...) {
        return {false, 0, QStringLiteral("transfer failed")};
    }
}

MediaHttpClient::Result MediaHttpClient::runUnguarded(const QString& url, const QString& referer,
                                                      const Sink& sink,
                                                      const std::function<void(qint64)>& received,
                                                      Cancel* cancel, const OnAnswer& onAnswer,
                                                      ByteRange range, int deadlineMs) {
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
    // The caller's cancel and the deadline's stopper both stop the request's client. The
    // deadline counts from here, once a connection slot is free, and its entry is removed
    // before the stopper goes (declared after it).
    Cancel expiry;
    struct DeadlineEntry {
        std::uint64_t id = 0;
        ~DeadlineEntry() {
            if (id)
                DeadlineWatch::instance().remove(id);
        }
    } deadline;
    const std::array<Cancel*, 2> stoppers{cancel, deadlineMs > 0 ? &expiry : nullptr};
    const auto stopped = [&] { return (cancel && cancel->isCancelled()) || expiry.isCancelled(); };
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
        for (Cancel* stopper : stoppers)
            if (stopper) {
                std::lock_guard lock(stopper->m_mutex);
                stopper->m_client = nullptr;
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
        bool go = true;
        for (Cancel* stopper : stoppers)
            if (stopper) {
                std::lock_guard lock(stopper->m_mutex);
                stopper->m_client = c;
                go = go && !stopper->m_cancelled;
            }
        return go;
    };
    if (deadlineMs > 0)
        deadline.id = DeadlineWatch::instance().add(
            DeadlineWatch::Clock::now() + std::chrono::milliseconds(deadlineMs), &expiry);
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
                    onAnswer
                        ? onAnswer(response.status,
                                   response.has_header("Content-Length")
                                       ? parseLength(response.get_header_value("Content-Length"))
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
                    return !stopped(); // an error body is read and dropped
                total += static_cast<qint64>(n);
                if (!sink(data, n))
                    return false;
                if (received)
                    received(total);
                return !stopped();
            });
    };
    auto res = get();
    // A kept-alive connection the server closed while it was idle fails before any answer; the
    // request never reached the server, so it is sent once more on a new connection.
    if (!res && reused && !answered && !stopped()) {
        auto fresh = newClient();
        const bool go = attach(fresh.get()); // before the old client is destroyed
        client = std::move(fresh);
        reused = false;
        if (go)
            res = get();
    }

    Result result;
    for (Cancel* stopper : stoppers)
        if (stopper) {
            std::lock_guard lock(stopper->m_mutex);
            stopper->m_client = nullptr;
        }
    if (cancel && cancel->isCancelled())
        result.error = QStringLiteral("cancelled");
    else if (expiry.isCancelled()) {
        result.error = QStringLiteral("no complete answer within %1 ms").arg(deadlineMs);
        result.expired = true;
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
