// The casting relay's upstream fetches against peers that misbehave, on real sockets: each is cut
// within its bound without growing the relay or holding up other requests, closing the relay
// never waits for one, and a receiver that pauses holds up nothing but its own answer.
#include "RelayPeers.h"
#include "support/HlsFixture.h"
#include "support/RawHttpClient.h"
#include "support/TestMediaServer.h"

#include "kit/cast/CastRelay.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using kit::CastRelay;
using relay_test::HostileUpstream;
using relay_test::PlainUpstream;
using relay_test::TricklingHeads;
using testsupport::RawHttpClient;
using testsupport::TestMediaServer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBoundMs = 1000;

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long msSince(Clock::time_point start) {
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Waits in real time for something another thread or process does.
bool waitFor(const std::function<bool()>& done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// An endless peer message sent a byte at a time: `prefix`, then `filler` for ever.
std::function<std::string()> byteByByte(std::string prefix, char filler) {
    return [prefix = std::move(prefix), filler, at = std::size_t(0)]() mutable {
        return std::string(1, at < prefix.size() ? prefix[at++] : filler);
    };
}

// `piece` again and again, until `upTo` bytes went.
std::function<std::string()> repeated(std::string piece, std::size_t upTo = SIZE_MAX) {
    return [piece = std::move(piece), upTo, sent = std::size_t(0)]() mutable {
        sent += piece.size();
        return sent > upTo ? std::string() : piece;
    };
}

class CastRelayFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path root(dir.path().toStdString());
        std::mt19937 random(7);
        std::string bytes(kLarge, '\0');
        for (auto& b : bytes)
            b = char(random());
        std::ofstream(root / "large.bin", std::ios::binary) << bytes;
        large = std::move(bytes);
        std::filesystem::copy_file(testsupport::HlsFixture::plain().dir / "seg000.ts",
                                   root / "seg000.ts");
        media = std::make_unique<TestMediaServer>(root);
        ASSERT_TRUE(open());
    }

    // 127.0.0.1 alone is this machine: the hostile peers on 127.0.0.2 stand in for hosts
    // elsewhere, which redirects may reach.
    static CastRelay::Options options() {
        CastRelay::Options o;
        o.fetchDeadlineMs = kBoundMs;
        o.stallWindowMs = kBoundMs;
        o.stallMinBytesPerSecond = 1024;
        o.isThisMachine = [](const QHostAddress& a) {
            return a.isEqual(QHostAddress(QStringLiteral("127.0.0.1")),
                             QHostAddress::TolerantConversion);
        };
        return o;
    }
    bool open(int fetchDeadlineMs = kBoundMs, int stallWindowMs = kBoundMs) {
        CastRelay::Options o = options();
        o.fetchDeadlineMs = fetchDeadlineMs;
        o.stallWindowMs = stallWindowMs;
        relay = std::make_unique<CastRelay>(o);
        return relay->open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1"));
    }
    std::string add(const std::string& url) {
        return QUrl(relay->addItem(QUrl(QString::fromStdString(url)), {})).path().toStdString();
    }

    // `count` receivers, each asking the relay for an address of its own on `peer`.
    std::vector<std::unique_ptr<RawHttpClient>> askEach(const TricklingHeads& peer, int count) {
        std::vector<std::unique_ptr<RawHttpClient>> receivers;
        for (int i = 0; i < count; ++i) {
            receivers.push_back(std::make_unique<RawHttpClient>(relay->port()));
            EXPECT_TRUE(receivers.back()->send("GET " +
                                               add(peer.url("/s" + std::to_string(i) + ".ts")) +
                                               " HTTP/1.1\r\nHost: tv\r\n\r\n"));
        }
        return receivers;
    }

    struct Fetched {
        int status = 0; // 0: no answer head
        std::string body;
        bool whole = false; // the answer ended as announced
        long ms = 0;
    };
    Fetched fetch(const std::string& path) const {
        Fetched f;
        const auto start = Clock::now();
        httplib::Client c("127.0.0.1", relay->port());
        c.set_read_timeout(10, 0);
        auto r = c.Get(
            path.c_str(),
            [&](const httplib::Response& head) {
                f.status = head.status;
                return true;
            },
            [&](const char* data, std::size_t length) {
                f.body.append(data, length);
                return true;
            });
        f.whole = bool(r);
        f.ms = msSince(start);
        return f;
    }

    static constexpr std::size_t kLarge = 48 * 1024 * 1024;
    QTemporaryDir dir;
    std::string large;
    std::unique_ptr<TestMediaServer> media;
    std::unique_ptr<CastRelay> relay;
};

