// The download engine's requests as peer transfers: each bound is enforced inside the transfer,
// so a deadline never depends on stopping a blocking call from another thread.
#include "download/MediaHttpClient.h"

#include "kit/core/HeaderField.h"
#include "kit/core/MediaTlsCaFile.h"
#include "kit/core/WebAddress.h"
#include "kit/net/PeerTransfer.h"

#include <QFile>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {
std::atomic<int> g_timeoutMs{40000};
std::atomic<int> g_deadlineMs{60000};
std::atomic<qint64> g_stallRate{1024};
std::atomic<int> g_stallWindowMs{30000};
std::atomic<int> g_inFlight{0};

struct InFlightCount {
    InFlightCount() { ++g_inFlight; }
    ~InFlightCount() { --g_inFlight; }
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

bool isNotWritable(int error) {
    return error == EROFS || error == EACCES || error == EPERM;
}
} // namespace

int MediaHttpClient::requestsInFlight() {
    return g_inFlight;
}

void MediaHttpClient::Cancel::cancel() {
    m_cancelled = true;
    // PeerTransfer::cancel only flags and wakes the transfer: safe under this short lock, which
    // keeps the transfer from going away meanwhile.
    std::lock_guard lock(m_mutex);
    if (m_transfer)
        m_transfer->cancel();
}

// Every download of the program shares one pool, so idle connections are bounded in number and
// age across all tasks, and a client (a task's) holds none of its own.
static std::shared_ptr<kit::PeerConnectionPool> downloadConnections() {
    // Never destroyed: transfers may still run on other threads while the program exits.
    static const auto* pool =
        new std::shared_ptr<kit::PeerConnectionPool>(std::make_shared<kit::PeerConnectionPool>());
    return *pool;
}

MediaHttpClient::MediaHttpClient(int maxPerHost)
    : m_maxPerHost(maxPerHost), m_connections(downloadConnections()) {}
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
void MediaHttpClient::setStallBound(qint64 bytesPerSecond, int windowMs) {
    g_stallRate = bytesPerSecond;
    g_stallWindowMs = windowMs;
}

std::optional<qint64> MediaHttpClient::parseLength(const std::string& text) {
    return kit::parseByteCount(text);
}

