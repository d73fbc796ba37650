// A transfer is one easy handle driven by its own multi handle on the caller's thread: the loop
// polls with a time-out of its own choosing, so every deadline and the stall window are checked
// between reads and a cancel or resume from another thread only needs to wake the poll.
#include "kit/net/PeerTransfer.h"

#include "kit/core/Clock.h"
#include "kit/core/DispatchQueue.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <list>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kit {

namespace {

using SteadyClock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The poll wakes at least this often while a body is under the stall bound, so that a stall is
// seen within this of the end of its window.
constexpr Ms kStallTick{200};
// Without any deadline due, the loop still looks at its flags this often.
constexpr Ms kIdleTick{1000};

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

} // namespace

// ---- Shared helpers ----

std::string webOrigin(const std::string& url) {
    initOnce();
    CURLU* h = curl_url();
    if (!h)
        return {};
    std::string origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = std::string(scheme) + "://" + host + ":" + port;
        std::transform(origin.begin(), origin.end(), origin.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (origin.rfind("http://", 0) != 0 && origin.rfind("https://", 0) != 0)
            origin.clear();
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(h);
    return origin;
}

std::optional<std::int64_t> parseByteCount(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// ---- Pool ----

// An easy handle and the connection cache it returns its connections to: a share of its own,
// which holds no descriptor, so that an idle slot holds only its sockets. A running transfer
// drives the handle from a multi handle of its own, made for that run.
struct PeerConnectionPool::Slot {
    CURLSH* share = nullptr;
    CURL* easy = nullptr;
    // The sockets of this slot's connections, open ones only (curl opens and closes them
    // through the callbacks below).
    std::vector<curl_socket_t> sockets;
    std::string origin;
    std::int64_t idleSinceMs = 0;

    Slot() {
        initOnce();
        share = curl_share_init();
        easy = curl_easy_init();
        if (!share || !easy) {
            cleanUp();
            throw std::runtime_error("libcurl handles could not be made");
        }
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~Slot() { cleanUp(); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    void cleanUp() {
        // The handle first: a share in use refuses to go, and its cleanup closes the
        // connections (through onCloseSocket, which needs this slot alive).
        if (easy)
            curl_easy_cleanup(easy);
        if (share)
            curl_share_cleanup(share);
        easy = nullptr;
        share = nullptr;
    }

    void opened(curl_socket_t socket) { sockets.push_back(socket); }
    static int onCloseSocket(void* user, curl_socket_t socket) {
        auto& open = static_cast<Slot*>(user)->sockets;
        open.erase(std::remove(open.begin(), open.end(), socket), open.end());
        return ::close(socket);
    }

    // True when a peer has closed its end, failed, or sent bytes nobody asked for: none of its
    // connections may serve another request.
    bool peerSpoke() const {
        std::vector<pollfd> fds;
        for (const curl_socket_t s : sockets)
            fds.push_back({s, POLLIN | POLLRDHUP, 0});
        return ::poll(fds.data(), fds.size(), 0) != 0;
    }
};

struct PeerConnectionPool::State {
    mutable std::mutex mutex;
    int maxIdle = 16;
    std::int64_t maxIdleMs = 60000;
    std::list<std::unique_ptr<Slot>> idle; // least recently used first
    // The sweep waiting on a clock; it is lost when a test's clock is replaced.
    bool sweepPending = false;
    const kit::Clock* sweepClock = nullptr;
    std::uint64_t sweepSerial = 0;

    // Moves the idle slots past their age, or whose peer spoke, to `out`.
    void prune(std::vector<std::unique_ptr<Slot>>& out) {
        const std::int64_t now = kit::nowMs();
        for (auto it = idle.begin(); it != idle.end();) {
            if (now - (*it)->idleSinceMs >= maxIdleMs || (*it)->peerSpoke()) {
                out.push_back(std::move(*it));
                it = idle.erase(it);
            } else {
                ++it;
            }
        }
    }

    static void sweepSoon(const std::shared_ptr<State>& state) {
        kit::Clock& clock = kit::Clock::current();
        std::int64_t delayMs = kSweepMs;
        {
            std::lock_guard lock(state->mutex);
            if (state->idle.empty())
                return;
            if (state->sweepPending && state->sweepClock == &clock &&
                kit::Clock::isLive(state->sweepClock, state->sweepSerial))
                return;
            state->sweepPending = true;
            state->sweepClock = &clock;
            state->sweepSerial = clock.serial();
            const std::int64_t now = clock.nowMs();
            for (const auto& slot : state->idle)
                delayMs = std::min(delayMs, slot->idleSinceMs + state->maxIdleMs - now);
        }
        // Scheduled outside the lock: a clock may run its timers under its own.
        std::weak_ptr<State> weak = state;
        clock.schedule(std::max<std::int64_t>(0, delayMs),
                       kit::globalQueue(kit::QueuePriority::Background), [weak] {
                           if (auto s = weak.lock())
                               sweep(s);
                       });
    }

    static void sweep(const std::shared_ptr<State>& state) {
        std::vector<std::unique_ptr<Slot>> closing;
        {
            std::lock_guard lock(state->mutex);
            state->sweepPending = false;
            state->prune(closing);
        }
        // Closed outside the lock: closing a TLS connection writes to its socket.
        closing.clear();
        sweepSoon(state);
    }
};

PeerConnectionPool::PeerConnectionPool(int maxIdle, std::int64_t maxIdleMs)
    : m_state(std::make_shared<State>()) {
    m_state->maxIdle = std::max(0, maxIdle);
    m_state->maxIdleMs = std::max<std::int64_t>(0, maxIdleMs);
}

PeerConnectionPool::~PeerConnectionPool() = default;

int PeerConnectionPool::idleCount() const {
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->idle.size());
}

std::unique_ptr<PeerConnectionPool::Slot> PeerConnectionPool::take(const std::string& origin) {
    std::vector<std::unique_ptr<Slot>> closing; // closed after the lock is released
    {
        std::lock_guard lock(m_state->mutex);
        m_state->prune(closing);
        for (auto it = m_state->idle.rbegin(); it != m_state->idle.rend(); ++it) {
            if ((*it)->origin == origin) {
                auto slot = std::move(*it);
                m_state->idle.erase(std::next(it).base());
                return slot;
            }
        }
    }
    return std::make_unique<Slot>();
}

void PeerConnectionPool::giveBack(const std::string& origin, std::unique_ptr<Slot> slot) {
    if (slot->sockets.empty() || slot->peerSpoke())
        return;
    std::vector<std::unique_ptr<Slot>> closing; // closed after the lock is released
    {
        std::lock_guard lock(m_state->mutex);
        slot->origin = origin;
        slot->idleSinceMs = kit::nowMs();
        m_state->idle.push_back(std::move(slot));
        while (static_cast<int>(m_state->idle.size()) > m_state->maxIdle) {
            closing.push_back(std::move(m_state->idle.front()));
            m_state->idle.pop_front();
        }
    }
    State::sweepSoon(m_state);
}

// ---- Head ----

std::optional<std::string> PeerTransfer::Head::field(std::string_view name) const {
    for (const auto& [key, value] : fields)
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    return std::nullopt;
}

std::optional<std::int64_t> PeerTransfer::Head::contentLength() const {
    const auto text = field("Content-Length");
    return text ? parseByteCount(*text) : std::nullopt;
}

// ---- One run ----

struct PeerTransfer::Run {
    PeerTransfer& owner;
    const Options& o;
    PeerConnectionPool::Slot& slot;
    CURLM* multi;
    CURL* easy = slot.easy;
    SteadyClock::time_point start = SteadyClock::now();

    std::string hopUrl;
    int redirects = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    // The hop in progress.
    std::size_t headBytes = 0;
    bool hopIsRedirect = false;
    Head head;
    std::int64_t hopBody = 0;
    bool addressRefused = false;

    // The final answer.
    bool headDone = false;
    bool paused = false;

    // What ended the transfer, when our side ended it.
    std::optional<Outcome> failure;
    std::string failureText;

    // Body time spent waiting on the peer (pauses left out), sampled for the stall window.
    SteadyClock::duration waited{0};
    SteadyClock::time_point lastTick;
    std::deque<std::pair<SteadyClock::duration, std::int64_t>> samples;

    Run(PeerTransfer& t, const Options& options, PeerConnectionPool::Slot& s, CURLM* m)
        : owner(t), o(options), slot(s), multi(m) {}

    void fail(Outcome outcome, std::string text) {
        if (!failure) {
            failure = outcome;
            failureText = std::move(text);
        }
    }

    bool allowed(const sockaddr* address) {
        if (!o.allowAddress)
            return true;
        try {
            return o.allowAddress(address, hopUrl);
        } catch (...) {
            return false;
        }
    }

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* user) {
        auto* run = static_cast<Run*>(user);
        const size_t n = size * count;
        return run->headerLine(std::string_view(data, n)) ? n : 0;
    }
    bool headerLine(std::string_view line) {
        headBytes += line.size();
        if (headBytes > o.maxHeadBytes) {
            fail(Outcome::HeadTooLarge,
                 "answer head larger than " + std::to_string(o.maxHeadBytes) + " bytes");
            return false;
        }
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line: an informational answer's fields do not carry over.
            head.fields.clear();
            return true;
        }
        if (line == "\r\n" || line == "\n")
            return headEnded();
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            if (!head.fields.empty())
                head.fields.back().second += " " + std::string(trimmed(line));
            return true;
        }
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return true;
        head.fields.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                 std::string(trimmed(line.substr(colon + 1))));
        return true;
    }
    bool headEnded() {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200)
            return true;
        head.status = static_cast<int>(status);
        head.url = hopUrl;
        if (isRedirectStatus(head.status) && head.field("Location")) {
            hopIsRedirect = true;
            return true;
        }
        headDone = true;
        lastTick = SteadyClock::now();
        samples.clear();
        samples.emplace_back(SteadyClock::duration{0}, 0);
        if (o.method == Method::Get && o.maxBodyBytes >= 0) {
            const auto announced = head.contentLength();
            if (announced && *announced > o.maxBodyBytes) {
                fail(Outcome::BodyTooLarge,
                     "announced body larger than " + std::to_string(o.maxBodyBytes) + " bytes");
                return false;
            }
        }
        if (o.onHead) {
            bool go = false;
            try {
                go = o.onHead(head);
            } catch (...) {
                fail(Outcome::Failed, "head callback failed");
                return false;
            }
            if (!go) {
                fail(Outcome::Stopped, "stopped after the head");
                return false;
            }
        }
        return true;
    }

    static size_t onBodyBytes(char* data, size_t size, size_t count, void* user) {
        auto* run = static_cast<Run*>(user);
        return run->bodyBytes(data, size * count);
    }
    size_t bodyBytes(const char* data, size_t n) {
        const auto size = static_cast<std::int64_t>(n);
        if (o.maxBodyBytes >= 0 && hopBody + size > o.maxBodyBytes) {
            fail(Outcome::BodyTooLarge,
                 "body larger than " + std::to_string(o.maxBodyBytes) + " bytes");
            return 0;
        }
        if (hopIsRedirect || !o.onBody) {
            hopBody += size;
            return n;
        }
        BodyAction action = BodyAction::Stop;
        try {
            action = o.onBody(data, n);
        } catch (...) {
            fail(Outcome::Failed, "body callback failed");
            return 0;
        }
        switch (action) {
        case BodyAction::Continue:
            hopBody += size;
            return n;
        case BodyAction::Pause:
            paused = true;
            return CURL_WRITEFUNC_PAUSE;
        case BodyAction::Stop:
            break;
        }
        fail(Outcome::Stopped, "stopped by the body's consumer");
        return 0;
    }

    static curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* run = static_cast<Run*>(user);
        if (run->o.allowAddress && !run->allowed(&address->addr)) {
            // Another address of the same host may still be allowed; the flag only names the
            // reason when no connection could be made.
            run->addressRefused = true;
            return CURL_SOCKET_BAD;
        }
        const curl_socket_t socket =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket != CURL_SOCKET_BAD)
            run->slot.opened(socket);
        return socket;
    }

    // Runs for new and reused connections alike, after connect and TLS: a kept-alive connection
    // was judged under an earlier transfer's rule, so it is judged again under this one.
    static int onPrerequest(void* user, char* peerIp, char*, int peerPort, int) {
        auto* run = static_cast<Run*>(user);
        sockaddr_storage storage{};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        if (::inet_pton(AF_INET, peerIp, &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(static_cast<uint16_t>(peerPort));
        } else if (::inet_pton(AF_INET6, peerIp, &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(static_cast<uint16_t>(peerPort));
        } else {
            run->fail(Outcome::AddressRefused, std::string("unreadable peer address ") + peerIp);
            return CURL_PREREQFUNC_ABORT;
        }
        if (run->allowed(reinterpret_cast<sockaddr*>(&storage)))
            return CURL_PREREQFUNC_OK;
        run->fail(Outcome::AddressRefused, std::string("address refused: ") + peerIp);
        return CURL_PREREQFUNC_ABORT;
    }

    Slist setUpHop() {
        curl_easy_reset(easy);
        headBytes = 0;
        hopIsRedirect = false;
        head = Head{};
        hopBody = 0;
        addressRefused = false;
        errorText[0] = 0;

        curl_easy_setopt(easy, CURLOPT_URL, hopUrl.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A name lookup that gets no answer runs on curl's resolver thread until the resolver
        // gives up; ending the transfer must not wait for it (the thread is left to finish).
        curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(easy, CURLOPT_SHARE, slot.share);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        // Peers are reached directly; a proxy named in the environment would see every request.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        // Pausing one stream of a shared connection is not dependable in this curl version;
        // one request per connection keeps pause, resume and the head bound simple.
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, o.readBufferBytes);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!o.caFile.empty())
            curl_easy_setopt(easy, CURLOPT_CAINFO, o.caFile.c_str());
        if (o.method == Method::Head)
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        if (o.rangeLength >= 0) {
            const std::string range = std::to_string(o.rangeOffset) + "-" +
                                      std::to_string(o.rangeOffset + o.rangeLength - 1);
            curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str()); // copied by curl
        }
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Run::onHeaderLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Run::onBodyBytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        // Every socket is opened and closed here, so that the slot knows which ones it holds.
        // A connection keeps the close callback after this run, so it points at the slot.
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Run::onOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION,
                         &PeerConnectionPool::Slot::onCloseSocket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &slot);
        if (o.allowAddress) {
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Run::onPrerequest);
            curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        }
        Slist fields;
        const std::vector<std::string> lines = o.fieldsForHop ? o.fieldsForHop(hopUrl) : o.fields;
        for (const auto& line : lines) {
            // A line break inside a field would start another field of the peer's choosing.
            if (line.find_first_of("\r\n") != std::string::npos)
                continue;
            curl_slist* grown = curl_slist_append(fields.get(), line.c_str());
            if (!grown)
                throw std::runtime_error("out of memory");
            fields.release();
            fields.reset(grown);
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, fields.get());
        return fields;
    }

    // True once the stall bound is broken; only called once the body has started.
    bool stalled(SteadyClock::time_point now) {
        if (!paused)
            waited += now - lastTick;
        lastTick = now;
        if (o.stallWindowMs <= 0)
            return false;
        const auto window = Ms(o.stallWindowMs);
        if (samples.empty() || waited - samples.back().first >= kStallTick)
            samples.emplace_back(waited, hopBody);
        while (samples.size() > 1 && samples[1].first <= waited - window)
            samples.pop_front();
        const auto& [since, bytes] = samples.front();
        if (waited - since < window)
            return false;
        const auto spanMs = std::chrono::duration_cast<Ms>(waited - since).count();
        return (hopBody - bytes) * 1000 < o.stallMinBytesPerSecond * spanMs;
    }

    // Drives the current hop until curl finishes it or our side ends it; returns curl's code.
    CURLcode drive() {
        const auto total =
            o.totalDeadlineMs > 0 ? start + Ms(o.totalDeadlineMs) : SteadyClock::time_point::max();
        const auto headBy =
            o.headDeadlineMs > 0 ? start + Ms(o.headDeadlineMs) : SteadyClock::time_point::max();
        for (;;) {
            int running = 0;
            const CURLMcode mc = curl_multi_perform(multi, &running);
            if (mc != CURLM_OK) {
                fail(Outcome::Failed, curl_multi_strerror(mc));
                return CURLE_FAILED_INIT;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy)
                    return msg->data.result;
            if (failure)
                return CURLE_WRITE_ERROR;
            if (owner.m_cancelled) {
                fail(Outcome::Cancelled, "cancelled");
                return CURLE_ABORTED_BY_CALLBACK;
            }
            if (paused && owner.m_resumeWanted.exchange(false)) {
                paused = false;
                // May hand the held bytes to onBody at once, which may pause again.
                curl_easy_pause(easy, CURLPAUSE_CONT);
                continue;
            }
            const auto now = SteadyClock::now();
            if (now >= total) {
                fail(Outcome::TotalDeadline,
                     "no complete answer within " + std::to_string(o.totalDeadlineMs) + " ms");
                return CURLE_OPERATION_TIMEDOUT;
            }
            if (!headDone && now >= headBy) {
                fail(Outcome::HeadDeadline,
                     "no answer head within " + std::to_string(o.headDeadlineMs) + " ms");
                return CURLE_OPERATION_TIMEDOUT;
            }
            auto wakeBy = std::min(total, now + kIdleTick);
            if (!headDone)
                wakeBy = std::min(wakeBy, headBy);
            if (headDone && !hopIsRedirect) {
                if (stalled(now)) {
                    fail(Outcome::Stalled,
                         "body slower than " + std::to_string(o.stallMinBytesPerSecond) +
                             " bytes/s over " + std::to_string(o.stallWindowMs) + " ms");
                    return CURLE_OPERATION_TIMEDOUT;
                }
                if (o.stallWindowMs > 0)
                    wakeBy = std::min(wakeBy, now + kStallTick);
            }
            const auto waitMs =
                std::chrono::duration_cast<Ms>(wakeBy - now).count() + (wakeBy > now ? 1 : 0);
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(0, waitMs)),
                            nullptr);
        }
    }

    Result finish(CURLcode code) {
        Result r;
        r.url = hopUrl;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = static_cast<int>(status);
        r.bodyBytes = hopBody;
        if (failure) {
            r.outcome = *failure;
            r.error = failureText;
        } else if (code == CURLE_OK) {
            r.outcome = Outcome::Complete;
        } else if (addressRefused && code == CURLE_COULDNT_CONNECT) {
            r.outcome = Outcome::AddressRefused;
            r.error = "address refused for " + hopUrl;
        } else if (!headDone && code == CURLE_OUT_OF_MEMORY) {
            // curl's own bound on a single header line.
            r.outcome = Outcome::HeadTooLarge;
            r.error = "header line too long";
        } else {
            r.outcome = Outcome::Failed;
            r.error = errorText[0] ? errorText : curl_easy_strerror(code);
        }
        return r;
    }

    Result go(const std::string& url) {
        hopUrl = url;
        for (;;) {
            const Slist fields = setUpHop();
            if (curl_multi_add_handle(multi, easy) != CURLM_OK)
                return {Outcome::Failed, 0, hopUrl, 0, "transfer could not start"};
            const CURLcode code = drive();
            curl_multi_remove_handle(multi, easy);
            paused = false;
            if (failure || code != CURLE_OK || !hopIsRedirect)
                return finish(code);
            char* next = nullptr;
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &next);
            if (!next || webOrigin(next).empty()) {
                fail(Outcome::RedirectRefused, "redirect to a target that is not http or https");
                return finish(code);
            }
            if (++redirects > o.maxRedirects) {
                fail(Outcome::TooManyRedirects,
                     "more than " + std::to_string(o.maxRedirects) + " redirects");
                return finish(code);
            }
            hopUrl = next;
        }
    }
};

