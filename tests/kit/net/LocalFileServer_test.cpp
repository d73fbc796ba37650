// The local web server: ranges, HEAD, confinement to its root, read-only, loopback only, port
// fallback, a stop that never waits for idle clients, hostile clients (bodies, oversized heads,
// slow heads), and files that are not regular ones, in the bare server program.
#include "kit/net/LocalFileServer.h"

#include "support/RawHttpClient.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kit::LocalFileServer;
using testsupport::RawHttpClient;

namespace {

// Drives a read-only HTTP file server over real loopback sockets and checks both its answers and
// the moment it closes a connection. Each fixture test gets a fresh temporary tree and a running
// server on a free port, then talks to it in one of three ways. The httplib client sends ordinary
// requests, rawExchange sends exact bytes and reads until the connection ends, and RawHttpClient
// covers unfinished heads, several requests on one connection and closes by the server. Status
// codes are cut out of the raw answers by position. The last test runs the standalone server
// program as a child process instead of using the fixture.
void writeFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Makes bytes that reveal a wrong offset. The step of 7 visits all 26 letters before repeating,
// and i / 26 shifts each following row by one: offsets 0, 1, 2 give a, h, o, while offset 26 gives
// b rather than a again. The sequence repeats only after 676 bytes, so a slip of exactly 26 bytes
// still shows.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    }
    return s;
}

// Sends `request` as written (no client-side normalisation of the path) and returns the answer.
std::string rawExchange(int port, const std::string& request, const char* host = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host, &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        // A refused connection gives an empty string, which rawStatus turns into -1 and the
        // loopback test expects.
        return {};
    }
    // The 2 s limit applies to each recv, not to the whole exchange, so an answer that keeps
    // trickling in can take longer.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    // Ends when the peer closes (0) or on a timeout or error (-1), and whatever arrived by then is
    // still returned. Callers that expect an answer ask for "Connection: close" or speak HTTP/1.0;
    // on a kept-alive connection the loop would sit out the receive timeout.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

// Includes the trailing CRLF, so callers append further header lines directly. The port has to be
// the server's own, because a Host with another port is answered 403.
std::string hostLine(int port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

int rawStatus(int port, const std::string& target) {
    const auto answer = rawExchange(port, "GET " + target + " HTTP/1.1\r\n" + hostLine(port) +
                                              "Connection: close\r\n\r\n");
    // In "HTTP/1.1 200 OK" the version and the space take 9 characters, so the code sits at
    // offsets 9 to 11. The length check keeps substr and stoi away from an empty or cut-off
    // answer.
    return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : -1;
}

// Owns one temporary tree and one server per test. The servable files lie under root, while
// outside.txt lies beside it in base, so any answer containing its text has left the root.
class LocalFileServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        base = fs::path(tmp.path().toStdString());
        root = base / "KKVMMedias";
        body = pattern(5000);
        writeFile(root / "t1/movie.m3u8", "#EXTM3U\n");
        writeFile(root / "t1/seg0.ts", body);
        writeFile(root / "t1/enc.key", std::string(16, 'k'));
        writeFile(root / "t1/a b.ts", "spaced");
        writeFile(root / "empty.ts", "");
        writeFile(base / "outside.txt", "secret");
        // Two links lead out of the root, one through a folder and one straight to a file, and
        // inside.ts leads to a file within it. The first two have to be refused and the third
        // served, so refusing every link would fail the tests too.
        fs::create_directory_symlink(base, root / "linkout");
        fs::create_symlink(base / "outside.txt", root / "fileout");
        fs::create_symlink(root / "t1/seg0.ts", root / "inside.ts");
        LocalFileServer::Options options;
        // Port 0 lets the system choose a free port, so the tests read the real one from
        // server->port() after start().
        options.port = 0;
        server = std::make_unique<LocalFileServer>(root, options);
        // A fatal failure in SetUp keeps the test body from running, which is why the tests use
        // server without checking it.
        ASSERT_TRUE(server->start());
    }

    // Takes the port at the time of the call, so a client made before a stop or restart may point
    // at a port no longer served.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(3);
        return c;
    }

    // Members are destroyed in reverse order, so the server goes first and the directory it serves
    // is removed last.
    QTemporaryDir tmp;
    fs::path base;
    fs::path root;
    std::string body;
    std::unique_ptr<LocalFileServer> server;
};

} // namespace

