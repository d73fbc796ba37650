// A task's download client: blocking GETs (run them on a global queue) over a pool of
// keep-alive connections per origin, at most `maxPerHost` at a time, with the referer header,
// a request time-out, a total deadline for small fetches, verified TLS and cancellation from
// another thread.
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

namespace httplib {
class Client;
}

// Part of a resource: `length` bytes from `offset`. An empty range means the whole body.
struct MediaByteRange {
    qint64 offset = 0;
    qint64 length = -1;
    bool isEmpty() const { return length < 0; }
};

class MediaHttpClient {
public:
    // Lets another thread abort the request it is given to. Cancelling before the request
    // starts makes it fail at once.
    class Cancel {
    public:
        void cancel();
        bool isCancelled() const { return m_cancelled; }

    private:
        friend class MediaHttpClient;
        std::mutex m_mutex;
        httplib::Client* m_client = nullptr;
        std::atomic<bool> m_cancelled{false};
    };

    using ByteRange = MediaByteRange;

    struct Result {
        bool ok = false; // transport succeeded and the status is 200-299
        int status = 0;
        QString error;
        bool tooLarge = false; // the body passed the caller's limit and was not read further
        bool noSpace = false;  // the file system holding the file is full
        bool expired = false;  // the fetch deadline passed before the answer was complete
    };

    explicit MediaHttpClient(int maxPerHost = 50);
    ~MediaHttpClient();

    // The most a `get` reads unless told otherwise.
    static constexpr qint64 kDefaultMaxBody = 16 * 1024 * 1024;

    // GET `url` into `body`, at most `maxBytes` of it: a longer body (or a longer announced
    // length) fails with `tooLarge` as soon as it shows. Error statuses still fill `body`. A
    // referer that is not a safe header value is left out. The whole answer must arrive within
    // fetchDeadlineMs() of the request's start, however the peer paces its bytes; otherwise the
    // request is stopped and fails with `expired`. Never throws.
    Result get(const QString& url, const QString& referer, QByteArray* body,
               Cancel* cancel = nullptr, ByteRange range = {}, qint64 maxBytes = kDefaultMaxBody);
    // GET `url` into the file `path`; `received` is called with the bytes received so far. The
    // file is written only while the status is 2xx, in blocks of kWriteBlock bytes; a short body
    // (less than Content-Length) fails; a write refused for lack of space fails with `noSpace`.
    // With a range, only a 206 answer that starts at the range's offset and holds the whole
    // range succeeds. Only the per-read time-out applies: a segment may take long on a slow
    // network.
    Result download(const QString& url, const QString& referer, const QString& path,
                    const std::function<void(qint64)>& received, Cancel* cancel = nullptr,
                    ByteRange range = {});
    // A decimal byte count as a peer sends it ("123"); nullopt for anything else, never a throw.
    static std::optional<qint64> parseLength(const std::string& text);

    // Bytes a download gathers before it writes them to its file.
    static constexpr qint64 kWriteBlock = 64 * 1024;

    // Time-out of connecting and of every read, for every client (40 s unless changed).
    static void setRequestTimeoutMs(int ms);
    static int requestTimeoutMs();
    // Total deadline of a `get` (playlists, keys, initialization sections), for every client
    // (60 s unless changed); 0 turns it off.
    static void setFetchDeadlineMs(int ms);
    static int fetchDeadlineMs();
    // Requests of every client that have not returned yet.
    static int requestsInFlight();
    // A CA bundle for TLS; empty uses the system's.
    static void setCaCertPath(const QString& path);

private:
    struct Pool;
    using Sink = std::function<bool(const char*, size_t)>;
    // What to do with an answer's body once its status and announced length (-1 when none) are
    // known: read it, read and drop it (an error body), or end the transfer.
    enum class Body { Read, Drop, Stop };
    using OnAnswer = std::function<Body(int status, qint64 announced)>;
    // `sink` returning false ends the transfer.
    // `deadlineMs` above 0: the request is stopped that long after it starts.
    Result run(const QString& url, const QString& referer, const Sink& sink,
               const std::function<void(qint64)>& received, Cancel* cancel,
               const OnAnswer& onAnswer, ByteRange range, int deadlineMs = 0);
    Result runUnguarded(const QString& url, const QString& referer, const Sink& sink,
                        const std::function<void(qint64)>& received, Cancel* cancel,
                        const OnAnswer& onAnswer, ByteRange range, int deadlineMs);
    std::mutex m_mutex;
    int m_maxPerHost;
    std::map<std::string, std::shared_ptr<Pool>> m_pools;
};