// The body of `answer` after any interim (1xx) answers and the final head; empty without a head.
std::string finalBody(const std::string& answer, std::string* head = nullptr) {
    std::size_t from = 0;
    for (;;) {
        const auto end = answer.find("\r\n\r\n", from);
        if (end == std::string::npos)
            return {};
        if (answer.compare(from, 10, "HTTP/1.1 1") != 0) {
            if (head)
                *head = answer.substr(from, end - from);
            return answer.substr(end + 4);
        }
        from = end + 4;
    }
}

// 64 KB of header lines: a peer that sends them again and again never ends its head.
std::string headLines() {
    std::string out;
    while (out.size() < 64 * 1024)
        out += "X-Pad: " + std::string(1000, 'a') + "\r\n";
    return out;
}

TEST_F(CastRelayFetchTest, HostilePeersAreCutWithinTheirBoundAndHoldUpNothing) {
    const std::string headLines = ::headLines();
    const std::string tlsRecord = "\x16\x03\x03\x40\x00"; // a handshake record of 16 KB
    struct Case {
        const char* name;
        std::string scheme;
        std::string path;
        std::string opening;
        std::function<std::function<std::string()>()> pieces;
        int gapMs;
        bool tls;        // the peer reads no request head
        bool redirected; // reached through a 302 from a prompt server
        int status;
        long boundMs; // when the relay must cut the peer off, from the request
        bool cutMidBody = false;
    };
    const Case cases[] = {
        {"a head a byte at a time", "http", "/a.ts", "",
         [] { return byteByByte("HTTP/1.1 200 OK\r\nX-Pad: ", 'a'); }, 20, false, false, 504,
         kBoundMs},
        {"a TLS handshake a byte at a time", "https", "/a.ts", "",
         [&] { return byteByByte(tlsRecord, 'a'); }, 20, true, false, 504, kBoundMs},
        {"a 302 to a head a byte at a time", "http", "/a.ts", "",
         [] { return byteByByte("HTTP/1.1 200 OK\r\nX-Pad: ", 'a'); }, 20, false, true, 504,
         kBoundMs},
        {"a 302 to a TLS handshake a byte at a time", "https", "/a.ts", "",
         [&] { return byteByByte(tlsRecord, 'a'); }, 20, true, true, 504, kBoundMs},
        // The peer stops after 256 MB, so that a relay without a bound on the head ends too.
        {"header lines without end", "http", "/a.ts", "HTTP/1.1 200 OK\r\n",
         [&] { return repeated(headLines, 256u * 1024 * 1024); }, 0, false, false, 502, 0},
        {"a playlist that trickles", "http", "/a.m3u8",
         "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n"
         "Content-Length: 100000\r\n\r\n#EXTM3U\n",
         [] { return repeated("#\n"); }, 20, false, false, 504, kBoundMs},
        {"a segment that trickles", "http", "/a.ts",
         "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: 1000000\r\n\r\n",
         [] { return repeated("x"); }, 20, false, false, 200, kBoundMs, true},
    };

    // The prompt request: a segment of the item's own server.
    std::vector<long> alone;
    for (int i = 0; i < 5; ++i)
        alone.push_back(fetch(add(media->url("/seg000.ts"))).ms);
    std::sort(alone.begin(), alone.end());
    // Held up, it would wait for the hostile peer's cut at 1 s. Alone it takes a few ms (about
    // 50 under AddressSanitizer), and up to 270 ms there with every CPU busy twice over.
    constexpr long promptLimit = 750;

    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HostileUpstream peer(k.opening, k.pieces(), k.gapMs, "127.0.0.2", !k.tls);
        PlainUpstream jump(
            [&](const std::string&) {
                return PlainUpstream::Answer{302, "", "",
                                             "Location: " + peer.url(k.path, k.scheme) + "\r\n"};
            },
            "127.0.0.2");
        const std::string target = k.redirected ? jump.url(k.path) : peer.url(k.path, k.scheme);

        // The relayed request ends within a second of its bound, the relay does not grow, and a
        // prompt request meanwhile is not held up.
        const long before = peakResidentKb();
        const std::string path = add(target);
        Fetched hostile;
        std::thread receiver([&] { hostile = fetch(path); });
        EXPECT_TRUE(waitFor([&] { return peer.pieces() >= 1; }, 10000));
        const Fetched other = fetch(add(media->url("/seg000.ts")));
        receiver.join();
        EXPECT_EQ(hostile.status, k.status);
        // A second past the bound: quiet, the cut comes up to 40 ms after it, a margin of 25x.
        EXPECT_LE(hostile.ms, k.boundMs + 1000);
        if (k.cutMidBody) {
            EXPECT_FALSE(hostile.whole);
        }
        EXPECT_EQ(other.status, 200);
        EXPECT_LE(other.ms, promptLimit) << "alone: " << alone[2] << " ms";
        EXPECT_LT(peakResidentKb() - before, 50 * 1024);

        // Closing the relay meanwhile does not wait for the peer.
        // Counted before the second fetch starts: it can reach the peer before this thread
        // runs again on a busy machine.
        const std::string again = add(target);
        const int connections = peer.connections();
        std::atomic<bool> answered{false};
        std::thread second([&] {
            fetch(again);
            answered = true;
        });
        EXPECT_TRUE(
            waitFor([&] { return peer.connections() > connections && peer.pieces() >= 1; }, 30000));
        const auto start = Clock::now();
        relay->close();
        // Waiting for the peer, the close would last until its cut at 1 s; quiet it takes 2 to
        // 20 ms (up to 230 ms seen with every CPU busy), so 600 ms is a margin of 30x over the
        // quiet figure and stays 400 ms short of the cut.
        const long closeMs = msSince(start);
        EXPECT_LT(closeMs, 600);
        second.join();
        std::printf("[ figures  ] %s: cut after %ld ms, prompt %ld ms (alone %ld), close %ld ms\n",
                    k.name, hostile.ms, other.ms, alone[2], closeMs);
        ASSERT_TRUE(open());
    }
}

