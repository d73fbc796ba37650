// The casting relay's upstream side: each relayed request fetched by a peer transfer on a fetch
// thread of its own, redirects followed and judged hop by hop inside the transfer, bodies handed
// to the receiver's connection without holding a server worker, playlists collected whole to be
// rewritten.
#include "kit/cast/CastFetchThreads.h"
#include "kit/cast/CastRelayState.h"
#include "kit/core/Clock.h"
#include "kit/core/WebAddress.h"

#include <QRegularExpression>

#include <cctype>
#include <condition_variable>
#include <optional>
#include <string_view>

namespace kit {

using castrelay::isPlaylistExt;
using castrelay::kPlaylistEntryLimit;
using castrelay::kPlaylistType;

namespace {

constexpr std::size_t kPlaylistLimit = 4 * 1024 * 1024; // a larger "playlist" is refused
// Redirects followed for one request.
constexpr int kMaxRedirects = 5;
// An upstream answer's status line and header fields together, each redirect's included.
constexpr std::size_t kHeadLimit = 64 * 1024;
// Past the fetch deadline, the server answers 504 itself after this long should the transfer not
// have ended by then.
constexpr int kLastResortMs = 1000;
// A body the upstream ends early is asked again from the byte it reached. An attempt that brought
// fewer bytes than this counts as fruitless, and after this many fruitless ones in a row the
// receiver's answer is cut: a server that drops every connection at once, or after a few bytes,
// costs a few requests, not a loop.
constexpr std::int64_t kResumeProgressBytes = 64 * 1024;
constexpr int kMaxFruitlessResumes = 3;

bool isSuccess(int status) {
    return status == 200 || status == 206;
}

// The receiver's answer when the fetch ended before a usable head.
int statusFor(const PeerTransfer::Result& result) {
    switch (result.outcome) {
    case PeerTransfer::Outcome::HeadDeadline:
    case PeerTransfer::Outcome::TotalDeadline:
        return 504;
    case PeerTransfer::Outcome::AddressRefused:
    case PeerTransfer::Outcome::RedirectRefused:
        return 403;
    default:
        return result.status == 416 ? 416 : 502;
    }
}

// "bytes FIRST-LAST/TOTAL" ("*" for an unknown total, then -1); nullopt for any other shape.
struct ByteRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t total = -1;
};
std::optional<ByteRange> parseContentRange(const std::string& text) {
    const std::string prefix = "bytes ";
    const auto dash = text.find('-');
    const auto slash = text.find('/');
    if (text.rfind(prefix, 0) != 0 || dash == std::string::npos || slash == std::string::npos ||
        dash > slash)
        return std::nullopt;
    const auto first = parseByteCount(std::string_view(text).substr(6, dash - 6));
    const auto last = parseByteCount(std::string_view(text).substr(dash + 1, slash - dash - 1));
    const std::string_view total = std::string_view(text).substr(slash + 1);
    const auto whole = total == "*" ? std::optional<std::int64_t>(-1) : parseByteCount(total);
    if (!first || !last || !whole || *first > *last || (*whole >= 0 && *last >= *whole))
        return std::nullopt;
    return ByteRange{*first, *last, *whole};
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

} // namespace

// One upstream fetch, run on a fetch thread; no server worker waits for it. The receiver's answer
// is deferred until the upstream head arrives (or, for a playlist, until the whole body is in and
// rewritten) and completed from the fetch thread. A streamed body then goes into the receiver's
// connection sink; when the sink is full the transfer pauses, and the sink's room-again call
// resumes it, so a receiver that stops reading holds up only its own fetch. A receiver that
// leaves before its answer cancels the fetch.
struct CastUpstream {
    CastUpstream(std::shared_ptr<PeerConnectionPool> pool, CastRelay::State::Item item)
        : transfer(std::move(pool)), item(std::move(item)) {}

    PeerTransfer transfer;
    const CastRelay::State::Item item;
    bool playlistByName = false;
    bool headOnly = false; // the receiver asked HEAD of a segment
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool streamed = false; // the whole body went to the sink
    std::shared_ptr<HttpStreamSink> sink;
    std::uint64_t wakes = 0; // the sink's room-again calls so far
    std::function<void()> onWritable;
    // The fetch's room among those in flight (on the fetching thread only): freed when the fetch
    // ends, a streamed body's once all it fetched is in the receiver's connection.
    std::shared_ptr<void> room;

