// The local web server against hostile readers, run in a helper process whose open-file limit is
// 256: twenty slow readers of a large segment, then four hundred clients that send a head and
// never read. A normal GET must still get its file, the rest of the process must still open its
// files, and the server must neither hold more than its bound nor spin. Clients that reset their
// connection mid-file must not end the process.
#include "support/OwnThread.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kBigFile = 12 * 1024 * 1024;
constexpr int kBound = 256 / 4; // the helper's open-file limit gives this many connections

// A socket to 127.0.0.1:`port` with a small receive buffer (as a slow reader's would fill), not
// yet connected when `wait` is false.
int openSocket(int port, int receiveBuffer, bool wait) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string getRequest(int port) {
    return "GET /title/big.ts HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

struct Fetched {
    int status = -1;
    std::size_t bodyBytes = 0;
    long ms = -1;
};

// A normal GET of the large file on a new connection, read as fast as it comes.
Fetched fetchBigFile(int port, int waitMs) {
    Fetched result;
    const auto start = Clock::now();
    const int fd = openSocket(port, 0, false);
    if (fd < 0)
        return result;
    const auto deadline = start + std::chrono::milliseconds(waitMs);
    const std::string request = getRequest(port);
    bool sent = false;
    std::string head;
    std::size_t length = 0;
    std::vector<char> buffer(256 * 1024);
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, static_cast<short>(sent ? POLLIN : POLLOUT), 0};
        if (::poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
            continue;
        if (!sent) {
            sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(request.size());
            if (!sent)
                break;
            continue;
        }
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (result.status < 0) {
            head.append(buffer.data(), static_cast<std::size_t>(n));
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            result.status = std::stoi(head.substr(9, 3));
            const auto at = head.find("Content-Length: ");
            length = at < end ? std::stoull(head.substr(at + 16)) : 0;
            result.bodyBytes = head.size() - end - 4;
        } else {
            result.bodyBytes += static_cast<std::size_t>(n);
        }
        if (result.bodyBytes >= length)
            break;
    }
    if (result.status >= 0 && result.bodyBytes >= length)
        result.ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    ::close(fd);
    return result;
}

// The helper process's own account of itself.
struct Report {
    int failedDatabase = -1;
    int failedFile = -1;
    int mostSockets = -1;
    long serverCpuMs = -1;
};

Report askReport(QProcess& helper) {
    Report r;
    helper.write("report\n");
    while (!helper.canReadLine() && helper.waitForReadyRead(5000)) {
    }
    const QByteArray line = helper.readLine();
    std::sscanf(line.constData(), "report %d %d %d %ld", &r.failedDatabase, &r.failedFile,
                &r.mostSockets, &r.serverCpuMs);
    return r;
}

// Twenty readers that each take 4 KiB every 1.5 s: each always makes some progress, so no guard
// against clients that stop reading ever fires for them.
class SlowReaders {
public:
    SlowReaders(int port, int count) {
        for (int i = 0; i < count; ++i) {
            const int fd = openSocket(port, 4096, true);
            if (fd < 0)
                continue;
            const std::string request = getRequest(port);
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            m_fds.push_back(fd);
        }
        m_reader = std::thread([this] {
            char buffer[4096];
            std::unique_lock lock(m_mutex);
            while (!m_stop) {
                for (int fd : m_fds)
                    ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                m_changed.wait_for(lock, std::chrono::milliseconds(1500));
            }
        });
    }
    ~SlowReaders() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_reader.join();
        for (int fd : m_fds)
            ::close(fd);
    }
    // How many of them have bytes of an answer waiting, within `waitMs`.
    int answered(int waitMs) const {
        int n = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
        for (int fd : m_fds) {
            pollfd p{fd, POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (::poll(&p, 1, std::max<int>(0, static_cast<int>(left.count()))) > 0)
                ++n;
        }
        return n;
    }

private:
    std::vector<int> m_fds;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
};

// Opens `count` connections that each send a whole head for the large file and never read;
// returns how many got their head out within `waitMs`.
int openNonReaders(int port, int count, int waitMs, std::vector<int>& fds) {
    std::vector<pollfd> pending;
    for (int i = 0; i < count; ++i) {
        const int fd = openSocket(port, 16 * 1024, false);
        if (fd >= 0) {
            fds.push_back(fd);
            pending.push_back({fd, POLLOUT, 0});
        }
    }
    const std::string request = getRequest(port);
    int sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (!pending.empty() && Clock::now() < deadline) {
        if (::poll(pending.data(), pending.size(), 200) <= 0)
            continue;
        for (auto& p : pending) {
            if (!p.revents)
                continue;
            if (!(p.revents & (POLLERR | POLLHUP)) &&
                ::send(p.fd, request.data(), request.size(), MSG_NOSIGNAL) > 0)
                ++sent;
            p.fd = -1;
        }
        std::erase_if(pending, [](const pollfd& p) { return p.fd < 0; });
    }
    return sent;
}