TEST_F(CastRelayFetchTest, AReceiverThatPausesIsNotCutAndResumes) {
    // Paused for longer than the stall window and the deadline together: the fetch waits.
    const std::string path = add(media->url("/large.bin"));
    RawHttpClient receiver(relay->port());
    ASSERT_TRUE(receiver.send("GET " + path + " HTTP/1.1\r\nHost: tv\r\n\r\n"));
    // The receiver's pause, not a wait: it proves the relay does not cut a receiver that reads
    // nothing for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * kBoundMs));
    const std::string answer = receiver.readAnswer(10000);
    const auto end = answer.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.size() - end - 4, large.size());
    EXPECT_TRUE(answer.compare(end + 4, std::string::npos, large) == 0);
}

TEST_F(CastRelayFetchTest, ReceiverConnectionsThatDoNotReadLeaveItsNextRequestAnswered) {
    // The paused fetches would last the whole test, so a request held behind them would wait
    // far longer than any busy machine makes a prompt one take.
    ASSERT_TRUE(open(20 * 1000, 20 * 1000));
    const std::string path = add(media->url("/large.bin"));
    std::vector<std::unique_ptr<RawHttpClient>> paused;
    for (int i = 0; i < 4; ++i) {
        paused.push_back(std::make_unique<RawHttpClient>(relay->port()));
        ASSERT_TRUE(paused.back()->send("GET " + path + " HTTP/1.1\r\nHost: tv\r\n\r\n"));
    }
    ASSERT_TRUE(waitFor([&] { return media->requestCount() >= 4; }, 10000));
    const Fetched next = fetch(add(media->url("/seg000.ts")));
    EXPECT_EQ(next.status, 200);
    EXPECT_TRUE(next.whole);
    // Held behind the paused ones it would wait 20 s for their stall window. Quiet it takes a
    // few ms; with twice as many tests as CPUs beside stress, up to 1.1 s.
    EXPECT_LT(next.ms, 5000);
}