    // On the fetching thread only.
    std::shared_ptr<HttpDeferredAnswer> answer; // until the receiver's answer is given
    bool headSeen = false;
    std::string finalUrl; // of the hop that answered
    bool collect = false; // a playlist: the body is kept whole in `body`
    std::string body;
    bool tooLarge = false;
    // Bytes the transfer handed over that the sink has not taken yet (at most one read's).
    std::string pending;

    // A streamed body the upstream ended early goes on from the byte it reached (on the fetching
    // thread only). What the first answer said of its body: where it starts in the resource, its
    // length (-1: unknown, then it is not resumed), the resource's size and validators.
    std::int64_t bodyStart = 0;
    std::int64_t bodyLength = -1;
    std::int64_t resourceSize = -1;
    std::optional<std::string> etag;
    std::optional<std::string> lastModified;
    std::int64_t taken = 0; // body bytes taken so far, over every attempt
    bool resuming = false;  // a later attempt: its head must continue the same body
    int fruitless = 0;      // attempts in a row that brought less than kResumeProgressBytes
    // The Range and If-Range values sent to every hop (the receiver's own range at first).
    std::string range;
    std::string ifRange;

    // Ends the fetch at once, also one waiting for a silent server or a full sink.
    void cancel() {
        cancelled = true;
        transfer.cancel();
        { std::lock_guard lock(mutex); }
        changed.notify_all();
    }
    // The sink's callback: room again, or the receiver gone.
    void wake() {
        std::shared_ptr<HttpStreamSink> to;
        {
            std::lock_guard lock(mutex);
            ++wakes;
            to = sink;
        }
        // The receiver left: the fetch ends now, also one waiting for a silent server.
        if (to && to->isGone()) {
            cancel();
            return;
        }
        // Called once per setting: set again, so that a receiver that leaves while the server
        // sends nothing is still heard of.
        if (to)
            to->setWritable(onWritable);
        transfer.resume();
        changed.notify_all();
    }
    // Gives the receiver its answer (once; later calls do nothing).
    void reply(HttpReply r) {
        if (auto to = std::exchange(answer, nullptr))
            to->complete(std::move(r));
    }
    void replyStatus(int status) {
        HttpReply r;
        r.status = status;
        reply(std::move(r));
    }
    // Gives `data` to the sink; false when the sink took less (the rest is kept in `pending`).
    bool give(HttpStreamSink& to, const char* data, std::size_t size) {
        // Set before writing: room that comes back right after a short write must not be missed.
        to.setWritable(onWritable);
        const std::size_t taken = to.write(data, size);
        if (taken == size)
            return true;
        pending.assign(data + taken, size - taken);
        return false;
    }
    bool givePending(HttpStreamSink& to) {
        std::string rest;
        rest.swap(pending);
        return give(to, rest.data(), rest.size());
    }

    bool onHead(const PeerTransfer::Head& head, const std::shared_ptr<CastUpstream>& self) {
        if (resuming)
            return continuesBody(head);
        headSeen = true;
        finalUrl = head.url;
        collect =
            playlistByName ||
            head.field("Content-Type").value_or(std::string()).find("mpegurl") != std::string::npos;
        // An error's body is of no use to the receiver.
        if (!isSuccess(head.status)) {
            replyStatus(head.status == 416 ? 416 : 502);
            return false;
        }
        HttpReply r;
        r.status = head.status;
        if (headOnly) {
            for (const char* name :
                 {"Content-Length", "Content-Range", "Accept-Ranges", "Content-Type"})
                if (const auto v = head.field(name))
                    r.set(name, *v);
            reply(std::move(r));
            return true;
        }
        if (collect)
            return true; // answered once whole and rewritten
        for (const char* name : {"Content-Range", "Accept-Ranges", "Content-Encoding"})
            if (const auto v = head.field(name))
                r.set(name, *v);
        r.set("Content-Type", head.field("Content-Type").value_or("application/octet-stream"));
        if (const auto length = head.contentLength()) {
            if (*length == 0) {
                reply(std::move(r)); // nothing to stream; the transfer ends by itself
                return true;
            }
            r.length = std::uint64_t(*length);
        }
        noteBody(head);
        // An answer that never streams (the receiver left before its head went) ends the fetch
        // when it is dropped.
        struct CancelUnlessStarted {
            std::shared_ptr<CastUpstream> up;
            std::atomic<bool> started{false};
            ~CancelUnlessStarted() {
                if (!started)
                    up->cancel();
            }
        };
        auto guard = std::make_shared<CancelUnlessStarted>();
        guard->up = self;
        r.startStream = [guard](std::shared_ptr<HttpStreamSink> to) {
            guard->started = true;
            guard->up->attach(std::move(to));
        };
        reply(std::move(r));
        return true;
    }