TEST_F(LocalFileServerTest, ServesByteRanges) {
    const std::string size = std::to_string(body.size());
    struct Case {
        const char* name;
        const char* range; // nullptr: no Range header
        int status;
        // The slice of body expected back, as offset and length. For "bytes=-16" on 5000 bytes
        // that is 4984 and 16, matching the header's inclusive 4984-4999. Both are unused for a
        // 416.
        std::size_t from, length;
        std::string contentRange;
    } cases[] = {
        {"whole file", nullptr, 200, 0, body.size(), ""},
        {"closed range", "bytes=100-199", 206, 100, 100, "bytes 100-199/" + size},
        {"suffix", "bytes=-16", 206, body.size() - 16, 16, "bytes 4984-4999/" + size},
        {"open-ended", "bytes=4000-", 206, 4000, 1000, "bytes 4000-4999/" + size},
        {"end clamped to the size", "bytes=4990-90000", 206, 4990, 10, "bytes 4990-4999/" + size},
        {"suffix longer than the file", "bytes=-90000", 206, 0, body.size(),
         "bytes 0-4999/" + size},
        {"starts at the end", "bytes=5000-", 416, 0, 0, "bytes */" + size},
        {"beyond the end", "bytes=6000-7000", 416, 0, 0, "bytes */" + size},
        {"several ranges: whole file", "bytes=0-1,10-11", 200, 0, body.size(), ""},
    };
    auto c = client();
    for (const auto& k : cases) {
        httplib::Headers h;
        if (k.range) {
            h.emplace("Range", k.range);
        }
        auto r = c.Get("/t1/seg0.ts", h);
        ASSERT_TRUE(r) << k.name;
        EXPECT_EQ(r->status, k.status) << k.name;
        EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes") << k.name;
        // A missing header reads as an empty string, so the cases with "" also check that a 200
        // carries no Content-Range.
        EXPECT_EQ(r->get_header_value("Content-Range"), k.contentRange) << k.name;
        if (k.status != 416) {
            EXPECT_EQ(r->body, body.substr(k.from, k.length)) << k.name;
            EXPECT_EQ(r->get_header_value("Content-Type"), "video/mp2t") << k.name;
        }
    }
}

TEST_F(LocalFileServerTest, HeadContentTypesAndMissingFiles) {
    auto c = client();
    auto head = c.Head("/t1/seg0.ts");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    // HEAD has to announce the size a GET would deliver while sending no body.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(body.size()));
    EXPECT_TRUE(head->body.empty());

    struct Case {
        const char* path;
        int status;
        const char* type;
    } cases[] = {
        {"/t1/movie.m3u8", 200, "application/vnd.apple.mpegurl"},
        {"/t1/enc.key", 200, "application/octet-stream"},
        {"/t1/a%20b.ts", 200, "video/mp2t"},
        {"/empty.ts", 200, "video/mp2t"},
        {"/inside.ts", 200, "video/mp2t"}, // a link that stays inside the root
        {"/t1/none.ts", 404, nullptr},
        {"/t1", 404, nullptr}, // folders are not listed
        {"/", 404, nullptr},
    };
    for (const auto& k : cases) {
        auto r = c.Get(k.path);
        ASSERT_TRUE(r) << k.path;
        EXPECT_EQ(r->status, k.status) << k.path;
        // The 404 cases carry no expected type, so only their status is compared.
        if (k.type) {
            EXPECT_EQ(r->get_header_value("Content-Type"), k.type) << k.path;
        }
    }
}