MediaHttpClient::Result MediaHttpClient::get(const QString& url, const QString& referer,
                                             QByteArray* body, Cancel* cancel, ByteRange range,
                                             qint64 maxBytes) {
    body->clear();
    Result r = run(
        url, referer,
        [body](const char* data, size_t n) {
            body->append(data, static_cast<qsizetype>(n));
            return true;
        },
        {}, cancel, [](int, qint64) { return Body::Read; }, range, g_deadlineMs, maxBytes);
    if (r.tooLarge) {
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
        Result r;
        r.error = QStringLiteral("cannot write ") + path;
        r.noSpace = isNoSpace(error);
        r.notWritable = isNotWritable(error);
        return r;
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
        range, 0, kSegmentMaxBytes);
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
                                             ByteRange range, int deadlineMs, qint64 maxBody) {
    const QUrl u(url);
    if (!kit::isWebAddress(u))
        return {false, 0, QStringLiteral("bad url")};
    const std::string origin = kit::webOrigin(url.toStdString());
    if (origin.empty())
        return {false, 0, QStringLiteral("bad url")};
    if (!takeSlot(origin, cancel))
        return {false, 0, QStringLiteral("cancelled")};
    struct SlotReturn {
        MediaHttpClient* client;
        const std::string& origin;
        ~SlotReturn() { client->giveSlot(origin); }
    } slotReturn{this, origin};
    const InFlightCount counted;

    kit::PeerTransfer transfer(m_connections);
    // Attached before the transfer starts and detached before it goes: a cancel from another
    // thread reaches it in between, or has already set the flag checked here.
    struct Attach {
        Cancel* cancel;
        explicit Attach(Cancel* c, kit::PeerTransfer* t) : cancel(c) {
            if (!cancel)
                return;
            std::lock_guard lock(cancel->m_mutex);
            cancel->m_transfer = t;
            if (cancel->m_cancelled)
                t->cancel();
        }
        ~Attach() {
            if (!cancel)
                return;
            std::lock_guard lock(cancel->m_mutex);
            cancel->m_transfer = nullptr;
        }
    } attach(cancel, &transfer);

    kit::PeerTransfer::Options o;
    // Read at each request, as playback and casting read it, so a change applies at once.
    o.caFile = kit::mediaTlsCaFile().toStdString();
    if (!range.isEmpty()) {
        o.rangeOffset = range.offset;
        o.rangeLength = range.length;
    }
    if (!referer.isEmpty() && kit::isSafeHeaderValue(referer))
        o.fields.push_back("Referer: " + referer.toStdString());
    o.totalDeadlineMs = deadlineMs;
    o.headDeadlineMs = g_timeoutMs;
    o.stallMinBytesPerSecond = g_stallRate;
    o.stallWindowMs = g_stallWindowMs;
    o.maxHeadBytes = static_cast<std::size_t>(kMaxHeadBytes);
    o.maxBodyBytes = maxBody;
    o.maxRedirects = kMaxRedirects;

    qint64 total = 0;
    bool accept = true;
    bool rangeOk = range.isEmpty();
    std::optional<qint64> announced;
    bool badLength = false;
    o.onHead = [&](const kit::PeerTransfer::Head& head) {
        announced = head.contentLength();
        badLength = head.field("Content-Length") && !announced;
        const Body body = onAnswer ? onAnswer(head.status, announced.value_or(-1)) : Body::Read;
        if (body == Body::Stop)
            return false;
        accept = body == Body::Read;
        if (!range.isEmpty()) {
            // "bytes START-END/TOTAL": the answer must start where the range does.
            const std::string cr = head.field("Content-Range").value_or(std::string());
            const auto dash = cr.find('-');
            const std::string prefix = "bytes ";
            rangeOk = head.status == 206 && cr.rfind(prefix, 0) == 0 && dash != std::string::npos &&
                      parseLength(cr.substr(prefix.size(), dash - prefix.size())) == range.offset;
        }
        return true;
    };
    o.onBody = [&](const char* data, size_t n) {
        if (!accept)
            return kit::PeerTransfer::BodyAction::Continue; // an error body is read and dropped
        total += static_cast<qint64>(n);
        if (!sink(data, n))
            return kit::PeerTransfer::BodyAction::Stop;
        if (received)
            received(total);
        return kit::PeerTransfer::BodyAction::Continue;
    };

    const kit::PeerTransfer::Result t = transfer.run(url.toStdString(), o);
    using Outcome = kit::PeerTransfer::Outcome;
    Result result;
    result.status = t.status;
    result.url = QString::fromStdString(t.url);
    switch (t.outcome) {
    case Outcome::Complete:
        break;
    case Outcome::Cancelled:
        result.error = QStringLiteral("cancelled");
        break;
    case Outcome::TotalDeadline:
        result.error = QStringLiteral("no complete answer within %1 ms").arg(deadlineMs);
        result.expired = true;
        break;
    case Outcome::HeadDeadline:
    case Outcome::Stalled:
        result.error = QString::fromStdString(t.error);
        result.expired = true;
        break;
    case Outcome::BodyTooLarge:
        result.error = QString::fromStdString(t.error);
        result.tooLarge = true;
        break;
    default:
        result.error = QString::fromStdString(t.error);
        break;
    }
    if (cancel && cancel->isCancelled()) {
        result.error = QStringLiteral("cancelled");
        result.expired = false;
    }
    if (!result.error.isEmpty())
        return result;
    result.ok = t.status >= 200 && t.status < 300 && rangeOk;
    // A body shorter or longer than announced, or an announcement that is not a number, is a
    // failed transfer.
    if (result.ok && (badLength || (announced && *announced != total)))
        result.ok = false;
    if (result.ok && !range.isEmpty() && total != range.length)
        result.ok = false;
    if (!result.ok)
        result.error = t.status >= 200 && t.status < 300 && rangeOk
                           ? QStringLiteral("incomplete body")
                           : QStringLiteral("HTTP %1").arg(t.status);
    return result;
}

bool MediaHttpClient::takeSlot(const std::string& origin, Cancel* cancel) {
    std::unique_lock lock(m_mutex);
    // A cancel does not signal this wait, so it looks at the flag every short while.
    while (m_inUse[origin] >= m_maxPerHost) {
        if (cancel && cancel->isCancelled())
            return false;
        m_slotFree.wait_for(lock, std::chrono::milliseconds(50));
    }
    ++m_inUse[origin];
    return true;
}

void MediaHttpClient::giveSlot(const std::string& origin) {
    {
        std::lock_guard lock(m_mutex);
        if (--m_inUse[origin] <= 0)
            m_inUse.erase(origin);
    }
    m_slotFree.notify_all();
}
