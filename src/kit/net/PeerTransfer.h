// Transfers from peers over HTTP and HTTPS (GET and HEAD) on libcurl, with every bound enforced
// inside the transfer itself: deadlines, a stall rate, the size of the answer's head and of its
// body, the number and kind of redirects, and which addresses each hop may connect to. Also the
// pool of keep-alive connections that transfers to the same origin share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sockaddr;

namespace kit {

// "scheme://host:port" of an http or https URL (scheme and host in lower case, the port
// written even when it is the scheme's default); empty when `url` is not one.
std::string webOrigin(const std::string& url);

// A byte count as a peer writes it (a Content-Length, a number in a Content-Range): decimal
// digits with optional blanks around them; nullopt for anything else, never a throw.
std::optional<std::int64_t> parseByteCount(std::string_view text);

// Keep-alive connections kept between transfers, for reuse by a later transfer to the same
// origin; thread-safe. A connection is handed back only after a transfer that ended cleanly and
// whose peer has sent nothing since its answer's end, so a cancelled or broken one, or one with
// surplus bytes, never reaches the next transfer. An idle connection holds its socket and no
// other descriptor. At most `maxIdle` are kept altogether (the least recently used is closed
// first), none longer than `maxIdleMs` on the kit clock, and one its peer closed (or wrote to)
// is closed within kSweepMs: the pool looks at its idle connections on the kit clock while it
// holds any.
class PeerConnectionPool {
public:
    static constexpr int kSweepMs = 5000;

    explicit PeerConnectionPool(int maxIdle = 16, std::int64_t maxIdleMs = 60000);
    ~PeerConnectionPool();
    PeerConnectionPool(const PeerConnectionPool&) = delete;
    PeerConnectionPool& operator=(const PeerConnectionPool&) = delete;

    // Idle connections held now.
    int idleCount() const;

private:
    friend class PeerTransfer;
    struct State;
    // A transfer's connection cache; opaque outside the transfer.
    struct Slot;
    std::unique_ptr<Slot> take(const std::string& origin);
    void giveBack(const std::string& origin, std::unique_ptr<Slot> slot);

    std::shared_ptr<State> m_state;
};

// One transfer at a time, run on the caller's thread; cancel() and resume() may be called from
// any thread while it runs (or before: a cancel before run() makes it return at once).
//
// Redirects are followed by the transfer itself, hop by hop, so that each hop's address and header
// fields are judged for that hop; every deadline counts from the start of run() and covers all
// hops (resolve, connect, TLS handshake, head, body).
class PeerTransfer {
public:
    enum class Method { Get, Head };

    // What the body callback wants done with the bytes it was given.
    enum class BodyAction {
        Continue, // taken; go on
        Stop,     // end the transfer now (the result says Stopped)
        Pause,    // not taken: offer the same bytes again after resume()
    };

    // The final answer's status line and header fields, as the peer sent them.
    struct Head {
        int status = 0;
        std::string url; // of the hop that answered
        std::vector<std::pair<std::string, std::string>> fields;
        // The first field of that name (case-insensitive), or nullopt.
        std::optional<std::string> field(std::string_view name) const;
        // Content-Length when present and a plain decimal number.
        std::optional<std::int64_t> contentLength() const;
    };

    struct Options {
        Method method = Method::Get;
        // Bytes [offset, offset + length) of the resource; length < 0 asks for no range.
        std::int64_t rangeOffset = 0;
        std::int64_t rangeLength = -1;
        // CA bundle to verify peers against; empty: the system's. TLS is always verified.
        std::string caFile;