// The targets go out through rawExchange because a client library might tidy the dots or escapes
// before sending, and the server would never see them.
TEST_F(LocalFileServerTest, RefusesPathsThatLeaveTheRoot) {
    const char* targets[] = {
        "/../outside.txt",
        "/t1/../../outside.txt",
        "/%2e%2e/outside.txt",
        "/t1/%2E%2E/%2e%2e/outside.txt",
        "/..%2foutside.txt",
        "//etc/passwd",
        "/%2fetc%2fpasswd",
        "/linkout/outside.txt",
        "/fileout",
        "/t1/seg0.ts%00.m3u8",
    };
    for (const char* target : targets) {
        const auto answer =
            rawExchange(server->port(), std::string("GET ") + target + " HTTP/1.1\r\n" +
                                            hostLine(server->port()) + "Connection: close\r\n\r\n");
        ASSERT_GT(answer.size(), 12u) << target;
        const int status = std::stoi(answer.substr(9, 3));
        // Which refusal code comes back is left open. What matters is that the file is not served,
        // so the answer is also searched for the text of outside.txt and for "root:", which a
        // passwd file contains.
        EXPECT_TRUE(status == 403 || status == 404 || status == 400)
            << target << " gave " << status;
        EXPECT_EQ(answer.find("secret"), std::string::npos) << target;
        EXPECT_EQ(answer.find("root:"), std::string::npos) << target;
    }
    // The checks do not refuse what is plainly inside.
    EXPECT_EQ(rawStatus(server->port(), "/t1/./seg0.ts"), 200);
}

TEST_F(LocalFileServerTest, AnswersOnlyRequestsAddressedToIt) {
    const int port = server->port();
    const std::string p = std::to_string(port);
    struct Case {
        const char* name;
        std::string host; // the Host header; "-" sends none
        int status;
    };
    const Case cases[] = {
        {"loopback address with the port", "127.0.0.1:" + p, 200},
        {"localhost with the port", "localhost:" + p, 200},
        {"localhost in capitals", "LocalHost:" + p, 200},
        {"IPv6 loopback with the port", "[::1]:" + p, 200},
        {"a name that resolves to loopback", "evil.example:" + p, 403},
        {"the name alone", "evil.example", 403},
        {"loopback with another port", "127.0.0.1:" + std::to_string(port + 1), 403},
        {"loopback without the port", "127.0.0.1", 403},
        {"loopback with an empty port", "127.0.0.1:", 403},
        {"localhost as a suffix", "localhost.evil.example:" + p, 403},
        {"empty header", "", 403},
        {"no header", "-", 403},
    };
    for (const auto& c : cases) {
        // "-" leaves the header line out altogether, whereas an empty host still sends "Host: "
        // with no value. These are separate cases and both are refused.
        const std::string header = c.host == "-" ? std::string() : "Host: " + c.host + "\r\n";
        const auto answer = rawExchange(port, "GET /t1/movie.m3u8 HTTP/1.1\r\n" + header +
                                                  "Connection: close\r\n\r\n");
        ASSERT_GT(answer.size(), 12u) << c.name;
        EXPECT_EQ(std::stoi(answer.substr(9, 3)), c.status) << c.name;
        // The status alone would not show a playlist sent along with the 403, so the body is
        // checked as well.
        if (c.status == 403) {
            EXPECT_EQ(answer.find("#EXTM3U"), std::string::npos) << c.name;
        }
    }
    // On port 80 the port may be left out, and only there.
    EXPECT_TRUE(LocalFileServer::acceptsHost("127.0.0.1", 80));
    EXPECT_TRUE(LocalFileServer::acceptsHost("[::1]", 80));
    EXPECT_TRUE(LocalFileServer::acceptsHost("localhost:80", 80));
    EXPECT_FALSE(LocalFileServer::acceptsHost("localhost:8080", 80));
}

