// A media server for tests: serves a folder on 127.0.0.1 (ephemeral port) like the media servers
// do, with the checks they make (a required referer, a required query parameter for the play key)
// and faults on demand (an error status, a truncated body, a connection held without an answer,
// a dropped connection, a malformed length). It counts requests in flight and logs every request
// with its headers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace testsupport {

class TestMediaServer {
public:
    enum class FaultKind {
        Status,    // answer with `status` and an empty body
        Truncate,  // announce the whole length, send `truncateAfter` bytes, then close
        Hold,      // never answer; the connection is dropped when the server stops
        Drop,      // close the connection without an answer
        BadLength, // 200 whose Content-Length is not a number ("abc")
    };
    struct Fault {
        FaultKind kind = FaultKind::Status;
        int status = 500;
        std::size_t truncateAfter = 0;
    };
    struct LoggedRequest {
        int number = 0; // 1-based, in arrival order
        std::string method;
        std::string path;  // decoded, without the query
        std::string query; // the raw query text after "?", empty when none
        std::multimap<std::string, std::string> headers;   // names as the client sent them
        std::string header(const std::string& name) const; // case-insensitive; "" when absent
    };

    // Starts at once; the folder is served as the URL root.
    explicit TestMediaServer(std::filesystem::path root);
    // Listens on `bindAddress` instead of 127.0.0.1: only inside a test network namespace.
    TestMediaServer(std::filesystem::path root, std::string bindAddress);
    ~TestMediaServer();

    TestMediaServer(const TestMediaServer&) = delete;
    TestMediaServer& operator=(const TestMediaServer&) = delete;

    int port() const { return port_; }
    // "http://ADDRESS:PORT"
    std::string baseUrl() const;
    // baseUrl() + path (path starts with "/").
    std::string url(const std::string& path) const;

    // Requests without this exact "Referer" get 403. Empty: no check.
    void setRequiredReferer(std::string referer);
    // Requests without query parameter `name` equal to `value` get 403; with `playlistsOnly`
    // only ".m3u8" requests are checked (segments and keys are fetched relative to the playlist,
    // without its query). Empty name: no check.
    void setRequiredQueryParam(std::string name, std::string value, bool playlistsOnly = false);
    // Every answer waits this long before it starts, so concurrent requests overlap.
    void setResponseDelay(std::chrono::milliseconds delay);
    // A client that reads nothing for this long while an answer waits to be sent has its
    // connection dropped, as a media server with a short send timeout does. Set before any
    // request.
    void setWriteTimeout(std::chrono::milliseconds timeout);

    // Requests whose path `gate` refuses are held until a later gate lets them through,
    // dropHeld() or stop(); the gate is asked again at each setGate(). Called under the server's
    // lock: it must not call the server. An empty gate lets everything through.
    void setGate(std::function<bool(const std::string& path)> gate);
    // Held requests close their connections without an answer (their client is gone).
    void dropHeld();

    // Fault for requests to `path` (decoded URL path, e.g. "/t/seg001.ts"); `times` -1 = always.
    void failPath(const std::string& path, Fault fault, int times = -1);
    // Fault for the request with this 1-based arrival number.
    void failRequest(int number, Fault fault);
    void clearFaults();

    int requestCount() const;
    // Requests whose answer has not been fully sent (or abandoned) yet, and the most at once.
    int inFlight() const;
    int peakInFlight() const;
    std::vector<LoggedRequest> requests() const;
    std::vector<std::string> requestedPaths() const;
    int countOf(const std::string& path) const;
    void clearLog();

    // Releases held requests (their connections drop) and stops; never hangs. Idempotent.
    void stop();

private:
    struct PathFault {
        Fault fault;
        int remaining;
    };
    void handle(const httplib::Request& req, httplib::Response& res);
    bool checkAccess(const httplib::Request& req) const;

    std::filesystem::path root_;
    std::string address_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool stopping_ = false;
    std::string referer_;
    std::string queryName_;
    std::string queryValue_;
    bool queryPlaylistsOnly_ = false;
    std::chrono::milliseconds delay_{0};
    std::function<bool(const std::string&)> gate_;
    int dropGeneration_ = 0;
    std::map<std::string, PathFault> pathFaults_;
    std::map<int, Fault> requestFaults_;
    std::vector<LoggedRequest> log_;
    int count_ = 0;
    int inFlight_ = 0;
    int peak_ = 0;
};

} // namespace testsupport