// Requests waiting on upstream heads hold no worker: however many wait, a prompt item and an
// upstream that fails at once are answered meanwhile, and a receiver that hangs up ends its fetch.
TEST_F(CastRelayFetchTest, RequestsWaitingOnSlowHeadsHoldUpNoOther) {
    ASSERT_TRUE(open(20 * 1000)); // the waiting requests wait for the whole test
    struct Case {
        const char* name;
        int waiting;
    };
    for (const Case& k :
         {Case{"four heads that trickle", 4}, Case{"eight heads that trickle", 8}}) {
        SCOPED_TRACE(k.name);
        TricklingHeads slow;
        HostileUpstream endless("HTTP/1.1 200 OK\r\n", repeated(headLines(), 256u * 1024 * 1024), 0,
                                "127.0.0.2");
        auto receivers = askEach(slow, k.waiting);
        EXPECT_TRUE(waitFor([&] { return slow.asked() == k.waiting; }, 10000)) << slow.asked();

        // Held up, they would wait the 20 s the others wait; they take milliseconds, well under
        // 4 s with every CPU busy.
        const Fetched prompt = fetch(add(media->url("/seg000.ts")));
        EXPECT_EQ(prompt.status, 200);
        EXPECT_LT(prompt.ms, 4000);
        const Fetched failing = fetch(add(endless.url("/e.ts")));
        EXPECT_EQ(failing.status, 502);
        EXPECT_LT(failing.ms, 4000);

        // The receivers hang up: their upstream connections close too.
        receivers.clear();
        EXPECT_TRUE(waitFor([&] { return slow.closedByRelay() == slow.asked(); }, 10000))
            << slow.closedByRelay() << " of " << slow.asked();
    }
}

TEST_F(CastRelayFetchTest, AReceiverThatGivesUpAndAsksAgainLeavesTheRelayPrompt) {
    ASSERT_TRUE(open(30 * 1000));
    TricklingHeads slow;
    const std::string segment = add(slow.url("/slow.ts"));
    for (int i = 0; i < 4; ++i) {
        RawHttpClient receiver(relay->port());
        ASSERT_TRUE(receiver.send("GET " + segment + " HTTP/1.1\r\nHost: tv\r\n\r\n"));
        EXPECT_EQ(receiver.readAnswer(2000), ""); // gives up after 2 s and hangs up
    }
    // Held up, it would wait out the 30 s deadline; it takes milliseconds, well under 4 s with
    // every CPU busy.
    const Fetched prompt = fetch(add(media->url("/seg000.ts")));
    EXPECT_EQ(prompt.status, 200);
    EXPECT_LT(prompt.ms, 4000);
    EXPECT_TRUE(waitFor([&] { return slow.closedByRelay() == 4; }, 10000)) << slow.closedByRelay();
}

TEST_F(CastRelayFetchTest, FetchesInFlightAreBoundedAndPastTheBoundAnsweredAtOnce) {
    const int bound = int(CastRelay::Options().maxFetches);
    ASSERT_TRUE(open(20 * 1000));
    TricklingHeads slow;
    auto receivers = askEach(slow, bound);
    ASSERT_TRUE(waitFor([&] { return slow.asked() == bound; }, 10000)) << slow.asked();
    const Fetched past = fetch(add(media->url("/seg000.ts")));
    EXPECT_EQ(past.status, 503);
    // Held up, it would wait out the 20 s deadline; well under 4 s with every CPU busy.
    EXPECT_LT(past.ms, 4000);
    // One receiver hangs up: its room is free again once its fetch ended.
    receivers.pop_back();
    ASSERT_TRUE(waitFor([&] { return slow.closedByRelay() == 1; }, 10000));
    EXPECT_TRUE(waitFor([&] { return fetch(add(media->url("/seg000.ts"))).status == 200; }, 10000));
}