    PeerTransfer::BodyAction onBody(const char* data, std::size_t size) {
        using Action = PeerTransfer::BodyAction;
        if (cancelled)
            return Action::Stop;
        if (collect) {
            if (body.size() + size > kPlaylistLimit) {
                tooLarge = true;
                return Action::Stop;
            }
            body.append(data, size);
            return Action::Continue;
        }
        std::shared_ptr<HttpStreamSink> to;
        {
            std::lock_guard lock(mutex);
            to = sink;
        }
        // Until the receiver's answer starts streaming; attach() resumes.
        if (!to)
            return Action::Pause;
        if (!pending.empty() && !givePending(*to))
            return to->isGone() ? Action::Stop : Action::Pause;
        // A resumed answer may not bring more than the body it continues.
        if (bodyLength >= 0 && taken + std::int64_t(size) > bodyLength)
            return Action::Stop;
        // Taken either way: what the sink leaves waits in `pending`, and the next bytes pause.
        if (!give(*to, data, size) && to->isGone())
            return Action::Stop;
        taken += std::int64_t(size);
        return Action::Continue;
    }

    // What the first answer's head says of its body, for resuming it (a 200 with its length, or a
    // 206 of one range that agrees with its length).
    void noteBody(const PeerTransfer::Head& head) {
        const auto length = head.contentLength();
        if (head.status == 200 && length) {
            bodyLength = *length;
            resourceSize = *length;
        } else if (head.status == 206) {
            const auto range = parseContentRange(head.field("Content-Range").value_or(""));
            if (!range || (length && *length != range->last - range->first + 1))
                return;
            bodyStart = range->first;
            bodyLength = range->last - range->first + 1;
            resourceSize = range->total;
        }
        etag = head.field("ETag");
        lastModified = head.field("Last-Modified");
    }

    // Whether a resumed attempt's head continues the same body from the byte reached: 206 of
    // exactly the rest, of a resource of the same size and validators where the first said them.
    bool continuesBody(const PeerTransfer::Head& head) const {
        const auto range = parseContentRange(head.field("Content-Range").value_or(""));
        const auto length = head.contentLength();
        return head.status == 206 && range && range->first == bodyStart + taken &&
               range->last == bodyStart + bodyLength - 1 &&
               (resourceSize < 0 || range->total == resourceSize) &&
               (!length || *length == range->last - range->first + 1) &&
               (!etag || head.field("ETag") == etag) &&
               (!lastModified || head.field("Last-Modified") == lastModified);
    }

    // After an attempt: whether the body ended early and may be asked again from the byte it
    // reached; if so, sets the range to ask. `before` is what was taken before the attempt.
    bool mayResume(const PeerTransfer::Result& r, std::int64_t before) {
        using Outcome = PeerTransfer::Outcome;
        if (cancelled || !headSeen || collect || headOnly || tooLarge || bodyLength < 0 ||
            taken >= bodyLength ||
            !(r.outcome == Outcome::Failed || r.outcome == Outcome::Complete))
            return false;
        // A first answer that was no success has no body to resume.
        if (!resuming && !isSuccess(r.status))
            return false;
        fruitless = taken - before < kResumeProgressBytes ? fruitless + 1 : 0;
        if (fruitless > kMaxFruitlessResumes)
            return false;
        resuming = true;
        range = "bytes=" + std::to_string(bodyStart + taken) + "-" +
                std::to_string(bodyStart + bodyLength - 1);
        // A strong entity tag, else the date: a server that knows them sends the whole resource
        // (a 200, refused above) rather than a range of another one.
        if (etag && etag->rfind("W/", 0) != 0)
            ifRange = *etag;
        else if (lastModified)
            ifRange = *lastModified;
        return true;
    }

