// A task's download client: blocking GETs (run them on a global queue), at most `maxPerHost` at
// a time per origin, over keep-alive connections from the one bounded pool of idle connections
// that every download of the program shares (kit::PeerConnectionPool), with the referer header,
// verified TLS (the system's authorities and the one the setting "media.tlsCaFile" names),
// cancellation from another thread, and every bound on the peer kept inside the
// transfer: a deadline for the answer's head, a total deadline for small fetches, a stall bound
// for segments, and bounds on the head's and the body's size.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class PeerConnectionPool;
class PeerTransfer;
} // namespace kit

// Part of a resource: `length` bytes from `offset`. An empty range means the whole body.
struct MediaByteRange {
    qint64 offset = 0;
    qint64 length = -1;
    bool isEmpty() const { return length < 0; }
};

class MediaHttpClient {
public:
    // Lets another thread abort the request it is given to. Cancelling before the request
    // starts makes it fail at once. cancel() returns at once, from any thread.
    class Cancel {
    public:
        void cancel();
        bool isCancelled() const { return m_cancelled; }

    private:
        friend class MediaHttpClient;
        std::mutex m_mutex; // guards m_transfer only; never held across a wait
        kit::PeerTransfer* m_transfer = nullptr;
        std::atomic<bool> m_cancelled{false};
    };

    using ByteRange = MediaByteRange;

    struct Result {
        bool ok = false; // transport succeeded and the status is 200-299
        int status = 0;
        QString error;
        bool tooLarge = false;    // the body passed the caller's limit and was not read further
        bool noSpace = false;     // the file system holding the file is full
        bool expired = false;     // a deadline or the stall bound ended the transfer
        bool notWritable = false; // the file could not be made: a read-only or closed folder
        // The address that answered, after redirects: the base of the addresses the body
        // names. Empty when no answer came.
        QString url;
    };

    explicit MediaHttpClient(int maxPerHost = 50);
    ~MediaHttpClient();

    // The most a `get` reads unless told otherwise.
    static constexpr qint64 kDefaultMaxBody = 16 * 1024 * 1024;

    // GET `url` into `body`, at most `maxBytes` of it: a longer body (or a longer announced
    // length) fails with `tooLarge` as soon as it shows. Error statuses still fill `body`. A
    // referer that is not a safe header value is left out. The whole answer, every redirect hop
    // included, must arrive within fetchDeadlineMs() of the request's start, however the peer
    // paces its bytes; otherwise the request is stopped and fails with `expired`. Never throws.
    Result get(const QString& url, const QString& referer, QByteArray* body,
               Cancel* cancel = nullptr, ByteRange range = {}, qint64 maxBytes = kDefaultMaxBody);
    // GET `url` into the file `path`; `received` is called with the bytes received so far. The
    // file is written only while the status is 2xx, in blocks of kWriteBlock bytes; a short body
    // (less than Content-Length) fails; a write refused for lack of space fails with `noSpace`.
    // With a range, only a 206 answer that starts at the range's offset and holds the whole
    // range succeeds. A segment may take long on a slow network, so there is no total deadline:
    // its head must arrive within requestTimeoutMs() and its body must keep above the stall
    // bound; it may hold at most segmentMaxBytes().
    Result download(const QString& url, const QString& referer, const QString& path,
                    const std::function<void(qint64)>& received, Cancel* cancel = nullptr,
                    ByteRange range = {});
    // A decimal byte count as a peer sends it ("123"); nullopt for anything else, never a throw.
    static std::optional<qint64> parseLength(const std::string& text);

    // Bytes a download gathers before it writes them to its file.
    static constexpr qint64 kWriteBlock = 64 * 1024;

    // Time from a request's start until its answer's head has arrived (connection, TLS and
    // redirects included), for every client (40 s unless changed).
    static void setRequestTimeoutMs(int ms);
    static int requestTimeoutMs();
    // A body that arrives slower than `bytesPerSecond` on average over `windowMs` fails (1 KiB/s
    // over 30 s unless changed); a window of 0 turns it off.
    static void setStallBound(qint64 bytesPerSecond, int windowMs);
    // The largest segment a download accepts.
    static constexpr qint64 kSegmentMaxBytes = 1024LL * 1024 * 1024;
    // All header lines of one answer together.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;
    // Redirects followed by one request.
    static constexpr int kMaxRedirects = 5;
    // Total deadline of a `get` (playlists, keys, initialization sections), for every client
    // (60 s unless changed); 0 turns it off.
    static void setFetchDeadlineMs(int ms);
    static int fetchDeadlineMs();
    // Requests of every client that have not returned yet.
    static int requestsInFlight();

private:
    using Sink = std::function<bool(const char*, size_t)>;
    // What to do with an answer's body once its status and announced length (-1 when none) are
    // known: read it, read and drop it (an error body), or end the transfer.
    enum class Body { Read, Drop, Stop };
    using OnAnswer = std::function<Body(int status, qint64 announced)>;
    // `sink` returning false ends the transfer. `deadlineMs` above 0: the whole request must end
    // that long after it starts. `maxBody`: the most body bytes taken from the peer.
    Result run(const QString& url, const QString& referer, const Sink& sink,
               const std::function<void(qint64)>& received, Cancel* cancel,
               const OnAnswer& onAnswer, ByteRange range, int deadlineMs, qint64 maxBody);
    // Waits for one of the origin's `maxPerHost` slots; false when cancelled meanwhile.
    bool takeSlot(const std::string& origin, Cancel* cancel);
    void giveSlot(const std::string& origin);

    std::mutex m_mutex;
    std::condition_variable m_slotFree;
    int m_maxPerHost;
    std::map<std::string, int> m_inUse;
    std::shared_ptr<kit::PeerConnectionPool> m_connections;
};