TEST_F(LocalFileServerTest, IsReadOnly) {
    auto c = client();
    EXPECT_EQ(c.Post("/t1/seg0.ts", "x", "text/plain")->status, 405);
    EXPECT_EQ(c.Put("/t1/new.ts", "x", "text/plain")->status, 405);
    EXPECT_EQ(c.Delete("/t1/seg0.ts")->status, 405);
    // A 405 could still follow a change already made, so the disk is checked too: the old file
    // exists at its full size and the new one was not created.
    EXPECT_TRUE(fs::exists(root / "t1/seg0.ts"));
    EXPECT_FALSE(fs::exists(root / "t1/new.ts"));
    EXPECT_EQ(fs::file_size(root / "t1/seg0.ts"), body.size());
}

// Stricter than rawStatus: the text has to begin with "HTTP/1.1 ", so an empty answer or stray
// bytes give -1 instead of a misread number.
int statusOf(const std::string& answer) {
    return answer.size() > 12 && answer.compare(0, 9, "HTTP/1.1 ") == 0
               ? std::stoi(answer.substr(9, 3))
               : -1;
}

TEST_F(LocalFileServerTest, AnswersFromTheHeadAndNeverReadsABody) {
    const std::string host = hostLine(server->port());
    struct Case {
        const char* name;
        std::string head; // sent without the body it announces
        int status;
    };
    const Case cases[] = {
        {"a 1 GiB POST with a foreign Host",
         "POST /t1/seg0.ts HTTP/1.1\r\nHost: pages.example\r\nContent-Length: 1073741824\r\n\r\n",
         405},
        {"a GET that announces a body",
         "GET /t1/movie.m3u8 HTTP/1.1\r\n" + host + "Content-Length: 1073741824\r\n\r\n", 200},
        {"a chunked PUT", "PUT /t1/new.ts HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n",
         405},
    };
    // Only the head is sent, so a server that waited for the announced body would not answer in
    // time. The first case also fixes an order: a POST with a foreign Host gets 405, not the 403
    // that Host would bring a GET.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RawHttpClient c(server->port());
        ASSERT_TRUE(c.send(k.head));
        const std::string answer = c.readAll(3000);
        EXPECT_EQ(statusOf(answer), k.status);
        // The connection has to end after such a request, because body bytes arriving later would
        // otherwise be taken for the start of the next request.
        EXPECT_NE(answer.find("Connection: close"), std::string::npos);
        EXPECT_TRUE(c.closedByServer());
    }
    // A body that is itself a request is never read as the next one.
    const std::string inner = "GET /t1/movie.m3u8 HTTP/1.1\r\n" + host + "\r\n";
    RawHttpClient c(server->port());
    ASSERT_TRUE(c.send("POST /t1/seg0.ts HTTP/1.1\r\n" + host + "Content-Length: " +
                       std::to_string(inner.size()) + "\r\n\r\n" + inner));
    const std::string answer = c.readAll(3000);
    EXPECT_EQ(statusOf(answer), 405);
    // The search starts at 1 to skip the answer's own status line. A second "HTTP/1.1" would mean
    // the inner GET had been answered as well.
    EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << answer;
    EXPECT_TRUE(c.closedByServer());
    EXPECT_FALSE(fs::exists(root / "t1/new.ts"));
}

TEST_F(LocalFileServerTest, AHeadPastItsBoundIsRefused) {
    const std::string request = "GET /t1/movie.m3u8 HTTP/1.1\r\n" + hostLine(server->port());
    std::string fields;
    // Each field is 109 bytes with its CRLF, so the loop stops after 188 of them at 20492 bytes,
    // clear of the 16384-byte bound even before the request line is added.
    while (fields.size() < 20 * 1024) // the bound is 16 KiB
        fields += "X-Pad: " + std::string(100, 'a') + "\r\n";
    RawHttpClient c(server->port());
    c.send(request + fields + "\r\n"); // the server may close before all of it is sent
    EXPECT_EQ(statusOf(c.readAll(3000)), 431);
    EXPECT_TRUE(c.closedByServer());
    // A head within the bound is served.
    RawHttpClient ok(server->port());
    // Cuts after the first complete field that ends past 8 KiB. The CRLF is found at 8282, and
    // adding 2 keeps it, leaving 76 whole fields or 8284 bytes. A cut inside a field would test a
    // malformed head instead.
    ASSERT_TRUE(ok.send(request + fields.substr(0, fields.find("\r\n", 8 * 1024) + 2) + "\r\n"));
    EXPECT_EQ(statusOf(ok.readAnswer(3000)), 200);
}

