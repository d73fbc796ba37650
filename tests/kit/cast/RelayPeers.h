// Upstream servers for the casting relay's tests, on raw sockets so that they can do what the
// HTTP library's servers refuse: answer heads of any size, and misbehave on purpose.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace relay_test {

// A keep-alive HTTP/1.1 server that takes request heads of up to 1 MB (a long referer included)
// and answers each GET or HEAD with what `answer` gives for its head (on a thread per connection).
class PlainUpstream {
public:
    struct Answer {
        int status = 200;
        std::string contentType;
        std::string body;
        std::string fields; // further header lines, each ending in "\r\n"
        // Body bytes sent before the connection is closed, short of the announced length.
        std::size_t dropAfter = std::string::npos;
    };
    PlainUpstream(std::function<Answer(const std::string& head)> answer,
                  const std::string& address = "127.0.0.1");
    ~PlainUpstream();
    PlainUpstream(const PlainUpstream&) = delete;
    PlainUpstream& operator=(const PlainUpstream&) = delete;
    std::string url(const std::string& path) const;

private:
    void serve(int fd);
    std::function<Answer(const std::string&)> m_answer;
    std::string m_base;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::list<std::thread> m_connections;
};

// A media server that misbehaves on purpose: for each connection it reads the request head
// (unless told not to: a TLS client's hello has none), sends `opening`, then what `next` gives,
// `gapMs` apart, until `next` gives nothing or the relay hangs up; the connection then stays
// open until the relay closes it. One connection at a time.
class HostileUpstream {
public:
    HostileUpstream(std::string opening, std::function<std::string()> next, int gapMs,
                    const std::string& address = "127.0.0.1", bool readHead = true);
    ~HostileUpstream();
    HostileUpstream(const HostileUpstream&) = delete;
    HostileUpstream& operator=(const HostileUpstream&) = delete;
    std::string url(const std::string& path, const std::string& scheme = "http") const;
    // Pieces sent after the opening; -1 until the opening went.
    int pieces() const { return m_pieces; }
    // Connections accepted so far.
    int connections() const { return m_connections; }

private:
    bool sendAll(int fd, const std::string& bytes) const;
    void serve();

    std::string m_opening;
    std::function<std::string()> m_next;
    int m_gapMs = 0;
    bool m_readHead = true;
    std::string m_address;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_pieces{-1};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

// A media server that never finishes a head: on each connection it reads the request head, then
// sends a status line and one header field a byte every `gapMs` for as long as the relay stays.
// Given a `stalledOpening` instead, it sends that at once (a head and part of a body) and then
// nothing. Any number of connections at once, on one thread; counts those the relay closed.
class TricklingHeads {
public:
    explicit TricklingHeads(const std::string& address = "127.0.0.2", int gapMs = 100,
                            std::string stalledOpening = {});
    ~TricklingHeads();
    TricklingHeads(const TricklingHeads&) = delete;
    TricklingHeads& operator=(const TricklingHeads&) = delete;
    std::string url(const std::string& path) const;
    // Connections whose request head arrived, and those the relay closed afterwards.
    int asked() const { return m_asked; }
    int closedByRelay() const { return m_closed; }

private:
    void serve();
    int m_gapMs = 0;
    std::string m_stalledOpening;
    std::string m_base;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_asked{0};
    std::atomic<int> m_closed{0};
    std::thread m_thread;
};

} // namespace relay_test
