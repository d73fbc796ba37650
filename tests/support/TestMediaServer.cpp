// The test media server: kit::LocalFileServer's file streaming behind access checks and faults.
#include "TestMediaServer.h"

#include "kit/net/LocalFileServer.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace testsupport {

namespace {

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts matter since std::tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The size check comes first: with a tail longer than s the subtraction would wrap round.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string TestMediaServer::LoggedRequest::header(const std::string& name) const {
    // The map orders names by their exact spelling, so find() would miss a name in another case;
    // hence the scan. When a header is repeated, the first match is returned.
    for (const auto& [key, value] : headers) {
        if (equalsIgnoreCase(key, name)) {
            return value;
        }
    }
    return {};
}

TestMediaServer::TestMediaServer(std::filesystem::path root)
    : TestMediaServer(std::move(root), "127.0.0.1") {}

TestMediaServer::TestMediaServer(std::filesystem::path root, std::string bindAddress)
    : root_(std::move(root)), address_(std::move(bindAddress)) {
    server_ = std::make_unique<httplib::Server>();
    // Held requests keep a worker each; leave room for the rest, more than a download's 50
    // transfers at once, so that held ones never keep an allowed one waiting for a worker.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // An idle kept-alive connection occupies a worker until this many seconds pass.
    server_->set_keep_alive_timeout(1);
    server_->set_keep_alive_max_count(100);
    // Answers go out at once, as production media servers send them: without TCP_NODELAY a
    // reply written in two parts on a kept-alive connection waits about 40 ms for the client's
    // delayed acknowledgement.
    server_->set_socket_options([](socket_t sock) {
        httplib::default_socket_options(sock);
        int on = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    });
    server_->Get(".*",
                 [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
    // Binding happens here, before the thread starts, so port_ is final and a failure can be
    // thrown to the caller.
    port_ = server_->bind_to_any_port(address_);
    if (port_ <= 0) {
        throw std::runtime_error("TestMediaServer: cannot bind " + address_);
    }
    httplib::Server* raw = server_.get();
    thread_ = std::thread([raw] { raw->listen_after_bind(); });
    // A stop() that arrives before the listen loop runs is lost and the join would hang.
    while (!raw->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestMediaServer::~TestMediaServer() {
    stop();
}

std::string TestMediaServer::baseUrl() const {
    return "http://" + address_ + ":" + std::to_string(port_);
}

std::string TestMediaServer::url(const std::string& path) const {
    return baseUrl() + path;
}

void TestMediaServer::setRequiredReferer(std::string referer) {
    std::lock_guard lock(mutex_);
    referer_ = std::move(referer);
}

void TestMediaServer::setRequiredQueryParam(std::string name, std::string value,
                                            bool playlistsOnly) {
    std::lock_guard lock(mutex_);
    queryName_ = std::move(name);
    queryValue_ = std::move(value);
    queryPlaylistsOnly_ = playlistsOnly;
}

void TestMediaServer::setResponseDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

void TestMediaServer::setWriteTimeout(std::chrono::milliseconds timeout) {
    server_->set_write_timeout(timeout);
}

// Swaps the gate under the lock, then wakes the held requests, whose wait condition in handle()
// asks the new gate. Those it still refuses go back to waiting.
void TestMediaServer::setGate(std::function<bool(const std::string& path)> gate) {
    {
        std::lock_guard lock(mutex_);
        gate_ = std::move(gate);
    }
    released_.notify_all();
}

void TestMediaServer::dropHeld() {
    {
        std::lock_guard lock(mutex_);
        // A counter rather than a flag, so that only requests already waiting are dropped. One
        // that began to wait at 0 sees 1 and leaves; the next arrival notes 1 and waits as usual.
        ++dropGeneration_;
    }
    released_.notify_all();
}

void TestMediaServer::failPath(const std::string& path, Fault fault, int times) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier fault for the same path, along with what was left of its count.
    pathFaults_[path] = PathFault{fault, times};
}

void TestMediaServer::failRequest(int number, Fault fault) {
    std::lock_guard lock(mutex_);
    requestFaults_[number] = fault;
}

void TestMediaServer::clearFaults() {
    std::lock_guard lock(mutex_);
    pathFaults_.clear();
    requestFaults_.clear();
}

int TestMediaServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

int TestMediaServer::inFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

int TestMediaServer::peakInFlight() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::vector<TestMediaServer::LoggedRequest> TestMediaServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<std::string> TestMediaServer::requestedPaths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    paths.reserve(log_.size());
    for (const auto& r : log_) {
        paths.push_back(r.path);
    }
    return paths;
}

int TestMediaServer::countOf(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(log_.begin(), log_.end(), [&](const auto& r) { return r.path == path; }));
}

void TestMediaServer::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
    // Numbering starts again at 1, so failRequest() numbers count from here on. Faults already set
    // are kept.
    count_ = 0;
    // Requests still running count towards the new peak, so it starts from them and not from zero.
    peak_ = inFlight_;
}

// Sets stopping_ before waking the waiters, so held handlers see it and return; a worker left
// waiting would keep the join from finishing. Open connections are then shut, and the listening
// thread joined last. A second call returns at once, even if the first is still at work.
void TestMediaServer::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    kit::LocalFileServer::shutdownConnections(port_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool TestMediaServer::checkAccess(const httplib::Request& req) const {
    std::lock_guard lock(mutex_);
    if (!referer_.empty() && req.get_header_value("Referer") != referer_) {
        return false;
    }
    if (!queryName_.empty() && (!queryPlaylistsOnly_ || endsWith(req.path, ".m3u8"))) {
        // A parameter may be repeated in the query; one matching value is enough.
        const auto range = req.params.equal_range(queryName_);
        const bool found = std::any_of(range.first, range.second,
                                       [&](const auto& kv) { return kv.second == queryValue_; });
        if (!found) {
            return false;
        }
    }
    return true;
}

// Runs on the server's worker threads, several at a time. Each request is first counted and logged
// and its fault chosen, then come the delay, the gate, the fault, the access check and the file.
// So refused and dropped requests appear in the log too, and a fault that answers or drops wins
// over a 403. Each block that locks mutex_ ends before a return, because the guard's destructor
// takes the same lock.
void TestMediaServer::handle(const httplib::Request& req, httplib::Response& res) {
    // Ends the in-flight span when the response (and its streamed body) is gone.
    struct InFlight {
        TestMediaServer* server;
        explicit InFlight(TestMediaServer* s) : server(s) {}
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        ~InFlight() {
            std::lock_guard lock(server->mutex_);
            --server->inFlight_;
        }
    };
    // Shared because the content provider below keeps a copy. With a streamed body the span lasts
    // as long as that provider; otherwise it ends when this method returns.
    auto guard = std::make_shared<InFlight>(this);
    std::optional<Fault> fault;
    std::chrono::milliseconds delay{0};
    {
        std::lock_guard lock(mutex_);
        ++inFlight_;
        peak_ = std::max(peak_, inFlight_);
        LoggedRequest entry;
        entry.number = ++count_;
        entry.method = req.method;
        entry.path = req.path;
        const auto q = req.target.find('?');
        entry.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        entry.headers.insert(req.headers.begin(), req.headers.end());
        const int number = entry.number;
        log_.push_back(std::move(entry));
        // A fault by number goes before one by path and leaves the path's count untouched. It is
        // not erased once used.
        if (auto it = requestFaults_.find(number); it != requestFaults_.end()) {
            fault = it->second;
        } else if (auto pit = pathFaults_.find(req.path); pit != pathFaults_.end()) {
            fault = pit->second.fault;
            // With times = 2 the count goes 2, 1, 0 and the entry is erased as the second request
            // takes it. With -1 the first test fails, so the fault stays.
            if (pit->second.remaining > 0 && --pit->second.remaining == 0) {
                pathFaults_.erase(pit);
            }
        }
        delay = delay_;
    }

    if (delay.count() > 0) {
        std::unique_lock lock(mutex_);
        // Notifications from setGate() and dropHeld() do not shorten the delay; only stopping
        // does.
        released_.wait_for(lock, delay, [this] { return stopping_; });
    }

    bool dropped = false;
    {
        std::unique_lock lock(mutex_);
        // Noted after the delay, so a dropHeld() during the delay does not drop this request.
        const int generation = dropGeneration_;
        released_.wait(lock, [&] {
            // Tested before the gate, so stopping or dropping wins even if the gate would let the
            // path through. The gate runs here with mutex_ held, which is why it must not call the
            // server.
            dropped = stopping_ || generation != dropGeneration_;
            return dropped || !gate_ || gate_(req.path);
        });
    }
    if (dropped) {
        kit::LocalFileServer::shutdownConnections(port_, req.remote_port);
        res.status = 500;
        return;
    }

    if (fault && fault->kind == FaultKind::Hold) {
        std::unique_lock lock(mutex_);
        // Only stop() ends this wait; a new gate or dropHeld() does not. The request then closes
        // the way a Drop does.
        released_.wait(lock, [this] { return stopping_; });
    }
    if (fault && (fault->kind == FaultKind::Hold || fault->kind == FaultKind::Drop)) {
        // The client sees the connection close without any answer; httplib's own write fails.
        kit::LocalFileServer::shutdownConnections(port_, req.remote_port);
        res.status = 500;
        return;
    }
    if (fault && fault->kind == FaultKind::Status) {
        res.status = fault->status;
        return;
    }
    if (fault && fault->kind == FaultKind::BadLength) {
        // The server library adds the real length after this one; clients read the first.
        res.status = 200;
        res.set_header("Content-Length", "abc");
        res.body = "#EXTM3U\n";
        return;
    }
    if (!checkAccess(req)) {
        res.status = 403;
        res.set_content("forbidden", "text/plain");
        return;
    }
    const auto file = kit::LocalFileServer::confinedPath(root_, req.path);
    if (!file) {
        res.status = 403;
        return;
    }
    kit::LocalFileServer::serveFile(req, res, *file, 64 * 1024);

    // An answer without a content provider is left as it is, so Truncate has no effect on it.
    if (res.content_provider_) {
        auto inner = std::move(res.content_provider_);
        const bool truncate = fault && fault->kind == FaultKind::Truncate;
        const std::size_t limit = truncate ? fault->truncateAfter : 0;
        // Wraps the file's provider to hold the guard and apply the cut. With truncateAfter =
        // 1000, a call at offset 0 for 65536 bytes is cut to 1000, and a later call at offset 1000
        // returns false. The announced length remains that of the whole answer, so the client can
        // notice the loss.
        res.content_provider_ = [inner = std::move(inner), guard, truncate,
                                 limit](std::size_t offset, std::size_t length,
                                        httplib::DataSink& sink) {
            if (truncate) {
                if (offset >= limit) {
                    return false; // closes the connection short of the announced length
                }
                length = std::min(length, limit - offset);
            }
            return inner(offset, length, sink);
        };
    }
}

} // namespace testsupport