TEST_F(LocalFileServerTest, SlowClientsHoldNoWorkerAndAreDroppedAtTheirDeadline) {
    LocalFileServer::Options options;
    options.port = 0;
    options.threadCount = 2;
    options.headDeadlineMs = 300;
    LocalFileServer small(root, options);
    ASSERT_TRUE(small.start());
    const std::string host = hostLine(small.port());
    // More slow clients than workers, each with a head begun and never finished.
    std::vector<std::unique_ptr<RawHttpClient>> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(std::make_unique<RawHttpClient>(small.port()));
        // The blank line that ends a head is left out, so the server keeps waiting for the rest
        // until the 300 ms deadline.
        ASSERT_TRUE(slow.back()->send("GET /t1/seg0.ts HTTP/1.1\r\n" + host));
    }
    RawHttpClient player(small.port());
    ASSERT_TRUE(player.send("GET /t1/movie.m3u8 HTTP/1.1\r\n" + host + "\r\n"));
    EXPECT_EQ(statusOf(player.readAnswer(2000)), 200);
    for (auto& c : slow) {
        // A client dropped at its deadline gets no bytes at all, not even an error status, and
        // then sees the connection close.
        EXPECT_EQ(c->readAll(3000), "");
        EXPECT_TRUE(c->closedByServer());
    }
    // The player's kept-alive connection still serves.
    ASSERT_TRUE(player.send("GET /t1/seg0.ts HTTP/1.1\r\n" + host + "Range: bytes=0-9\r\n\r\n"));
    const std::string part = player.readAnswer(2000);
    EXPECT_EQ(statusOf(part), 206);
    // The ten requested bytes are the last of the answer, so they are compared from its end
    // without parsing the head.
    EXPECT_EQ(part.substr(part.size() - 10), body.substr(0, 10));
}

TEST_F(LocalFileServerTest, ListensOnLoopbackOnly) {
    EXPECT_EQ(rawStatus(server->port(), "/t1/movie.m3u8"), 200);
    // Another loopback address reaches the same interface but not a socket bound to 127.0.0.1.
    EXPECT_TRUE(rawExchange(server->port(), "GET / HTTP/1.0\r\n\r\n", "127.0.0.2").empty());
}

TEST_F(LocalFileServerTest, TakesAFreePortWhenTheConfiguredOneIsTaken) {
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    // The address still has port 0 here, so the system picks one for the blocker. The getsockname
    // call below writes the chosen port back into addr.
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The blocker listens as well as binds, so the port is held by a live listener when the other
    // server tries it.
    ASSERT_EQ(::listen(blocker, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len);
    const int taken = ntohs(addr.sin_port);

    LocalFileServer::Options options;
    options.port = taken;
    LocalFileServer other(root, options);
    ASSERT_TRUE(other.start());
    EXPECT_NE(other.port(), taken);
    EXPECT_EQ(other.hostText(), QStringLiteral("127.0.0.1:%1").arg(other.port()));
    EXPECT_EQ(rawStatus(other.port(), "/t1/movie.m3u8"), 200);
    ::close(blocker);

    // Taken by another server like this one (a second window of the program): sharing the port
    // would hand each connection to either server at random.
    options.port = server->port();
    // The fixture's server keeps running here, so two servers of the same kind compete for one
    // port and the later one has to move.
    LocalFileServer second(root, options);
    ASSERT_TRUE(second.start());
    EXPECT_NE(second.port(), server->port());
}

TEST_F(LocalFileServerTest, StopIsPromptWithAnIdleKeepAliveClientAndRestartServes) {
    httplib::Client c("127.0.0.1", server->port());
    c.set_keep_alive(true);
    // Leaves the connection open and idle, which is the state that stop() must not wait on.
    ASSERT_EQ(c.Get("/t1/movie.m3u8")->status, 200);

    const auto start = std::chrono::steady_clock::now();
    server->stop();
    // A stop that waited for the idle client would take its 5 s keep-alive; it takes
    // milliseconds, well under 3 s with every CPU busy.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->port(), 0);

    // The first round restarts a stopped server and the next two a running one, so both paths are
    // covered. The port is read again each time, since a restart with port 0 may land on another.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(server->restart());
        EXPECT_TRUE(server->isRunning());
        EXPECT_EQ(rawStatus(server->port(), "/t1/movie.m3u8"), 200);
    }
    server->stop();
    server->stop(); // a second stop does nothing
}

