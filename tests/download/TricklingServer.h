// A peer that paces its answers on purpose, on 127.0.0.1: each path gets its opening bytes at
// once and then, when it has a filler, one byte of the filler every 50 ms (or, flooding, the
// filler over and over as fast as the client reads) for as long as the client listens. An answer
// without a filler is whole, and the connection stays open for the next request.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TricklingServer {
public:
    struct Route {
        std::string opening;
        std::string filler; // repeated byte by byte; empty: the opening is the whole answer
        bool flood = false; // the filler without pause
    };
    // A whole 200 answer with this body.
    static Route whole(const std::string& body);

    explicit TricklingServer(std::map<std::string, Route> routes);
    ~TricklingServer();
    TricklingServer(const TricklingServer&) = delete;
    TricklingServer& operator=(const TricklingServer&) = delete;

    // "http://127.0.0.1:PORT" + path.
    std::string url(const std::string& path) const;
    // Requests for `path` (without its query) so far.
    int countOf(const std::string& path) const;

private:
    void acceptLoop();
    void serve(int fd);

    std::map<std::string, Route> m_routes;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_counts;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};
