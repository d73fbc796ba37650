// Peer transfers against real sockets on 127.0.0.1: a paused body holds without counting as a
// stall and resumes whole, a cancel from another thread returns at once even in a handshake that
// trickles, and redirects are followed hop by hop under the caller's address rule and fields.
#include "kit/net/PeerTransfer.h"

#include "support/PacedRelay.h"
#include "support/TestCertificates.h"
#include "support/WaitFor.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;
using kit::PeerTransfer;
using Outcome = PeerTransfer::Outcome;

// A cpp-httplib server (plain or TLS) on 127.0.0.1 with its own thread.
template <class Server> class Serving {
public:
    template <class... Args> explicit Serving(Args&&... args) : server(args...) {}
    ~Serving() {
        server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int start() {
        m_port = server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
        return m_port;
    }
    std::string url(const std::string& path, const char* scheme = "http") const {
        std::string url = scheme;
        url += "://127.0.0.1:";
        url += std::to_string(m_port);
        url += path;
        return url;
    }
    int port() const { return m_port; }

    Server server;

private:
    int m_port = 0;
    std::thread m_thread;
};

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

int portOf(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
}

long long msSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The consumer's sink fills up: the transfer holds for longer than the stall window with no
// byte offered, which is not a stall because the peer is not the one waited on; after resume()
// from another thread the held bytes come again and the body arrives whole.
TEST(PeerTransferTest, APausedBodyHoldsPastTheStallWindowAndResumesWhole) {
    const std::string body = pattern(4 * 1024 * 1024);
    Serving<httplib::Server> peer;
    peer.server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "video/mp2t");
    });
    peer.start();

    PeerTransfer transfer;
    std::string got;
    std::atomic<bool> paused{false};
    std::atomic<int> offeredWhilePaused{0};
    bool pausedOnce = false;
    std::thread resumer;
    PeerTransfer::Options o;
    o.maxBodyBytes = -1;
    o.stallMinBytesPerSecond = 1024 * 1024;
    o.stallWindowMs = 300;
    o.onBody = [&](const char* data, std::size_t size) {
        if (paused)
            ++offeredWhilePaused;
        if (!pausedOnce && got.size() >= 512 * 1024) {
            pausedOnce = true;
            paused = true;
            resumer = std::thread([&] {
                // A fixed wait: nothing may be offered while paused.
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                paused = false;
                transfer.resume();
            });
            return PeerTransfer::BodyAction::Pause;
        }
        got.append(data, size);
        return PeerTransfer::BodyAction::Continue;
    };
    const auto result = transfer.run(peer.url("/big"), o);
    resumer.join();
    EXPECT_EQ(result.outcome, Outcome::Complete) << result.error;
    EXPECT_TRUE(pausedOnce);
    EXPECT_EQ(offeredWhilePaused, 0);
    EXPECT_EQ(result.bodyBytes, static_cast<std::int64_t>(body.size()));
    EXPECT_TRUE(got == body);
}

// The server's half of the TLS handshake reaches us a byte every 50 ms: the transfer sits in
// the handshake for minutes unless cancelled. cancel() from this (the main) thread returns at once
// and the transfer's own thread returns soon after, with or without a pool.
TEST(PeerTransferTest, ACancelFromAnotherThreadEndsATricklingHandshakeAtOnce) {
    const auto& certs = testsupport::TestCertificates::get();
    ASSERT_FALSE(certs.caFile.empty());
    Serving<httplib::SSLServer> tls(certs.certFile.c_str(), certs.keyFile.c_str());
    tls.server.Get("/seg.ts", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("segment", "video/mp2t");
    });
    tls.start();
    testsupport::PacedRelay slow(tls.port(), std::chrono::milliseconds(50));
    const std::string url =
        std::string("https://127.0.0.1:") + std::to_string(slow.port()) + "/seg.ts";

    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pooled" : "alone");
        PeerTransfer transfer(pooled ? std::make_shared<kit::PeerConnectionPool>() : nullptr);
        PeerTransfer::Options o;
        o.caFile = certs.caFile;
        const int before = slow.connections();
        const int passedBefore = slow.bytesToClients();
        std::promise<PeerTransfer::Result> done;
        auto result = done.get_future();
        std::thread running([&] { done.set_value(transfer.run(url, o)); });
        EXPECT_TRUE(testsupport::waitFor([&] { return slow.connections() > before; }, 15000));
        // Some of the handshake has come through: the transfer is inside it.
        EXPECT_TRUE(
            testsupport::waitFor([&] { return slow.bytesToClients() >= passedBefore + 3; }, 15000));
        // Uncancelled, the handshake would go on for minutes; the cancel takes a millisecond or
        // so, and 2 s (over 4x the busy figure) leaves room for a machine with every CPU busy.
        const auto cancelAt = Clock::now();
        transfer.cancel();
        EXPECT_LT(msSince(cancelAt), 2000);
        const bool ended =
            result.wait_for(std::chrono::milliseconds(2000)) == std::future_status::ready;
        EXPECT_TRUE(ended);
        running.join();
        EXPECT_EQ(result.get().outcome, Outcome::Cancelled);
        // A cancel is not forgotten: the next run ends before it connects.
        EXPECT_EQ(transfer.run(url, o).outcome, Outcome::Cancelled);
        EXPECT_EQ(slow.connections(), before + 1);
    }
}