// Reads body bytes of the answer on `fd` (its head first when `head` is empty) until `bodyBytes`
// reaches `until`, the server closes, or `waitMs` pass.
void readBody(int fd, std::string& head, std::size_t& bodyBytes, std::size_t until, int waitMs) {
    std::vector<char> buffer(256 * 1024);
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    while (bodyBytes < until && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const std::size_t want = std::min(buffer.size(), until - bodyBytes);
        const ssize_t n = ::recv(fd, buffer.data(), want, 0);
        if (n <= 0)
            return;
        if (head.find("\r\n\r\n") == std::string::npos) {
            head.append(buffer.data(), static_cast<std::size_t>(n));
            const auto end = head.find("\r\n\r\n");
            if (end != std::string::npos) {
                bodyBytes = head.size() - end - 4;
                head.resize(end + 4);
            }
        } else {
            bodyBytes += static_cast<std::size_t>(n);
        }
    }
}

// How many of `fds` the server has closed or answered (bytes or an end waiting), once at least
// `wanted` are or `waitMs` passed.
int settled(const std::vector<int>& fds, int wanted, int waitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    int n = 0;
    do {
        std::vector<pollfd> polled;
        for (int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        ::poll(polled.data(), polled.size(), 50);
        n = static_cast<int>(std::count_if(polled.begin(), polled.end(),
                                           [](const pollfd& p) { return p.revents != 0; }));
    } while (n < wanted && Clock::now() < deadline);
    return n;
}

fs::path makeRoot(const QTemporaryDir& tmp) {
    const fs::path root = fs::path(tmp.path().toStdString()) / "KKVMMedias";
    fs::create_directories(root / "title");
    std::ofstream out(root / "title/big.ts", std::ios::binary);
    const std::string block(64 * 1024, 'v');
    for (std::size_t done = 0; done < kBigFile; done += block.size())
        out << block;
    return root;
}

} // namespace

TEST(LocalFileServerUnderLoad, SlowAndNonReadingClientsLeaveRoomForTheRestOfTheProgram) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path root = makeRoot(tmp);

    testsupport::onOwnThread([&] {
        QProcess helper;
        helper.start(QStringLiteral(SERVE_UNDER_LIMIT_PATH),
                     {QString::fromStdString(root.string())});
        ASSERT_TRUE(helper.waitForStarted(5000));
        ASSERT_TRUE(helper.waitForReadyRead(10000));
        int port = 0;
        ASSERT_EQ(std::sscanf(helper.readLine().constData(), "port %d", &port), 1);

        {
            // (1) Twenty slow readers are being answered; a normal GET still gets its file at once.
            SlowReaders slow(port, 20);
            EXPECT_GE(slow.answered(15000), 16);
            const Fetched plain = fetchBigFile(port, 10000);
            EXPECT_EQ(plain.status, 200);
            EXPECT_EQ(plain.bodyBytes, kBigFile);
            // About 30 ms on an idle machine and up to about 100 ms with every CPU busy; a GET held
            // up would wait for the slow readers' answers. 4.5 s is over 40x the busy figure and
            // below the 5 s head deadline.
            EXPECT_GE(plain.ms, 0);
            EXPECT_LT(plain.ms, 4500);
            std::printf("normal GET beside 20 slow readers: %ld ms\n", plain.ms);

            // (2) Four hundred more clients send a head and never read.
            std::vector<int> nonReaders;
            const int sent = openNonReaders(port, 400, 20000, nonReaders);
            std::printf("non-readers that sent their head: %d of 400\n", sent);
            const Fetched amid = fetchBigFile(port, 10000);
            // A window long enough to see a listener that spins; the server itself has nothing to
            // do in it. A fixed window: it proves the server does not work while nothing happens.
            // It opens once the server has taken every non-reader (each is answered or was made
            // to room for another): on a busy machine some wait out a dropped handshake in the
            // backlog and arrive seconds later, and taking them is work.
            const int taken = settled(nonReaders, static_cast<int>(nonReaders.size()), 30000);
            std::printf("non-readers the server took before the window: %d\n", taken);
            const Report before = askReport(helper);
            const auto windowStart = Clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(2000));
            const Report after = askReport(helper);
            const auto windowMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - windowStart)
                    .count();
            for (int fd : nonReaders)
                ::close(fd);

            // Held connections make room for it, so the normal GET is served at once (about 50 ms
            // on an idle machine, up to about a second with every CPU busy and more besides), not
            // after the 5 s head deadline. 4.5 s is 4x the busiest figure seen and below it.
            EXPECT_EQ(amid.status, 200) << "a 503 or a cut is not the file";
            EXPECT_EQ(amid.bodyBytes, kBigFile);
            EXPECT_GE(amid.ms, 0);
            EXPECT_LT(amid.ms, 4500);
            std::printf("normal GET beside 400 non-readers: %ld ms\n", amid.ms);
            // The rest of the process opened its database and its file throughout.
            EXPECT_EQ(after.failedDatabase, 0);
            EXPECT_EQ(after.failedFile, 0);
            // Sockets: the listener and at most the bound of connections (one more for a moment
            // while a newcomer makes room).
            EXPECT_GT(after.mostSockets, 0);
            EXPECT_LE(after.mostSockets, kBound + 2);
            // Under 5 % of a core is the goal; 20 % leaves room for a loaded machine and still
            // catches a listener that spins.
            const double share = static_cast<double>(after.serverCpuMs - before.serverCpuMs) /
                                 static_cast<double>(windowMs);
            std::printf("CPU share over %lld ms: %.3f\n", static_cast<long long>(windowMs), share);
            EXPECT_LT(share, 0.20);
        }
        helper.closeWriteChannel();
        if (!helper.waitForFinished(10000))
            helper.kill();
    });
}

