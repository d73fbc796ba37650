// The connections the download client keeps between requests, against real sockets on
// 127.0.0.1: one pool for every client of the program, bounded in number across origins and in
// idle time on the kit clock, closed when its peer closes, and never kept after an answer that
// did not end at its announced length. Then the real download manager under the desktop's usual
// open-file limit: eight tasks paused and resumed all finish, and the descriptors left after
// them stay within the pool's bound.
#include "DownloadTestSupport.h"

#include "download/MediaHttpClient.h"
#include "kit/net/PeerTransfer.h"
#include "support/Descriptors.h"
#include "support/OwnThread.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kPoolBound = 16;

// Listeners on 127.0.0.1, each its own port (so its own origin), served by one thread: every
// request gets a 4-byte body on a kept-alive connection. The first answer of each listener may
// carry bytes past its announced length.
class Origins {
public:
    Origins(int count, bool surplusFirst) : m_surplusFirst(surplusFirst) {
        if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::runtime_error("pipe");
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                ::listen(fd, 64) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
                throw std::runtime_error("listen");
            m_listeners.push_back(fd);
            m_ports.insert(ntohs(a.sin_port));
            m_portOf.push_back(ntohs(a.sin_port));
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~Origins() {
        m_stop = true;
        poke();
        m_thread.join();
        for (const int fd : m_listeners)
            ::close(fd);
        for (const auto& c : m_conns)
            ::close(c.fd);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    std::string url(int i) const {
        return "http://127.0.0.1:" + std::to_string(m_portOf[static_cast<std::size_t>(i)]) + "/s";
    }
    // Closes the server's end of every connection.
    void closeAll() {
        m_closeAll = true;
        poke();
        while (m_closeAll)
            std::this_thread::yield();
    }
    // Returns once the surplus bytes have been sent.
    void waitForSurplus() const {
        while (!m_surplusSent)
            std::this_thread::yield();
    }
    // The server's ends of connections still open. It closes one on its own thread once it sees
    // the client close it, so this follows the client's count a moment later.
    int serverSockets() const { return m_open; }
    // Connections of this process (the client's ends) to any of the listeners.
    int clientSockets() const {
        int n = 0;
        DIR* dir = ::opendir("/proc/self/fd");
        while (dirent* e = ::readdir(dir)) {
            const int fd = std::atoi(e->d_name);
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            if (fd > 2 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
                peer.sin_family == AF_INET && m_ports.count(ntohs(peer.sin_port)))
                ++n;
        }
        ::closedir(dir);
        return n;
    }

private:
    struct Conn {
        int fd;
        std::string in;
        bool surplus;
    };
    void poke() { [[maybe_unused]] auto n = ::write(m_wake[1], "x", 1); }
    void serve() {
        std::vector<bool> answered(m_listeners.size(), false);
        while (!m_stop) {
            if (m_closeAll) {
                for (const auto& c : m_conns)
                    ::close(c.fd);
                m_conns.clear();
                m_open = 0;
                m_closeAll = false;
            }
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            for (const int fd : m_listeners)
                fds.push_back({fd, POLLIN, 0});
            for (const auto& c : m_conns)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 1000) <= 0)
                continue;
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            for (std::size_t i = 0; i < m_listeners.size(); ++i) {
                if (!(fds[1 + i].revents & POLLIN))
                    continue;
                const int fd = ::accept4(m_listeners[i], nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    m_conns.push_back({fd, {}, m_surplusFirst && !answered[i]});
                    answered[i] = true;
                }
            }
            const std::size_t base = 1 + m_listeners.size();
            std::vector<Conn> kept;
            for (std::size_t i = 0; i < m_conns.size(); ++i) {
                Conn c = m_conns[i];
                if (i + base < fds.size() && fds[i + base].revents) {
                    char buf[4096];
                    const ssize_t n = ::read(c.fd, buf, sizeof buf);
                    if (n <= 0) {
                        ::close(c.fd);
                        continue;
                    }
                    c.in.append(buf, static_cast<std::size_t>(n));
                    while (c.in.find("\r\n\r\n") != std::string::npos) {
                        c.in.erase(0, c.in.find("\r\n\r\n") + 4);
                        const std::string answer =
                            "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd";
                        [[maybe_unused]] auto w =
                            ::send(c.fd, answer.data(), answer.size(), MSG_NOSIGNAL);
                        if (c.surplus) {
                            // After the answer, once the client has taken it: the peer's own
                            // pace. Sooner or later, the client must drop the connection alike.
                            std::this_thread::sleep_for(std::chrono::milliseconds(50));
                            const std::string more = "SURPLUS BYTES THE ANSWER DID NOT ANNOUNCE";
                            w = ::send(c.fd, more.data(), more.size(), MSG_NOSIGNAL);
                            m_surplusSent = true;
                        }
                        c.surplus = false;
                    }
                }
                kept.push_back(std::move(c));
            }
            m_conns = std::move(kept);
            m_open = static_cast<int>(m_conns.size());
        }
    }

    bool m_surplusFirst;
    int m_wake[2] = {-1, -1};
    std::vector<int> m_listeners;
    std::set<int> m_ports;
    std::vector<int> m_portOf;
    std::vector<Conn> m_conns; // the server thread's only
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_closeAll{false};
    std::atomic<bool> m_surplusSent{false};
    std::atomic<int> m_open{0};
    std::thread m_thread;
};

using testsupport::openDescriptors;