        // The whole transfer (every hop, the body included) must end within this; 0: no total
        // deadline (then the head deadline and the stall bound still hold).
        int totalDeadlineMs = 0;
        // The final answer's head must have arrived within this of the start, redirect hops
        // included; 0 turns it off.
        int headDeadlineMs = 30000;
        // Once the body starts, fewer than `stallMinBytesPerSecond` on average over any
        // `stallWindowMs` spent waiting on the peer fails the transfer. Time the body callback
        // holds the transfer paused does not count. A window of 0 turns it off.
        std::int64_t stallMinBytesPerSecond = 1024;
        int stallWindowMs = 30000;
        // The answer's head (status line and every field line) of each hop, altogether.
        std::size_t maxHeadBytes = 64 * 1024;
        // Body bytes of each hop, counted as they arrive; an announced length above it fails
        // before any body byte is read. Negative: no bound (a stream with its own consumer).
        std::int64_t maxBodyBytes = 16 * 1024 * 1024;
        // Redirects followed before the transfer fails; only to http and https.
        int maxRedirects = 5;
        // Bytes asked of each read from the socket.
        long readBufferBytes = 256 * 1024;

        // Judges each address a hop would connect to (before connecting) and the address of a
        // kept-alive connection before it is reused; false refuses it (AddressRefused). May be
        // called more than once per hop, on the transfer's thread. Null: any address.
        std::function<bool(const sockaddr* address, const std::string& hopUrl)> allowAddress;
        // Header field lines ("Name: value") sent to every hop.
        std::vector<std::string> fields;
        // When set, replaces `fields`: the lines to send to the hop with this URL.
        std::function<std::vector<std::string>(const std::string& hopUrl)> fieldsForHop;

        // Called once with the final answer's head, before any body byte; false ends the transfer
        // (Stopped) without reading the body.
        std::function<bool(const Head& head)> onHead;
        // Called with the final answer's body bytes as they arrive (never with a redirect's). Null:
        // the body is read and dropped (still bounded).
        std::function<BodyAction(const char* data, std::size_t size)> onBody;
    };

    enum class Outcome {
        Complete,         // the answer arrived whole (any status: judging it is the caller's)
        Cancelled,        // cancel() was called
        Stopped,          // onHead returned false or onBody returned Stop
        TotalDeadline,    // totalDeadlineMs passed
        HeadDeadline,     // headDeadlineMs passed before the final head
        Stalled,          // the body came slower than the stall bound
        HeadTooLarge,     // a head passed maxHeadBytes
        BodyTooLarge,     // a body passed (or announced more than) maxBodyBytes
        TooManyRedirects, // more than maxRedirects
        RedirectRefused,  // a redirect to another scheme than http or https, or without a target
        AddressRefused,   // allowAddress refused the hop's address
        Failed,           // anything else: bad URL, connect, TLS, a short body, a broken answer
    };

    struct Result {
        Outcome outcome = Outcome::Failed;
        int status = 0;             // of the final answer; 0 when none arrived
        std::string url;            // of the last hop
        std::int64_t bodyBytes = 0; // of the final answer, taken by onBody (or dropped)
        std::string error;          // readable reason when not Complete
        bool ok() const { return outcome == Outcome::Complete; }
    };

    // With a pool, connections come from it and go back to it; without, each run() connects
    // afresh and closes what it opened.
    explicit PeerTransfer(std::shared_ptr<PeerConnectionPool> pool = {});
    ~PeerTransfer();
    PeerTransfer(const PeerTransfer&) = delete;
    PeerTransfer& operator=(const PeerTransfer&) = delete;

    // Runs the transfer to its end on this thread and returns its result; never throws (a throw
    // from a callback ends the transfer as Failed). Only one run() at a time; it may be called
    // again after it returns, and a cancel stays in effect.
    Result run(const std::string& url, const Options& options);

    // Ends the transfer (run() returns Cancelled soon after). Returns at once, never blocks, from
    // any thread; holds no lock across anything that waits.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Wakes a transfer that onBody paused, which then offers the held bytes again. Any thread; a
    // call that arrives before the pause takes effect is not lost, and a call while nothing is
    // paused does nothing.
    void resume();

    // Result's outcome as a short English word, for logs.
    static const char* outcomeName(Outcome outcome);

private:
    struct Run;
    void wake();

    std::shared_ptr<PeerConnectionPool> m_pool;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_resumeWanted{false};
    // The running transfer's wake handle; guarded so that cancel() never touches one being freed.
    std::mutex m_wakeMutex;
    void* m_multi = nullptr;
};

} // namespace kit
