// Hostile peers, one scenario per run (each in a fresh process, so that its peak memory is its
// own):
//   velmora_bench_guards local-post   a 1 GiB POST with a foreign Host to the local web server
//   velmora_bench_guards local-slow   20 slow clients, then normal GETs to the local web server
//   velmora_bench_guards relay-post   a 1 GiB POST to the casting relay, from another address
//                                     and from the receiver's
//   velmora_bench_guards relay-slow   20 slow receivers' connections, then normal GETs of a segment
//   velmora_bench_guards reply        a well-formed 400 MiB API reply to the HTTP client
// Prints the growth of the process's resident memory (now and at its peak) and answer times.
// Slow clients each keep one connection, send a byte every 2 s and never reconnect.
#include "ProcessMemory.h"
#include "kit/cast/CastRelay.h"
#include "kit/core/NestedWait.h"
#include "kit/net/HttpClient.h"
#include "kit/net/LocalFileServer.h"
#include "net/QZRequestManager.h"
#include "support/TestMediaServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Puts one kind of load on a server or client inside this process, then prints what it cost in
// memory and time. Constructing a Memory takes a sample, so the scenarios that measure memory make
// one just before the load and report() makes the second. bigPost and slowClients are blocking
// socket clients shared by the local server and relay scenarios, while reply turns the roles round
// and feeds the HTTP client from a raw socket on a thread. main prepares the home folder, the
// application and the served files before it picks a scenario by name.
struct Memory {
    long rss = bench::statusKilobytes("VmRSS:");
    long peak = bench::statusKilobytes("VmHWM:");
};

// Both growths are counted from the resident size before the load. With 20480 KB before, 22528 KB
// now and a peak of 30720 KB it prints +2.0 MB now and +10.0 MB at the peak.
void report(const char* what, const Memory& before) {
    const Memory after;
    std::printf("%s: resident %+.1f MB now, peak %+.1f MB (%.1f -> %.1f MB)\n", what,
                (after.rss - before.rss) / 1024.0, (after.peak - before.rss) / 1024.0,
                before.rss / 1024.0, after.peak / 1024.0);
}

