// The download client against peers that pace or flood on purpose, on 127.0.0.1: a head sent a
// byte at a time, a TLS handshake sent a byte at a time, a redirect to either, header lines
// without end and a body that trickles. Each ends at its bound with flat memory, and meanwhile
// another task's fetch from a prompt server is not held up. A cancel returns at once.
#include "DownloadTestSupport.h"
#include "TricklingServer.h"

#include "download/MediaHttpClient.h"
#include "kit/core/Settings.h"
#include "support/PacedRelay.h"
#include "support/TestCertificates.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::PacedRelay;
using testsupport::TestCertificates;

constexpr int kBoundMs = 2000;
constexpr auto kPace = std::chrono::milliseconds(50);

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A TLS server on 127.0.0.1 behind a relay that passes its bytes one per 50 ms.
class SlowTls {
public:
    SlowTls()
        : m_server(TestCertificates::get().certFile.c_str(),
                   TestCertificates::get().keyFile.c_str()) {
        m_server.Get("/seg.ts", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("segment", "video/mp2t");
        });
        const int port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
        m_relay = std::make_unique<PacedRelay>(port, kPace);
    }
    ~SlowTls() {
        m_relay.reset();
        m_server.stop();
        m_thread.join();
    }
    std::string url() const {
        return std::string("https://127.0.0.1:") + std::to_string(m_relay->port()) + "/seg.ts";
    }
    int connections() const { return m_relay->connections(); }
    int bytesToClients() const { return m_relay->bytesToClients(); }

private:
    httplib::SSLServer m_server;
    std::thread m_thread;
    std::unique_ptr<PacedRelay> m_relay;
};

// Every peer of one case; destroying it ends every connection, so that a client that does not
// keep its bounds still returns.
struct Peers {
    TricklingServer slow{{
        {"/head", {"HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n"}},
        {"/flood", {"HTTP/1.1 200 OK\r\n", "X-Flood: 1\r\n", true}},
        {"/body", {"HTTP/1.1 200 OK\r\nContent-Length: 188000\r\n\r\n", "x"}},
    }};
    SlowTls tls;
    TricklingServer hops{{
        {"/to-head",
         {std::string("HTTP/1.1 302 Found\r\nLocation: ") + slow.url("/head") +
              "\r\nContent-Length: 0\r\n\r\n",
          {}}},
        {"/to-tls",
         {std::string("HTTP/1.1 302 Found\r\nLocation: ") + tls.url() +
              "\r\nContent-Length: 0\r\n\r\n",
          {}}},
    }};
    TricklingServer prompt{{
        {"/index.m3u8", TricklingServer::whole("#EXTM3U\n#EXTINF:2.0,\nseg0.ts\n#EXT-X-ENDLIST\n")},
    }};
    // True once the slow peer of `path` has been reached.
    bool reached(const std::string& path) const {
        if (path == "tls" || path == "/to-tls")
            return tls.connections() > 0;
        if (path == "/to-head")
            return slow.countOf("/head") > 0;
        return slow.countOf(path) > 0;
    }
    std::string url(const std::string& path) const {
        if (path == "tls")
            return tls.url();
        if (path.rfind("/to-", 0) == 0)
            return hops.url(path);
        return slow.url(path);
    }
};

class MediaHttpClientBounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(TestCertificates::get().caFile.empty());
        kit::Settings::standard().setValue(QStringLiteral("media.tlsCaFile"),
                                           QString::fromStdString(TestCertificates::get().caFile));
        MediaHttpClient::setRequestTimeoutMs(kBoundMs);
        MediaHttpClient::setFetchDeadlineMs(kBoundMs);
        MediaHttpClient::setStallBound(1024, kBoundMs);
    }
    void TearDown() override {
        kit::Settings::standard().remove(QStringLiteral("media.tlsCaFile"));
        MediaHttpClient::setRequestTimeoutMs(40000);
        MediaHttpClient::setFetchDeadlineMs(60000);
        MediaHttpClient::setStallBound(1024, 30000);
    }
    QTemporaryDir dir;
};