// Receivers that take the head and part of a body, then leave while their media server sends
// nothing more (a television that seeks while its server stalls): each fetch ends at once, not
// at the stall window, so the room the bound keeps for fetches is free again.
TEST_F(CastRelayFetchTest, ReceiversThatLeaveDuringStalledBodiesEndTheirFetchesAtOnce) {
    const int bound = int(CastRelay::Options().maxFetches);
    ASSERT_TRUE(open(20 * 1000, 20 * 1000)); // a stalled fetch would last the whole test
    const std::string part(64 * 1024, 'x');
    const std::string opening = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n"
                                "Content-Length: 10000000\r\n\r\n" +
                                part;
    struct Case {
        const char* name;
        bool reset; // leaves with a reset rather than a FIN
    };
    for (const Case& k : {Case{"hanging up", false}, Case{"resetting", true}}) {
        SCOPED_TRACE(k.name);
        // Every room must be free, or the last receiver is answered 503: the last case's prompt
        // fetch gives its room back just after its answer ended.
        ASSERT_TRUE(waitFor([&] { return relay->inUse() == 0; }, 5000)) << relay->inUse();
        TricklingHeads stalled("127.0.0.2", 0, opening);
        auto receivers = askEach(stalled, bound);
        for (auto& r : receivers) {
            std::string got = r->readAtLeast(part.size(), 5000);
            while (finalBody(got).size() < part.size()) {
                const std::string more = r->readAtLeast(1, 5000);
                if (more.empty())
                    break;
                got += more;
            }
            ASSERT_EQ(finalBody(got).size(), part.size()) << got.substr(0, 200);
        }
        EXPECT_EQ(fetch(add(media->url("/seg000.ts"))).status, 503); // every room is taken

        const auto start = Clock::now();
        for (auto& r : receivers) {
            if (k.reset)
                r->reset();
            r.reset();
        }
        // Ended at the stall window, they would close after 20 s; at once, they close within a
        // few ms quiet, so 5 s is far beyond a 4x margin.
        EXPECT_TRUE(waitFor([&] { return stalled.closedByRelay() == bound; }, 5000))
            << stalled.closedByRelay() << " of " << bound << " upstreams closed";
        // A fetch gives its room back just after it closes its upstream.
        EXPECT_TRUE(waitFor([&] { return relay->inUse() == 0; }, 5000))
            << relay->inUse() << " answers and fetches still in use";
        const long closedMs = msSince(start);
        const Fetched prompt = fetch(add(media->url("/seg000.ts")));
        EXPECT_EQ(prompt.status, 200);
        EXPECT_LT(prompt.ms, 4000); // held up, it would wait for the 20 s stall window
        std::printf("[ figures  ] %s: %d upstreams closed %ld ms after the receivers left\n",
                    k.name, stalled.closedByRelay(), closedMs);
    }
}

// A receiver that half-closes after its request (it sends nothing more, and reads on) gets its
// whole answer, HTTP/1.0 as HTTP/1.1: a prompt one, one whose upstream head comes late (the
// answer waits for it) and one streamed at a real rate; the connection closes after it.
TEST_F(CastRelayFetchTest, AReceiverThatHalfClosesAfterItsRequestGetsItsWholeAnswer) {
    ASSERT_TRUE(open(10 * 1000, 10 * 1000)); // the late head is well inside the deadline
    std::ifstream file(std::filesystem::path(dir.path().toStdString()) / "seg000.ts",
                       std::ios::binary);
    const std::string segment{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    ASSERT_FALSE(segment.empty());
    const std::string piece(16 * 1024, 'p');
    // A media server that takes 300 ms to answer each request.
    PlainUpstream late(
        [&](const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return PlainUpstream::Answer{200, "video/mp2t", segment, {}};
        },
        "127.0.0.2");
    struct Case {
        const char* name;
        std::string url;
        std::string body;
    };
    for (const char* version : {"HTTP/1.1", "HTTP/1.0"}) {
        // 256 KiB in pieces of 16 KiB 20 ms apart: about a third of a second (once).
        HostileUpstream slow("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " +
                                 std::to_string(16 * piece.size()) + "\r\n\r\n",
                             repeated(piece, 16 * piece.size()), 20, "127.0.0.2");
        const Case cases[] = {
            {"prompt", media->url("/seg000.ts"), segment},
            {"late head", late.url("/late.ts"), segment},
            {"streamed", slow.url("/long.ts"), std::string(16 * piece.size(), 'p')},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << version << " " << k.name);
            RawHttpClient receiver(relay->port());
            ASSERT_TRUE(
                receiver.sendLast("GET " + add(k.url) + " " + version + "\r\nHost: tv\r\n\r\n"));
            const std::string answer = receiver.readAll(5000);
            std::string head;
            const std::string body = finalBody(answer, &head);
            EXPECT_EQ(head.substr(0, 15), "HTTP/1.1 200 OK") << answer.substr(0, 200);
            EXPECT_EQ(body.size(), k.body.size());
            EXPECT_TRUE(body == k.body);
            EXPECT_TRUE(receiver.closedByServer());
        }
    }
}