    // After the transfer: the bytes the sink has not taken yet, as it makes room.
    bool drain() {
        std::shared_ptr<HttpStreamSink> to;
        {
            std::lock_guard lock(mutex);
            to = sink;
        }
        while (!pending.empty()) {
            std::unique_lock lock(mutex);
            const std::uint64_t seen = wakes;
            lock.unlock();
            if (givePending(*to))
                break;
            if (to->isGone())
                return false;
            lock.lock();
            changed.wait(lock, [&] { return wakes != seen || cancelled; });
            if (cancelled)
                return false;
        }
        return true;
    }

    // On the fetching thread, once the transfer is over: ends a streamed body.
    void finish(const PeerTransfer::Result& r) {
        // A body shorter than its first answer said is cut, however its last attempt ended.
        const bool ok = r.ok() && isSuccess(r.status) && !cancelled && !tooLarge &&
                        (bodyLength < 0 || taken == bodyLength) && (pending.empty() || drain());
        std::shared_ptr<HttpStreamSink> to;
        {
            std::lock_guard lock(mutex);
            streamed = ok;
            done = true;
            to = std::move(sink);
        }
        changed.notify_all();
        if (!to)
            return;
        // The answer goes on without this thread: the room is free before the answer can end,
        // so that the relay counts as idle once it did.
        room.reset();
        ok ? to->finish() : to->abort();
    }

    // The receiver's answer streams now (on a server thread; returns at once).
    void attach(std::shared_ptr<HttpStreamSink> to) {
        std::unique_lock lock(mutex);
        if (done) {
            const bool ok = streamed;
            lock.unlock();
            ok ? to->finish() : to->abort();
            return;
        }
        sink = to;
        lock.unlock();
        // Heard at once should the receiver leave before the first bytes.
        to->setWritable(onWritable);
        transfer.resume();
    }
};

std::vector<std::string> CastRelay::State::upstreamFields(const Headers& fields) {
    std::vector<std::string> out;
    // Values come from the backend: a line break would start a header of their own choosing.
    static const QRegularExpression unsafe(QStringLiteral("[\\r\\n\\x00]"));
    for (const auto& [name, value] : fields)
        if (!name.contains(unsafe) && !value.contains(unsafe) && !name.trimmed().isEmpty() &&
            !name.contains(QLatin1Char(':')))
            out.push_back((name.trimmed() + QStringLiteral(": ") + value).toStdString());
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

void CastRelay::State::serveBody(const HttpRequestHead& req, HttpReply& res, const Item& item) {
    auto up = std::make_shared<CastUpstream>(pool, item);
    up->playlistByName = isPlaylistExt(item.ext);
    // A playlist's head is answered from the rewritten playlist, so it is fetched whole.
    up->headOnly = req.method == "HEAD" && !up->playlistByName;
    const std::string range = up->playlistByName ? std::string() : req.field("Range");
    const std::string firstUrl = item.url.toString(QUrl::FullyEncoded).toStdString();
    std::weak_ptr<CastUpstream> weak = up;
    up->onWritable = [weak] {
        if (auto alive = weak.lock())
            alive->wake();
    };

    PeerTransfer::Options o;
    o.method = up->headOnly ? PeerTransfer::Method::Head : PeerTransfer::Method::Get;
    o.caFile = caFile.toStdString();
    o.headDeadlineMs = fetchDeadlineMs;
    o.totalDeadlineMs = up->playlistByName ? fetchDeadlineMs : 0;
    o.stallMinBytesPerSecond = stallMinBytesPerSecond;
    o.stallWindowMs = stallWindowMs;
    o.maxHeadBytes = kHeadLimit;
    o.maxBodyBytes = up->playlistByName ? std::int64_t(kPlaylistLimit) : -1;
    o.maxRedirects = kMaxRedirects;
    o.allowAddress = [self = shared_from_this()](const sockaddr* address, const std::string& hop) {
        return self->mayConnect(address, hop);
    };
    // The transfer's own callbacks run while the job below holds `up`.
    CastUpstream* u = up.get();
    up->range = range;
    // The item's header fields go to its own address, and on a redirect only to the items' own
    // hosts; the receiver's range (or where a resumed body goes on) to every hop.
    o.fieldsForHop = [self = shared_from_this(), item, firstUrl, u](const std::string& hop) {
        const auto set = hop == firstUrl
                             ? item.headers
                             : self->headersFor(QUrl(QString::fromStdString(hop)), item.headers);
        auto lines = upstreamFields(set->fields);
        if (!u->range.empty())
            lines.push_back("Range: " + u->range);
        if (!u->ifRange.empty())
            lines.push_back("If-Range: " + u->ifRange);
        return lines;
    };
    o.onHead = [u, weak](const PeerTransfer::Head& head) { return u->onHead(head, weak.lock()); };
    o.onBody = [u](const char* data, std::size_t size) { return u->onBody(data, size); };

    // The room handle() took among the fetches in flight, free again when the fetch ends (or
    // when it never starts).
    up->room = std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) {
        self->lastUse = nowMs();
        --self->fetches;
    });