TEST_F(MediaHttpClientBounds, SlowAndFloodingPeersEndAtTheirBoundsWithoutHoldingOthers) {
    // How long a playlist fetch from the prompt server takes when nothing else runs.
    long long alone = 0;
    {
        Peers peers;
        MediaHttpClient client;
        QByteArray body;
        for (int i = 0; i < 3; ++i) {
            const auto t = Clock::now();
            ASSERT_TRUE(
                client.get(QString::fromStdString(peers.prompt.url("/index.m3u8")), {}, &body).ok);
            alone = std::max(alone, msSince(t));
        }
    }
    // Four times that, and never less than 750 ms: under ThreadSanitizer alone is about 50 ms and
    // a prompt fetch took up to 290 ms with every CPU busy twice over. Held up, the fetch would
    // wait for the slow peer's end at the 2 s bound, so the limit stays at 1 s or less.
    const long long promptBound = std::min<long long>(std::max<long long>(4 * alone, 750), 1000);

    enum Call { Get, Download };
    struct Case {
        const char* name;
        Call call;
        std::string path;
        bool quick;         // ends at a size bound, long before the time bounds
        const char* reason; // in the result's error
    } cases[] = {
        {"playlist head a byte at a time", Get, "/head", false, "no complete answer"},
        {"playlist TLS handshake a byte at a time", Get, "tls", false, "no complete answer"},
        {"playlist 302 to a head a byte at a time", Get, "/to-head", false, "no complete answer"},
        {"playlist 302 to a TLS handshake a byte at a time", Get, "/to-tls", false,
         "no complete answer"},
        {"playlist header lines without end", Get, "/flood", true, "head larger"},
        {"segment head a byte at a time", Download, "/head", false, "no answer head"},
        {"segment TLS handshake a byte at a time", Download, "tls", false, "no answer head"},
        {"segment 302 to a head a byte at a time", Download, "/to-head", false, "no answer head"},
        {"segment 302 to a TLS handshake a byte at a time", Download, "/to-tls", false,
         "no answer head"},
        {"segment header lines without end", Download, "/flood", true, "head larger"},
        {"segment body that trickles", Download, "/body", false, "body slower"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto peers = std::make_unique<Peers>();
        MediaHttpClient client;
        const QString url = QString::fromStdString(peers->url(c.path));
        const QString file = dir.filePath(QStringLiteral("seg.ts"));
        const long peakBefore = peakResidentKb();
        const auto start = Clock::now();
        std::promise<MediaHttpClient::Result> done;
        auto result = done.get_future();
        Clock::time_point finished; // written before the promise is kept, read after
        long long promptMs = 0;
        std::thread running([&] {
            QByteArray body;
            auto r =
                c.call == Get ? client.get(url, {}, &body) : client.download(url, {}, file, {});
            finished = Clock::now();
            done.set_value(std::move(r));
        });

        // Another task's playlist, from a prompt server: once the slow peer is in play, and again
        // as the slow transfer reaches its bound and is being ended.
        const auto promptFetch = [&] {
            MediaHttpClient other;
            QByteArray body;
            const auto t = Clock::now();
            EXPECT_TRUE(
                other.get(QString::fromStdString(peers->prompt.url("/index.m3u8")), {}, &body).ok);
            const long long ms = msSince(t);
            EXPECT_LE(ms, promptBound);
            promptMs = std::max(promptMs, ms);
        };
        EXPECT_TRUE(waitFor(
            [&] {
                return peers->reached(c.path) ||
                       result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            },
            15000));
        promptFetch();
        // Not a wait for a condition: the moment the slow transfer is being ended at its bound,
        // which is when the second fetch must not be held up either.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(kBoundMs + 200));
        promptFetch();

        const bool ended = result.wait_until(start + std::chrono::milliseconds(kBoundMs + 4000)) ==
                           std::future_status::ready;
        EXPECT_TRUE(ended) << "still running after " << msSince(start) << " ms";
        peers.reset(); // a transfer still running fails now
        running.join();
        const MediaHttpClient::Result r = result.get();
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(finished - start).count();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << qPrintable(r.error);
        std::printf("[ figures  ] %s: ended after %lld ms, prompt fetch at most %lld ms (alone %lld)\n",
                    c.name, static_cast<long long>(took), promptMs, alone);
        // Quiet, the transfers end within about 50 ms of their bound (the quick ones in a few ms):
        // a second is a margin of 20x, and far below the minutes a peer without bound would take.
        // The quick ones are shown ended by their size bound by the reason above; under
        // ThreadSanitizer with every CPU busy twice over one took 2.3 s, so they have the same
        // ceiling as the rest.
        if (ended) {
            if (!c.quick) {
                EXPECT_GE(took, kBoundMs - 100) << qPrintable(r.error);
            }
            EXPECT_LT(took, kBoundMs + 1000) << qPrintable(r.error);
        }
        EXPECT_LT(peakResidentKb() - peakBefore, 50 * 1024);
        QFile::remove(file);
    }
}

// The handshake trickles, so the transfer is inside it: a cancel from the main thread returns at
// once and the transfer's thread returns soon after.
TEST_F(MediaHttpClientBounds, ACancelReturnsAtOnceWhileAHandshakeTrickles) {
    MediaHttpClient::setRequestTimeoutMs(40000);
    SlowTls tls;
    MediaHttpClient client;
    MediaHttpClient::Cancel cancel;
    std::promise<MediaHttpClient::Result> done;
    auto result = done.get_future();
    std::thread running([&] {
        done.set_value(client.download(QString::fromStdString(tls.url()), {},
                                       dir.filePath(QStringLiteral("seg.ts")), {}, &cancel));
    });
    EXPECT_TRUE(waitFor([&] { return tls.connections() > 0; }, 15000));
    // Some of the handshake has come through: the transfer is inside it.
    EXPECT_TRUE(waitFor([&] { return tls.bytesToClients() >= 3; }, 15000));
    // Uncancelled, the handshake would go on for minutes (and the request for its 40 s); the
    // cancel and the thread's return take a few ms quiet, so 2 s is a margin far beyond 4x.
    const auto t = Clock::now();
    cancel.cancel();
    const long long cancelMs = msSince(t);
    EXPECT_LT(cancelMs, 2000);
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(2000)), std::future_status::ready);
    std::printf("[ figures  ] cancel returned in %lld ms, the transfer %lld ms after it\n",
                cancelMs, msSince(t));
    running.join();
    const auto r = result.get();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("cancelled"));
}

} // namespace
