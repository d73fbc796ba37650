// The development backend's media routes: referer and play-key checks, ranges, confinement, and a
// real HLS reader playing an encrypted title through them.
#include "MediaRoutes.h"

#include "support/HlsFixture.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using testsupport::HlsFixture;

namespace {

// The server's configuration and the client's header share this value, so a request made with the
// referer matches exactly.
constexpr const char* kReferer = "https://www.velmora.example/";

// Each test gets its own server, listening on a thread of its own with both a referer and a play
// key required, and get() reaches it over a real socket. GoogleTest builds a new fixture for each
// test, so no server state carries over.
class MediaRoutesTest : public ::testing::Test {
protected:
    void SetUp() override {
        config.mediaDir = HlsFixture::root().string();
        config.requiredReferer = kReferer;
        config.playKey = "k3y";
        addMediaRoutes(server, config);
        // The system picks a free port, so test binaries running side by side do not collide.
        // Binding here and listening on the thread makes the number known before the first
        // request.
        port = server.bind_to_any_port("127.0.0.1");
        // A failure leaves SetUp() before the thread exists, which is why TearDown() checks
        // joinable().
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop() that arrives before the listen loop runs is lost.
        while (!server.is_running()) {
            std::this_thread::yield();
        }
    }
    void TearDown() override {
        // Stopping makes the listen call return so that the thread can be joined; destroying a
        // std::thread that is still joinable would end the process.
        server.stop();
        if (thread.joinable()) {
            thread.join();
        }
    }

    // `target` is the path with its query, and a null `range` sends no Range header. Each call
    // uses a new client without keep-alive, so no connection is left open between requests.
    httplib::Result get(const std::string& target, bool referer, const char* range = nullptr) {
        httplib::Client c("127.0.0.1", port);
        c.set_keep_alive(false);
        httplib::Headers h;
        if (referer) {
            h.emplace("Referer", kReferer);
        }
        if (range) {
            h.emplace("Range", range);
        }
        return c.Get(target.c_str(), h);
    }

    MediaRoutesConfig config;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

} // namespace

TEST_F(MediaRoutesTest, PlayKeyTextIsAppendedVerbatim) {
    // The text brings its own question mark, so it can be appended straight to a path; with no key
    // configured it is empty and the path stays as it was.
    EXPECT_EQ(mediaPlayKeyText(config), "?key=k3y");
    MediaRoutesConfig open;
    EXPECT_EQ(mediaPlayKeyText(open), "");
}

TEST_F(MediaRoutesTest, ChecksRefererEverywhereAndThePlayKeyOnPlaylists) {
    // The results are not used: the calls are there so that the titles named in the table can be
    // served.
    HlsFixture::plain();
    HlsFixture::master();
    const std::string key = mediaPlayKeyText(config);
    struct Case {
        const char* name;
        std::string target;
        bool referer;
        int status;
    } cases[] = {
        {"playlist with key and referer", "/media/plain/index.m3u8" + key, true, 200},
        {"variant playlist with key", "/media/master/360p/index.m3u8" + key, true, 200},
        {"playlist without referer", "/media/plain/index.m3u8" + key, false, 403},
        {"playlist without key", "/media/plain/index.m3u8", true, 403},
        {"playlist with another key", "/media/plain/index.m3u8?key=old", true, 403},
        {"segment without key", "/media/plain/seg000.ts", true, 200},
        {"segment carrying the key", "/media/plain/seg000.ts" + key, true, 200},
        {"segment without referer", "/media/plain/seg000.ts", false, 403},
        {"missing segment", "/media/plain/seg099.ts", true, 404},
        {"out of the folder", "/media/../plain/index.m3u8" + key, true, 403},
        {"encoded way out", "/media/%2e%2e/%2e%2e/etc/passwd", true, 403},
        {"outside the prefix", "/plain/seg000.ts", true, 404},
    };
    for (const auto& k : cases) {
        auto r = get(k.target, k.referer);
        // Without a response there is no status to read, so this has to stop the test before the
        // comparison.
        ASSERT_TRUE(r) << k.name;
        EXPECT_EQ(r->status, k.status) << k.name;
    }
}

TEST_F(MediaRoutesTest, StreamsRanges) {
    const auto size = std::filesystem::file_size(HlsFixture::plain().dir / "seg001.ts");
    auto whole = get("/media/plain/seg001.ts", true);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body.size(), size);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/mp2t");
    // Both ends of a byte range are included: 188 to 375 is 375 - 188 + 1 = 188 bytes, hence
    // substr(188, 188).
    auto part = get("/media/plain/seg001.ts", true, "bytes=188-375");
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->body, whole->body.substr(188, 188));
    auto past = get("/media/plain/seg001.ts", true, "bytes=99999999-");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->status, 416);
}

TEST_F(MediaRoutesTest, AnHlsReaderPlaysAnEncryptedTitleWithRefererAndKey) {
    const auto& title = HlsFixture::encrypted();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/media" +
                            title.urlPath() + mediaPlayKeyText(config);
    // The key and segment requests carry the referer, not the key: the routes must let them by.
    std::string command = "ffprobe -v error -headers 'Referer: ";
    // The line break ends the header as ffprobe expects, and the single quotes keep the shell from
    // interpreting the spaces and the question mark.
    command.append(kReferer)
        .append("\r\n' -show_entries format=duration -of csv=p=0 '")
        .append(url)
        .append("'");
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose() waits for the child and returns its exit status. The checks on the output come
    // after it, so a failed read still closes the pipe.
    const int rc = ::pclose(pipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(rc, 0);
    EXPECT_NEAR(std::atof(line), title.durationSeconds, 0.3);
}