bool get(MediaHttpClient& client, const std::string& url, QString* why = nullptr) {
    QByteArray body;
    const auto r = client.get(QString::fromStdString(url), {}, &body);
    if (why)
        *why = r.error;
    return r.ok && body == "abcd";
}

// 255 origins, one request each, from one task's client: the idle connections left while it
// lives are the pool's bound, not one per origin (with two more descriptors each).
TEST(DownloadConnections, ManyOriginsLeaveAtMostTheBoundIdle) {
    constexpr int kOrigins = 255;
    Origins origins(kOrigins, false);
    MediaHttpClient client;
    const int before = openDescriptors();
    for (int i = 0; i < kOrigins; ++i)
        ASSERT_TRUE(get(client, origins.url(i))) << i;
    const int clients = origins.clientSockets();
    // The server's ends of the connections still open are in this process too: counted once the
    // server has closed the ends of those the client closed.
    EXPECT_TRUE(waitFor([&] { return origins.serverSockets() == clients; }, 15000))
        << "server's ends " << origins.serverSockets() << ", client's " << clients;
    const int growth = openDescriptors() - before - clients;
    std::printf("idle client connections %d, descriptors beyond them and the server's %d\n",
                clients, growth - clients);
    EXPECT_LE(clients, kPoolBound);
    EXPECT_LE(growth, kPoolBound + 4);
}

// Idle connections are closed once older than the age bound, and once their peer closes them,
// on the kit clock; a connection in use is reused meanwhile.
TEST(DownloadConnections, IdleConnectionsEndWithAgeAndWithTheirPeer) {
    testsupport::ScopedVirtualClock clock;
    Origins origins(2, false);
    MediaHttpClient client;
    ASSERT_TRUE(get(client, origins.url(0)));
    ASSERT_TRUE(get(client, origins.url(0)));
    EXPECT_EQ(origins.clientSockets(), 1) << "the second request reused the first's connection";
    clock.clock.advance(59'000);
    EXPECT_EQ(origins.clientSockets(), 1) << "younger than the bound";
    clock.clock.advance(2'000);
    EXPECT_EQ(origins.clientSockets(), 0) << "older than the bound";

    ASSERT_TRUE(get(client, origins.url(1)));
    EXPECT_EQ(origins.clientSockets(), 1);
    origins.closeAll();
    clock.clock.advance(kit::PeerConnectionPool::kSweepMs);
    EXPECT_EQ(origins.clientSockets(), 0) << "a connection its peer closed is not held";
}

// An answer followed by bytes it did not announce: its connection is not kept, so the next
// request to the origin is answered as it should be.
TEST(DownloadConnections, ABodyLongerThanAnnouncedDoesNotFailTheNextRequest) {
    Origins origins(1, true);
    MediaHttpClient client;
    ASSERT_TRUE(get(client, origins.url(0)));
    origins.waitForSurplus();
    QString why;
    EXPECT_TRUE(get(client, origins.url(0), &why)) << why.toStdString();
}

// Eight titles of sixty segments each, every task paused and resumed once while it transfers, in
// a process limited to 1,024 open files: all finish, and what they leave open is the pool's
// bound and the program's few own descriptors.
TEST(DownloadConnections, EightPausedAndResumedTasksFinishUnderTheDesktopFileLimit) {
    constexpr int kTitles = 8;
    constexpr int kSegments = 60;
    QTemporaryDir media;
    QStringList urls;
    const QByteArray body(32 * 1024, 'x'); // the bytes do not matter here, only the transfers
    for (int t = 0; t < kTitles; ++t) {
        const QString folder = media.path() + QStringLiteral("/t%1").arg(t);
        ASSERT_TRUE(QDir().mkpath(folder));
        QString playlist =
            QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n");
        for (int i = 0; i < kSegments; ++i) {
            QFile seg(folder + QStringLiteral("/s%1.ts").arg(i));
            ASSERT_TRUE(seg.open(QIODevice::WriteOnly));
            seg.write(body);
            playlist += QStringLiteral("#EXTINF:1.0,\ns%1.ts\n").arg(i);
        }
        playlist += QStringLiteral("#EXT-X-ENDLIST\n");
        QFile index(folder + QStringLiteral("/index.m3u8"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(playlist.toUtf8());
    }
    testsupport::TestMediaServer server(media.path().toStdString());
    for (int t = 0; t < kTitles; ++t)
        urls << QString::fromStdString(server.url("/t" + std::to_string(t) + "/index.m3u8"));

    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_HOME"), home.path());
    // The child starts on a thread of its own (support/OwnThread.h says why).
    QByteArray out;
    bool ended = false;
    testsupport::onOwnThread(
        [&out, &ended, environment, args = QStringList{QStringLiteral("r")} + urls] {
            QProcess helper;
            helper.setProcessEnvironment(environment);
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.start(QStringLiteral(DOWNLOAD_UNDER_LIMIT_PATH), args);
            if (!helper.waitForStarted(5000))
                return;
            ended = helper.waitForFinished(150000);
            out = helper.readAllStandardOutput();
        });
    ASSERT_TRUE(ended) << "the tasks did not end";
    std::printf("%s", out.constData());
    int finished = -1, failed = -1, before = 0, after = 0;
    ASSERT_EQ(std::sscanf(out.constData(), "finished %d failed %d descriptors %d %d", &finished,
                          &failed, &before, &after),
              4)
        << out.toStdString();
    EXPECT_EQ(finished, kTitles);
    EXPECT_EQ(failed, 0);
    // A few beyond the pool: the queue's threads and the database may open some on the way.
    EXPECT_LE(after - before, kPoolBound + 8);
}

} // namespace