// At the bound (64 here) the newcomers make room among themselves: a player that took part of a
// segment and paused keeps its connection against clients that only connect, and against
// clients that ask and never read.
TEST(LocalFileServerUnderLoad, APausedReaderOutlastsClientsThatOnlyConnectOrNeverRead) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path root = makeRoot(tmp);

    testsupport::onOwnThread([&] {
        QProcess helper;
        helper.start(QStringLiteral(SERVE_UNDER_LIMIT_PATH),
                     {QString::fromStdString(root.string())});
        ASSERT_TRUE(helper.waitForStarted(5000));
        ASSERT_TRUE(helper.waitForReadyRead(10000));
        int port = 0;
        ASSERT_EQ(std::sscanf(helper.readLine().constData(), "port %d", &port), 1);

        // A player takes 4 of the 12 MB, then pauses. Its small receive buffer keeps what the
        // server could still push after an eviction well short of the rest of the file.
        const int paused = openSocket(port, 256 * 1024, true);
        ASSERT_GE(paused, 0);
        const std::string request = getRequest(port);
        ::send(paused, request.data(), request.size(), MSG_NOSIGNAL);
        std::string head;
        std::size_t bodyBytes = 0;
        readBody(paused, head, bodyBytes, 4 * 1024 * 1024, 10000);
        ASSERT_EQ(bodyBytes, 4u * 1024 * 1024);

        // Seventy bare connections: the last seven accepted each close one of them, and all
        // within the head deadline.
        std::vector<int> bare;
        for (int i = 0; i < 70; ++i)
            bare.push_back(openSocket(port, 0, true));
        EXPECT_GE(settled(bare, 70 - (kBound - 1), 4000), 70 - (kBound - 1));
        // Seventy that send a head and never read: each is answered or closed.
        std::vector<int> asking;
        EXPECT_EQ(openNonReaders(port, 70, 10000, asking), 70);
        EXPECT_EQ(settled(asking, 70, 10000), 70);

        // The player resumes: the rest of the file comes, not an end of stream.
        readBody(paused, head, bodyBytes, kBigFile, 20000);
        EXPECT_EQ(bodyBytes, kBigFile) << "the paused reader was cut";
        ::close(paused);
        for (int fd : bare)
            ::close(fd);
        for (int fd : asking)
            ::close(fd);
        helper.closeWriteChannel();
        if (!helper.waitForFinished(10000))
            helper.kill();
    });
}

// A player that leaves mid-segment may reset its connection while the server sends the file. The
// helper never opens a Qt socket (the first one sets SIGPIPE ignored for the whole process), so
// nothing but the server itself keeps a send to a reset connection from ending it.
TEST(LocalFileServerUnderLoad, ClientsThatResetMidFileLeaveTheProcessServing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const fs::path root = makeRoot(tmp);

    testsupport::onOwnThread([&] {
        QProcess helper;
        helper.start(QStringLiteral(SERVE_UNDER_LIMIT_PATH),
                     {QString::fromStdString(root.string())});
        ASSERT_TRUE(helper.waitForStarted(5000));
        ASSERT_TRUE(helper.waitForReadyRead(10000));
        int port = 0;
        ASSERT_EQ(std::sscanf(helper.readLine().constData(), "port %d", &port), 1);

        int resets = 0;
        for (int i = 0; i < 200; ++i) {
            const int fd = openSocket(port, 0, true);
            if (fd < 0)
                break; // nothing listens any more
            const std::string request = getRequest(port);
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            std::string head;
            std::size_t bodyBytes = 0;
            readBody(fd, head, bodyBytes, 1024, 10000);
            const linger reset{1, 0}; // close with a reset, not a FIN
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
            resets += bodyBytes >= 1024;
        }
        EXPECT_EQ(resets, 200);
        const Fetched after = fetchBigFile(port, 10000);
        EXPECT_EQ(after.status, 200);
        EXPECT_EQ(after.bodyBytes, kBigFile);
        helper.closeWriteChannel();
        ASSERT_TRUE(helper.waitForFinished(10000));
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit)
            << "ended by signal " << helper.exitCode();
        EXPECT_EQ(helper.exitCode(), 0);
    });
}