// velmora_localserve over a title whose files include a FIFO, a socket and a device: each is
// answered 404 at once (opening a FIFO that no one writes waits for a writer, which would hold a
// worker for good), twenty requests for the FIFO leave every worker free for a plain GET, and
// SIGTERM ends the server promptly.
TEST(LocalServeProgram, FilesOtherThanRegularOnesGet404AtOnceAndHoldNothing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path title = fs::path(tmp.path().toStdString()) / "KKVMMedias" / "t1";
    writeFile(title / "seg0.ts", pattern(5000));
    // The FIFO bears an ordinary playlist name, so nothing in the request path sets it apart; only
    // the file's kind does.
    ASSERT_EQ(::mkfifo((title / "movie.m3u8").c_str(), 0600), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un unixAddr{};
    unixAddr.sun_family = AF_UNIX;
    const std::string socketPath = (title / "sock.ts").string();
    // sun_path is a small fixed array, and a long temporary directory would make the copy below
    // run past it. The strict comparison also leaves room for the closing zero, already there from
    // the zeroed struct.
    ASSERT_LT(socketPath.size(), sizeof unixAddr.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), unixAddr.sun_path);
    // Binding is what creates the socket file in the title folder. Nothing connects to it, so no
    // listen is needed.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&unixAddr), sizeof unixAddr), 0);
    std::vector<std::string> others = {"/t1/movie.m3u8", "/t1/sock.ts"};
    // A device needs the right to make one (root, outside a container that withholds it).
    if (::mknod((title / "null.ts").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        others.push_back("/t1/null.ts");

    // Declared after tmp and therefore destroyed before it: if an assertion leaves the test early,
    // the child process is ended before its files are removed.
    QProcess server;
    server.start(QStringLiteral(LOCALSERVE_PATH),
                 {QString::fromStdString(title.parent_path().string()), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted(5000));
    // "serving ROOT on 127.0.0.1:PORT"
    ASSERT_TRUE(server.waitForReadyRead(10'000)) << server.readAllStandardError().toStdString();
    const int port = QString::fromUtf8(server.readLine()).trimmed().section(':', -1).toInt();
    ASSERT_GT(port, 0);

    for (const auto& path : others)
        EXPECT_EQ(rawStatus(port, path), 404) << path; // within the exchange's 2 s

    // All twenty requests are sent before any answer is read, so the plain GET below arrives while
    // they may still be in progress.
    std::vector<std::unique_ptr<RawHttpClient>> fifoReaders;
    for (int i = 0; i < 20; ++i) {
        fifoReaders.push_back(std::make_unique<RawHttpClient>(port));
        ASSERT_TRUE(
            fifoReaders.back()->send("GET /t1/movie.m3u8 HTTP/1.1\r\n" + hostLine(port) + "\r\n"));
    }
    EXPECT_EQ(rawStatus(port, "/t1/seg0.ts"), 200);
    for (const auto& reader : fifoReaders)
        EXPECT_EQ(statusOf(reader->readAnswer(2000)), 404);

    server.terminate();
    const bool ended = server.waitForFinished(3000);
    EXPECT_TRUE(ended) << "SIGTERM did not end the server within 3 s";
    // Reached only after the failure has been recorded; it ends the child by force so that the
    // test does not leave it running.
    if (!ended) {
        server.kill();
        server.waitForFinished(5000);
    }
    ::close(listener);
}