    // The transfer holds itself to the deadline; the server's limit is the last resort.
    res.deferLimitMs = fetchDeadlineMs + kLastResortMs;
    res.defer = [self = shared_from_this(), up, firstUrl,
                 o = std::move(o)](std::shared_ptr<HttpDeferredAnswer> answer) mutable {
        up->answer = answer;
        answer->setAbandoned([weak = std::weak_ptr<CastUpstream>(up)] {
            if (auto alive = weak.lock())
                alive->cancel();
        });
        self->watch(up);
        fetchers().run([self, up, firstUrl, o = std::move(o)] { self->fetch(up, firstUrl, o); });
    };
}

void CastRelay::State::fetch(const std::shared_ptr<CastUpstream>& up, const std::string& firstUrl,
                             const PeerTransfer::Options& options) {
    struct FreeRoom {
        CastUpstream& u;
        ~FreeRoom() { u.room.reset(); }
    } freeRoom{*up};
    PeerTransfer::Result result = up->transfer.run(firstUrl, options);
    // A body the upstream ended early (a server that drops a reader that paused) goes on from
    // where it stopped, so the receiver's answer is not cut for reading slowly.
    for (std::int64_t before = 0; up->mayResume(result, before);) {
        before = up->taken;
        result = up->transfer.run(firstUrl, options);
    }
    up->finish(result);
    if (!up->answer)
        return;
    if (!up->headSeen || !result.ok() || up->tooLarge) {
        up->replyStatus(up->tooLarge ? 502 : statusFor(result));
        return;
    }
    // A playlist, whole: rewritten here, off the server's workers.
    const QByteArray body = QByteArray::fromStdString(up->body);
    if (referenceCount(body) > kPlaylistEntryLimit) {
        up->replyStatus(502);
        return;
    }
    // Relative addresses are resolved against where the playlist was in the end.
    const QUrl base(QString::fromStdString(up->finalUrl));
    struct Rewriting {
        State& s;
        int n;
        Rewriting(State& state, int number) : s(state), n(number) {
            std::lock_guard lock(s.mutex);
            s.rewriting.insert(n);
        }
        ~Rewriting() {
            std::lock_guard lock(s.mutex);
            s.rewriting.erase(s.rewriting.find(n));
        }
    } pin(*this, up->item.number);
    const auto& item = up->item;
    const QByteArray rewritten = rewritePlaylist(
        body, base,
        [this, &item](const QUrl& url) {
            if (!kit::isWebAddress(url) || !mayFetch(url))
                return QStringLiteral("/cast/%1/refused").arg(QString::fromStdString(token));
            return pathFor(url, headersFor(url, item.headers), false);
        },
        [&up] { return up->cancelled.load(); });
    if (up->cancelled)
        return; // the receiver left or the relay closed: stop means stop
    HttpReply r;
    r.status = 200;
    r.set("Content-Type", kPlaylistType);
    r.body = rewritten.toStdString();
    up->reply(std::move(r));
}

} // namespace kit