// The start of the range a request head asks for ("Range: bytes=N-…"), or -1 without one.
std::int64_t rangeStart(const std::string& head) {
    const std::string field = "\r\nRange: bytes=";
    const auto at = head.find(field);
    return at == std::string::npos ? -1 : std::stoll(head.substr(at + field.size()));
}

// A server's answer over `entity` from byte `from` (the whole of it, 200, for -1).
PlainUpstream::Answer answerFrom(const std::string& entity, std::int64_t from,
                                 const std::string& etag = "\"v1\"") {
    PlainUpstream::Answer a;
    a.contentType = "video/mp4";
    a.fields = "ETag: " + etag + "\r\n";
    if (from < 0) {
        a.body = entity;
        return a;
    }
    a.status = 206;
    a.body = entity.substr(std::size_t(from));
    a.fields += "Content-Range: bytes " + std::to_string(from) + "-" +
                std::to_string(entity.size() - 1) + "/" + std::to_string(entity.size()) + "\r\n";
    return a;
}

// A media server that ends a body early, and one that drops a reader stalled past its send
// timeout (a television that pauses while the relay's sink is full): the relay asks again from
// the byte it reached, and the receiver gets every byte.
TEST_F(CastRelayFetchTest, ABodyTheUpstreamEndsEarlyGoesOnFromTheByteItReached) {
    constexpr std::size_t kMiB = 1024 * 1024;
    struct Case {
        const char* name;
        std::string range; // the receiver's
        std::size_t cutAt; // where the server ends its first answer, from the range's start
    };
    const Case cases[] = {
        {"the whole file", "", 5 * kMiB},
        {"a range", "bytes=1000000-", 3 * kMiB},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        media->clearLog();
        media->failPath("/large.bin", {TestMediaServer::FaultKind::Truncate, 500, k.cutAt}, 1);
        RawHttpClient receiver(relay->port());
        ASSERT_TRUE(receiver.send("GET " + add(media->url("/large.bin")) +
                                  " HTTP/1.1\r\nHost: tv\r\n" +
                                  (k.range.empty() ? "" : "Range: " + k.range + "\r\n") + "\r\n"));
        const std::string answer = receiver.readAnswer(20000);
        std::string head;
        const std::string body = finalBody(answer, &head);
        const std::size_t from = k.range.empty() ? 0 : 1000000;
        EXPECT_EQ(head.substr(0, 12), k.range.empty() ? "HTTP/1.1 200" : "HTTP/1.1 206");
        EXPECT_EQ(body.size(), large.size() - from);
        EXPECT_TRUE(body.compare(0, std::string::npos, large, from) == 0);
        const auto asked = media->requests();
        EXPECT_EQ(asked.size(), 2u);
        if (asked.size() >= 2) {
            EXPECT_EQ(asked[1].header("Range"), "bytes=" + std::to_string(from + k.cutAt) + "-" +
                                                    std::to_string(large.size() - 1));
        }
    }

    // The receiver reads a little, then nothing until the server dropped it.
    TestMediaServer dropping(std::filesystem::path(dir.path().toStdString()));
    dropping.setWriteTimeout(std::chrono::milliseconds(1000));
    RawHttpClient receiver(relay->port());
    ASSERT_TRUE(
        receiver.send("GET " + add(dropping.url("/large.bin")) + " HTTP/1.1\r\nHost: tv\r\n\r\n"));
    std::string answer = receiver.readAtLeast(kMiB, 10000);
    ASSERT_TRUE(
        waitFor([&] { return dropping.requestCount() == 1 && dropping.inFlight() == 0; }, 20000))
        << "the server did not drop the stalled reader";
    const auto headEnd = answer.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    answer += receiver.readAtLeast(headEnd + 4 + large.size() - answer.size(), 10000);
    const std::string body = finalBody(answer);
    ASSERT_EQ(body.size(), large.size()) << dropping.requestCount() << " requests";
    EXPECT_TRUE(body == large);
    const auto asked = dropping.requests();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_GT(rangeStart("\r\nRange: " + asked[1].header("Range")), std::int64_t(kMiB));
}