TEST(PeerTransferTest, RedirectsAreFollowedHopByHopUnderTheCallersRules) {
    Serving<httplib::Server> other;
    std::atomic<int> otherRequests{0};
    std::mutex seenMutex;
    std::vector<std::string> otherItemFields;
    other.server.Get("/final", [&](const httplib::Request& req, httplib::Response& res) {
        ++otherRequests;
        std::lock_guard lock(seenMutex);
        otherItemFields.push_back(req.get_header_value("X-Item"));
        res.set_content("other", "text/plain");
    });
    other.start();
    Serving<httplib::Server> item;
    std::atomic<int> itemWithField{0};
    const auto counted = [&](const httplib::Request& req) {
        if (req.get_header_value("X-Item") == "secret")
            ++itemWithField;
    };
    item.server.Get(R"(/r/(\d+))", [&](const httplib::Request& req, httplib::Response& res) {
        counted(req);
        const int left = std::stoi(req.matches[1]);
        if (left == 0)
            res.set_content("done", "text/plain");
        else
            res.set_redirect(std::string("/r/") + std::to_string(left - 1));
    });
    item.server.Get("/to-ftp", [&](const httplib::Request& req, httplib::Response& res) {
        counted(req);
        res.set_redirect("ftp://127.0.0.1/file");
    });
    item.server.Get("/to-other", [&](const httplib::Request& req, httplib::Response& res) {
        counted(req);
        res.set_redirect(other.url("/final"));
    });
    item.start();

    const auto pool = std::make_shared<kit::PeerConnectionPool>();
    const auto refuseOther = [&](const sockaddr* a, const std::string&) {
        return portOf(a) != other.port();
    };
    struct Case {
        const char* name;
        std::string path;
        bool refuseOtherPort;
        Outcome outcome;
        std::string body;
        int otherRequests; // requests the other origin has seen once the case ran
    } cases[] = {
        {"five redirects are followed", "/r/5", false, Outcome::Complete, "done", 0},
        {"a sixth is refused", "/r/6", false, Outcome::TooManyRedirects, "", 0},
        {"a redirect to another scheme is refused", "/to-ftp", false, Outcome::RedirectRefused, "",
         0},
        {"the other origin gets none of the item's fields", "/to-other", false, Outcome::Complete,
         "other", 1},
        // The pool now holds a live connection to the other origin; a rule that refuses it
        // refuses the reused connection too.
        {"a refused address is not reached, kept alive or not", "/to-other", true,
         Outcome::AddressRefused, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerTransfer transfer(pool);
        PeerTransfer::Options o;
        const std::string itemOrigin = item.url("/");
        o.fieldsForHop = [&](const std::string& hop) {
            return hop.rfind(itemOrigin, 0) == 0 ? std::vector<std::string>{"X-Item: secret"}
                                                 : std::vector<std::string>{};
        };
        if (c.refuseOtherPort)
            o.allowAddress = refuseOther;
        std::string got;
        o.onBody = [&](const char* data, std::size_t size) {
            got.append(data, size);
            return PeerTransfer::BodyAction::Continue;
        };
        const auto r = transfer.run(item.url(c.path), o);
        EXPECT_EQ(r.outcome, c.outcome) << PeerTransfer::outcomeName(r.outcome) << ": " << r.error;
        EXPECT_EQ(got, c.body);
        EXPECT_EQ(otherRequests, c.otherRequests);
    }
    std::lock_guard lock(seenMutex);
    EXPECT_EQ(otherItemFields, std::vector<std::string>{""});
    EXPECT_EQ(itemWithField, 6 + 6 + 1 + 1 + 1);
}

} // namespace