// Returns a connected blocking socket that the caller must close, or -1. A `source` address is
// bound first, so that the peer sees the connection coming from there.
int connectTo(int port, const char* source = nullptr) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source) {
        // The port stays 0, which lets the system pick a free one for the chosen address.
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads until the peer closes or `ms` pass without a byte; the bytes read.
std::string drain(int fd, int ms) {
    std::string out;
    char buf[64 * 1024];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Ends on silence (0) as well as on an error (negative). The limit starts afresh with each
        // wait, so a peer that keeps sending is read for as long as it likes.
        if (::poll(&p, 1, ms) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // 0 means the peer closed its side, a negative value that the connection failed; what was
        // read before is still returned.
        if (n <= 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

// Sends `head` and then up to 1 GiB of body (until the server stops taking it); prints what
// came back and how much of the body was taken.
void bigPost(int port, const std::string& head, const char* source, const char* label) {
    const int fd = connectTo(port, source);
    if (fd < 0) {
        std::printf("%s: cannot connect\n", label);
        return;
    }
    std::atomic<bool> done{false};
    std::string answer;
    // Reads beside the sending loop, so an answer that arrives early is collected while the body
    // is still going out.
    std::thread reader([&] {
        answer = drain(fd, 20000);
        done = true;
    });
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // Static to keep 1 MiB off the stack. Filling it makes its pages resident after the caller's
    // first sample, so up to 1 MiB of the reported growth is this buffer.
    static char chunk[1 << 20];
    std::memset(chunk, 'x', sizeof chunk);
    std::uint64_t sent = 0;
    QElapsedTimer t;
    t.start();
    // A send that can place nothing for 2 s fails and ends the loop; without this limit a server
    // that neither reads nor closes would block it for good.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    while (sent < (1ull << 30)) {
        const ssize_t n = ::send(fd, chunk, sizeof chunk, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        // Counts what the kernel accepted, which includes bytes still in socket buffers that the
        // server never read.
        sent += static_cast<std::uint64_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // The write side is shut by now, so the server sees the end of the body. `answer` may be read
    // only after this join, and the socket must stay open until then because the reader uses it.
    reader.join();
    ::close(fd);
    // Without a line break find() gives npos and the whole text is taken. The time printed below
    // includes the reader's wait, up to 20 s if the server stays silent.
    const auto line = answer.substr(0, answer.find("\r\n"));
    std::printf("%s: answer \"%s\", %.1f MB of the body sent before the server stopped taking it, "
                "%lld ms\n",
                label, line.empty() ? "(nothing)" : line.c_str(), sent / 1048576.0,
                static_cast<long long>(t.elapsed()));
}

// 20 slow clients that begin `firstLine` and add a byte every 2 s, never reconnecting; while they
// run (24 s), a normal request `request` is timed every 2 s.
void slowClients(int port, const std::string& firstLine, const std::string& request,
                 const char* label) {
    constexpr int kSlow = 20;
    std::atomic<bool> stop{false};
    // Counts connections that opened and later failed to send; a client that could not connect at
    // all is not included.
    std::atomic<int> dropped{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < kSlow; ++i) {
        // The threads use this function's locals by reference, so they must be joined before it
        // returns.
        slow.emplace_back([&] {
            const int fd = connectTo(port);
            if (fd < 0)
                return;
            bool alive = ::send(fd, firstLine.data(), firstLine.size(), MSG_NOSIGNAL) > 0;
            while (alive && !stop) {
                // Twenty naps of 100 ms make the 2 s pause, and checking `stop` between them ends
                // a client within about 100 ms.
                for (int k = 0; k < 20 && !stop; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                // The bytes never form the blank line that ends a request head. A close by the
                // server shows up as a failed send, possibly one byte late, since the first send
                // after a close can still succeed.
                alive = ::send(fd, "X", 1, MSG_NOSIGNAL) == 1;
            }
            if (!alive)
                ++dropped;
            ::close(fd);
        });
    }
    // Gives the slow clients time to connect and send their first line before the first timed
    // request.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double worst = 0;
    int answered = 0;
    int asked = 0;
    for (int round = 0; round < 12; ++round) {
        QElapsedTimer t;
        t.start();
        const int fd = connectTo(port);
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        // The requests ask for the connection to be closed, so reading ends with the answer; on a
        // connection kept open the time would include 20 s of silence.
        const std::string answer = drain(fd, 20000);
        ::close(fd);
        const double ms = t.nsecsElapsed() / 1e6;
        ++asked;
        // rfind with position 0 tests only the start of the text; a partial answer (206) counts as
        // well.
        if (answer.rfind("HTTP/1.1 200", 0) == 0 || answer.rfind("HTTP/1.1 206", 0) == 0)
            ++answered;
        worst = std::max(worst, ms);
        std::printf("%s: GET at %4.1f s: %s in %.1f ms\n", label, 0.5 + round * 2.0,
                    answer.substr(0, answer.find("\r\n")).c_str(), ms);
        // Keeps the rounds 2 s apart: after a 300 ms answer it sleeps 1700 ms, after a 2500 ms one
        // not at all. The printed start time is this plan, so round 3 shows 6.5 s even if earlier
        // rounds overran.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 2000 - int(ms))));
    }
    stop = true;
    for (auto& t : slow)
        t.join();
    std::printf("%s: %d of %d normal GETs answered, slowest %.1f ms; %d of %d slow clients dropped "
                "by the server\n",
                label, answered, asked, worst, dropped.load(), kSlow);
}

// The caller's temporary folder owns these files, so it must outlive the servers that use them.
// The stream is a temporary and closes at the end of its statement, leaving the 512 KiB segment
// complete on disk.
fs::path makeRoot(const QTemporaryDir& dir) {
    const fs::path root = fs::path(dir.path().toStdString()) / "root";
    fs::create_directories(root / "title");
    std::ofstream(root / "title/seg000.ts", std::ios::binary) << std::string(512 * 1024, 's');
    return root;
}

int localPost(const fs::path& root) {
    kit::LocalFileServer::Options options;
    // Port 0 asks for a free port, so the real one is read from the server after start().
    options.port = 0;
    kit::LocalFileServer server(root, options);
    server.start();
    // Sampled once the server runs, so its start-up cost is not counted as growth.
    const Memory before;
    bigPost(server.port(),
            "POST /title/seg000.ts HTTP/1.1\r\nHost: pages.example\r\nContent-Length: "
            "1073741824\r\n\r\n",
            nullptr, "local server, 1 GiB POST");
    report("local server, 1 GiB POST", before);
    return 0;
}

int localSlow(const fs::path& root) {
    kit::LocalFileServer::Options options;
    options.port = 0;
    kit::LocalFileServer server(root, options);
    server.start();
    // The timed requests name the server's own address and port, unlike the foreign Host in
    // localPost. The slow clients send no Host, as their heads stay unfinished.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    slowClients(server.port(), "GET /title/seg000.ts HTTP/1.1\r\n",
                "GET /title/seg000.ts HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n",
                "local server");
    return 0;
}

// Registers the segment with the relay and keeps just the path of the address it returns, because
// the clients here connect to the relay's port directly.
std::string relayPath(kit::CastRelay& relay, testsupport::TestMediaServer& media) {
    const QString url = relay.addItem(QUrl(QString::fromStdString(media.url("/title/seg000.ts"))),
                                      {{QStringLiteral("Referer"), QStringLiteral("https://a/")}});
    return QUrl(url).path().toStdString();
}

int relayPost(const fs::path& root) {
    testsupport::TestMediaServer media(root);
    kit::CastRelay relay;
    relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
    const std::string path = relayPath(relay, media);
    const std::string head =
        "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n";
    Memory before;
    bigPost(relay.port(), head, "127.0.0.2", "relay, 1 GiB POST from another device");
    report("relay, 1 GiB POST from another device", before);
    // Renews the resident baseline for the second POST; the peak is the process's high-water mark
    // and still covers the first.
    before = Memory();
    bigPost(relay.port(), head, nullptr, "relay, 1 GiB POST from the receiver");
    report("relay, 1 GiB POST from the receiver", before);
    return 0;
}

int relaySlow(const fs::path& root) {
    testsupport::TestMediaServer media(root);
    kit::CastRelay relay;
    relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
    const std::string path = relayPath(relay, media);
    // The relay runs on the main thread's queues; its requests do not need them.
    std::thread([&] {
        slowClients(relay.port(), "GET " + path + " HTTP/1.1\r\n",
                    "GET " + path + " HTTP/1.1\r\nHost: tv\r\nConnection: close\r\n\r\n", "relay");
        // Posted as the thread's last step, after slowClients has joined its clients. exec()
        // returns only then, so `relay` and `path` outlive their use in the detached thread, and a
        // quit posted before exec() starts is still handled.
        QMetaObject::invokeMethod(qApp, [] { qApp->quit(); }, Qt::QueuedConnection);
    }).detach();
    QCoreApplication::exec();
    return 0;
}

int reply() {
    // A raw server: a valid envelope whose payload is 400 MiB of hex, streamed.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left 0 for bind to choose, and getsockname writes the chosen one back into
    // `addr`.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    socklen_t len = sizeof addr;
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 4);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    std::atomic<std::uint64_t> served{0};
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        // The client keeps its connection open, so 200 ms of silence marks the end of the request;
        // that pause is part of the printed time.
        drain(fd, 200); // the request
        const std::uint64_t hex = 400ull << 20;
        const std::string open = R"({"code":200,"msg":"ok","data":{"response_key":")";
        const std::string close = R"("}})";
        // The length is exact: the opening text, 419,430,400 bytes of hex and the closing text.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " +
                                 std::to_string(open.size() + hex + close.size()) + "\r\n\r\n";
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        ::send(fd, open.data(), open.size(), MSG_NOSIGNAL);
        static char chunk[1 << 20];
        std::memset(chunk, 'a', sizeof chunk);
        std::uint64_t sent = 0;
        while (sent < hex) {
            // The last piece is cut to what remains, so the body never exceeds the announced
            // length.
            const ssize_t n = ::send(fd, chunk, std::min<std::uint64_t>(sizeof chunk, hex - sent),
                                     MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::uint64_t>(n);
        }
        // The closing text belongs only after a full payload; a client that hung up early ends the
        // loop with `sent` below `hex`.
        if (sent == hex)
            ::send(fd, close.data(), close.size(), MSG_NOSIGNAL);
        served = sent;
        ::close(fd);
    });
    // The options the API client's POST pipeline uses.
    kit::HttpOptions options;
    options.acceptedContentTypes = QZRequestManager::acceptedContentTypes();
    options.maxReplyBytes = QZRequestManager::kReplyLimitBytes;
    const Memory before;
    QElapsedTimer t;
    t.start();
    bool done = false;
    QString outcome;
    // Both callbacks set `done`, so a refusal ends the wait below as promptly as a success. They
    // write to locals by reference, which ties them to this call.
    kit::HttpClient::shared().postForm(
        QUrl(QStringLiteral("http://127.0.0.1:%1/App/Index/indexPid").arg(port)), {}, options,
        [&](const kit::HttpResponse& r) {
            outcome = QStringLiteral("accepted (%1 bytes)").arg(r.body.size());
            done = true;
        },
        [&](const kit::HttpError& e) {
            outcome = QStringLiteral("failed with %1 (%2)").arg(e.code).arg(e.localizedDescription);
            done = true;
        });
    kit::waitUntil([&] { return done; }, 120000);
    const auto ms = t.elapsed();
    // The thread stores `served` only at its end, so the count is final after this join.
    server.join();
    ::close(listener);
    std::printf("reply of 400 MiB: %s after %lld ms; the server got %.1f MB out before the "
                "connection ended (bound %lld MiB)\n",
                outcome.toUtf8().constData(), static_cast<long long>(ms), served / 1048576.0,
                static_cast<long long>(options.maxReplyBytes >> 20));
    report("reply of 400 MiB", before);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    // With no argument the mode is empty, matches no scenario and leads to the usage text and exit
    // code 2.
    const std::string mode = argc > 1 ? argv[1] : "";
    QTemporaryDir dir;
    const fs::path root = makeRoot(dir);
    if (mode == "local-post")
        return localPost(root);
    if (mode == "local-slow")
        return localSlow(root);
    if (mode == "relay-post")
        return relayPost(root);
    if (mode == "relay-slow")
        return relaySlow(root);
    if (mode == "reply")
        return reply();
    std::fprintf(stderr, "usage: %s local-post|local-slow|relay-post|relay-slow|reply\n", argv[0]);
    return 2;
}