// ---- Transfer ----

PeerTransfer::PeerTransfer(std::shared_ptr<PeerConnectionPool> pool) : m_pool(std::move(pool)) {}

PeerTransfer::~PeerTransfer() = default;

void PeerTransfer::wake() {
    // curl_multi_wakeup only writes to a non-blocking socket pair: safe under this short lock.
    std::lock_guard lock(m_wakeMutex);
    if (m_multi)
        curl_multi_wakeup(static_cast<CURLM*>(m_multi));
}

void PeerTransfer::cancel() {
    m_cancelled = true;
    wake();
}

void PeerTransfer::resume() {
    m_resumeWanted = true;
    wake();
}

PeerTransfer::Result PeerTransfer::run(const std::string& url, const Options& options) {
    if (m_cancelled)
        return {Outcome::Cancelled, 0, url, 0, "cancelled"};
    const std::string origin = webOrigin(url);
    if (origin.empty())
        return {Outcome::Failed, 0, url, 0, "not an http or https URL"};
    std::unique_ptr<PeerConnectionPool::Slot> slot;
    CURLM* multi = nullptr;
    try {
        slot = m_pool ? m_pool->take(origin) : std::make_unique<PeerConnectionPool::Slot>();
        initOnce();
        multi = curl_multi_init();
        if (!multi)
            throw std::runtime_error("libcurl handles could not be made");
    } catch (const std::exception& e) {
        return {Outcome::Failed, 0, url, 0, e.what()};
    }
    // The slot keeps the last connection it used; the one before it is closed when the next
    // comes back (a redirect's first hop).
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
    {
        std::lock_guard lock(m_wakeMutex);
        m_multi = multi;
    }
    m_resumeWanted = false;
    Result result;
    Run run(*this, options, *slot, multi);
    try {
        result = run.go(url);
    } catch (const std::exception& e) {
        curl_multi_remove_handle(multi, slot->easy);
        result = {Outcome::Failed, 0, url, 0, e.what()};
    }
    {
        std::lock_guard lock(m_wakeMutex);
        m_multi = nullptr;
    }
    curl_multi_cleanup(multi);
    // Only a transfer that ended cleanly leaves its connections fit for the next one; it goes
    // back under the origin of the hop that answered, the one it is connected to.
    if (m_pool && result.ok())
        m_pool->giveBack(webOrigin(result.url), std::move(slot));
    return result;
}

const char* PeerTransfer::outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Complete:
        return "complete";
    case Outcome::Cancelled:
        return "cancelled";
    case Outcome::Stopped:
        return "stopped";
    case Outcome::TotalDeadline:
        return "total deadline";
    case Outcome::HeadDeadline:
        return "head deadline";
    case Outcome::Stalled:
        return "stalled";
    case Outcome::HeadTooLarge:
        return "head too large";
    case Outcome::BodyTooLarge:
        return "body too large";
    case Outcome::TooManyRedirects:
        return "too many redirects";
    case Outcome::RedirectRefused:
        return "redirect refused";
    case Outcome::AddressRefused:
        return "address refused";
    case Outcome::Failed:
        break;
    }
    return "failed";
}

} // namespace kit