// Peers that end bodies early and then lie, or end them early without end: the receiver's
// answer is cut after a few requests, never spliced from another resource or another byte.
TEST_F(CastRelayFetchTest, ResumingABodyIsBoundedAndTakesOnlyTheSameBodyFromTheSameByte) {
    const std::string entity = large.substr(0, 2 * 1024 * 1024);
    constexpr std::size_t kPart = 300 * 1024;
    using Answer = PlainUpstream::Answer;
    struct Case {
        const char* name;
        // The server's answer to a request from byte `from` (-1: without a range).
        std::function<Answer(std::int64_t from)> answer;
        bool whole;
        int maxRequests;
    };
    const auto cutShort = [&](Answer a, std::size_t after) {
        a.dropAfter = after;
        return a;
    };
    const Case cases[] = {
        {"each answer dropped after 300 KB",
         [&](std::int64_t from) { return cutShort(answerFrom(entity, from), kPart); }, true, 16},
        {"each answer dropped after 100 bytes",
         [&](std::int64_t from) { return cutShort(answerFrom(entity, from), 100); }, false, 4},
        {"a resumed answer from another byte",
         [&](std::int64_t from) {
             return from < 0 ? cutShort(answerFrom(entity, from), kPart)
                             : answerFrom(entity, from + 1000);
         },
         false, 2},
        {"the whole resource again",
         [&](std::int64_t from) {
             return cutShort(answerFrom(entity, -1), from < 0 ? kPart : std::string::npos);
         },
         false, 2},
        {"another resource",
         [&](std::int64_t from) {
             return from < 0 ? cutShort(answerFrom(entity, from), kPart)
                             : answerFrom(entity, from, "\"v2\"");
         },
         false, 2},
        {"a resource of another size",
         [&](std::int64_t from) {
             if (from < 0)
                 return cutShort(answerFrom(entity, from), kPart);
             Answer a = answerFrom(entity, from);
             a.fields = "ETag: \"v1\"\r\nContent-Range: bytes " + std::to_string(from) + "-" +
                        std::to_string(entity.size() - 1) + "/" +
                        std::to_string(entity.size() + 1) + "\r\n";
             return a;
         },
         false, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::mutex mutex;
        std::vector<std::string> heads;
        PlainUpstream peer(
            [&](const std::string& head) {
                {
                    std::lock_guard lock(mutex);
                    heads.push_back(head);
                }
                return k.answer(rangeStart(head));
            },
            "127.0.0.2");
        const Fetched got = fetch(add(peer.url("/film.mp4")));
        EXPECT_EQ(got.status, 200);
        EXPECT_EQ(got.whole, k.whole);
        std::lock_guard lock(mutex);
        EXPECT_GE(int(heads.size()), 2);
        EXPECT_LE(int(heads.size()), k.maxRequests);
        if (k.whole) {
            EXPECT_TRUE(got.body == entity) << got.body.size() << " of " << entity.size();
        } else {
            EXPECT_LT(got.body.size(), entity.size());
            EXPECT_TRUE(entity.compare(0, got.body.size(), got.body) == 0)
                << "only bytes of the first answer reach the receiver";
        }
        for (std::size_t i = 1; i < heads.size(); ++i)
            EXPECT_NE(heads[i].find("\r\nIf-Range: \"v1\"\r\n"), std::string::npos) << heads[i];
    }
}

} // namespace
