// The shared media fixtures and the test media server: what other tests rely on.
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"
#include "support/WaitFor.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

using testsupport::HlsFixture;
using testsupport::TestMediaServer;

namespace {

// Runs the shared fixtures and the media server over real loopback HTTP and compares what the
// client received with what the server recorded. Each server test calls HlsFixture::plain() before
// its first request, because the requested paths lie under that fixture's folder. The helper's
// two-second time-outs bound a stuck answer, which then shows up as a false result and not as a
// stalled test. Faults are registered on the server ahead of the request they should hit.
httplib::Client client(const TestMediaServer& server) {
    httplib::Client c("127.0.0.1", server.port());
    c.set_connection_timeout(2);
    c.set_read_timeout(2);
    return c;
}

} // namespace

TEST(HlsFixture, MakesEveryFixtureWithItsShape) {
    const auto& plain = HlsFixture::plain();
    EXPECT_TRUE(std::filesystem::exists(plain.file));
    EXPECT_EQ(plain.segmentCount, 3);
    // Three segments over about 6 s, so roughly 2 s each.
    EXPECT_NEAR(plain.durationSeconds, 6.0, 0.2);
    EXPECT_EQ(plain.urlPath(), "/plain/index.m3u8");

    const auto& enc = HlsFixture::encrypted();
    EXPECT_EQ(HlsFixture::encryptedKey().size(), 16u);
    std::ifstream in(enc.file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // On a mismatch the whole playlist text is printed, so the wrong key line can be read from the
    // failure.
    EXPECT_NE(text.find("METHOD=AES-128,URI=\"enc.key\""), std::string::npos) << text;

    const auto& master = HlsFixture::master();
    EXPECT_TRUE(std::filesystem::exists(master.dir / "180p/index.m3u8"));
    EXPECT_TRUE(std::filesystem::exists(master.dir / "360p/index.m3u8"));
    EXPECT_EQ(master.segmentCount, 3);

    EXPECT_GT(std::filesystem::file_size(HlsFixture::mp4().file), 1000u);

    const auto& many = HlsFixture::hundredSegments();
    EXPECT_EQ(many.segmentCount, 100);
    // A hundred segments in about 20 s are 0.2 s each: many requests for little media.
    EXPECT_NEAR(many.durationSeconds, 20.0, 0.5);
}

TEST(TestMediaServer, ServesTheFolderAndChecksRefererAndPlayKey) {
    HlsFixture::plain();
    TestMediaServer server(HlsFixture::root());
    server.setRequiredReferer("https://ref.example/");
    // With playlistsOnly set the key is asked of playlists alone; the referer rule still covers
    // segments, as the two seg000.ts cases show.
    server.setRequiredQueryParam("key", "k1", /*playlistsOnly=*/true);
    auto c = client(server);

    struct Case {
        const char* name;
        std::string target;
        bool referer;
        int status;
    } cases[] = {
        {"playlist with key and referer", "/plain/index.m3u8?key=k1", true, 200},
        {"playlist without referer", "/plain/index.m3u8?key=k1", false, 403},
        {"playlist without key", "/plain/index.m3u8", true, 403},
        {"playlist with a wrong key", "/plain/index.m3u8?key=k2", true, 403},
        {"segment needs no key", "/plain/seg000.ts", true, 200},
        {"segment still needs the referer", "/plain/seg000.ts", false, 403},
        {"missing file", "/plain/none.ts", true, 404},
    };
    for (const auto& k : cases) {
        httplib::Headers h;
        if (k.referer) {
            h.emplace("Referer", "https://ref.example/");
        }
        auto r = c.Get(k.target.c_str(), h);
        // A false result carries no response to dereference, hence ASSERT here and EXPECT for the
        // status.
        ASSERT_TRUE(r) << k.name;
        EXPECT_EQ(r->status, k.status) << k.name;
    }
    const auto log = server.requests();
    // Refused and missing requests are logged as well: seven cases give seven entries.
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[0].path, "/plain/index.m3u8");
    EXPECT_EQ(log[0].query, "key=k1");
    // The header was sent as "Referer" and is found here by its lower-case name.
    EXPECT_EQ(log[0].header("referer"), "https://ref.example/");
    // One request answered 200 and one refused with 403 both count.
    EXPECT_EQ(server.countOf("/plain/seg000.ts"), 2);
}

TEST(TestMediaServer, InjectsFaults) {
    TestMediaServer server(HlsFixture::root());
    const std::string seg = "/plain/seg001.ts";
    const auto size = std::filesystem::file_size(HlsFixture::plain().dir / "seg001.ts");

    // The last argument limits the fault to one use, so the second request for the same path gets
    // the file.
    server.failPath(seg, {TestMediaServer::FaultKind::Status, 503}, 1);
    auto c = client(server);
    auto r = c.Get(seg.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    r = c.Get(seg.c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << "a fault with a count runs out";
    EXPECT_EQ(r->body.size(), size);

    // No count is given, so this fault stays until clearFaults(); otherwise it would also spoil
    // the last request below, which asks for the same path.
    server.failPath(seg, {TestMediaServer::FaultKind::Truncate, 0, 1000});
    r = c.Get(seg.c_str());
    EXPECT_FALSE(r) << "a short body is a failed transfer";

    server.clearFaults();
    // The number is relative to the running total, so it names the next request however many came
    // before.
    server.failRequest(server.requestCount() + 1, {TestMediaServer::FaultKind::Drop});
    auto fresh = client(server);
    r = fresh.Get(seg.c_str());
    EXPECT_FALSE(r);
    r = fresh.Get(seg.c_str());
    ASSERT_TRUE(r) << "only the numbered request fails";
    EXPECT_EQ(r->status, 200);
}

TEST(TestMediaServer, HeldRequestCountsInFlightAndStopDoesNotHang) {
    HlsFixture::plain();
    auto server = std::make_unique<TestMediaServer>(HlsFixture::root());
    server->failPath("/plain/seg002.ts", {TestMediaServer::FaultKind::Hold});
    // std::launch::async forces a separate thread; a deferred task would send nothing until get(),
    // and the wait below would time out. The future is declared after the server, so on an early
    // return it is destroyed first and joins its thread while the server still exists.
    auto held = std::async(std::launch::async, [&] {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(30);
        return static_cast<bool>(c.Get("/plain/seg002.ts"));
    });
    auto c = client(*server);
    // The held request is in flight alongside any other.
    ASSERT_TRUE(testsupport::waitFor([&] { return server->inFlight() >= 1; }, 30000));
    EXPECT_EQ(server->inFlight(), 1);
    auto r = c.Get("/plain/seg000.ts");
    ASSERT_TRUE(r);
    // The peak keeps the held request plus seg000.ts, even though the second one has already
    // finished.
    EXPECT_EQ(server->peakInFlight(), 2);

    const auto start = std::chrono::steady_clock::now();
    server->stop();
    // A stop that waited for the held request would take the client's 30 s read time-out; it
    // takes milliseconds, well under 5 s with every CPU busy.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(held.get()) << "a held request ends without an answer";
}
