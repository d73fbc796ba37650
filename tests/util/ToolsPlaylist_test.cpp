// The playlist fetch (blocking on the main thread and on a global queue, and asynchronous), the
// master-playlist rule, the play key and the referer header as the server sees it.
#include "LoopbackServer.h"
#include "TestHooks.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/NestedWait.h"
#include "kit/net/HttpClient.h"
#include "util/Tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace {

// Both variants end in index.m3u8 and are relative to the playlist's folder. The 720p one is last,
// and so is the one the rule picks; the server has no route for it, so tests compare its address
// without loading it.
const char* const kMaster = "#EXTM3U\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n"
                            "360p/index.m3u8\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\n"
                            "720p/index.m3u8\n";
// The URI lines name segments and none names an index.m3u8, so this text never counts as a master.
const char* const kMedia = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nseg0.ts\n"
                           "#EXTINF:2.0,\nseg1.ts\n#EXT-X-ENDLIST\n";

class PlaylistServer : public ::testing::Test {
protected:
    // The routes are registered before the server starts. The first one notes the referer and the
    // key of each request, which lets a test check what arrived at the server rather than what the
    // client meant to send.
    void SetUp() override {
        auto& s = server.server;
        s.Get("/v/index.m3u8", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // Handlers run on the server's own threads, so the records are written under a
                // lock. The inner scope releases it before the response is filled in.
                std::lock_guard lock(mutex);
                // A marker keeps a missing header apart from one sent with an empty value. The key
                // below makes no such difference: absent and empty are both recorded as "".
                referers.push_back(req.has_header("referer") ? req.get_header_value("referer")
                                                             : std::string("<none>"));
                queries.push_back(req.params.count("key") ? req.get_param_value("key") : "");
            }
            res.set_content(kMaster, "application/vnd.apple.mpegurl");
        });
        s.Get("/v/360p/index.m3u8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kMedia, "application/vnd.apple.mpegurl");
        });
        s.Get("/missing.m3u8", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><body>404 Not Found</body></html>", "text/html");
        });
        // Success with no body, so the status alone cannot decide whether there is a playlist.
        s.Get("/empty.m3u8",
              [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        // 0xE9 opens a three-byte UTF-8 sequence, and 0xFF can never occur in UTF-8, so decoding
        // has to fail.
        s.Get("/latin1.m3u8", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("#EXTM3U\n\xe9\xff\n", "application/vnd.apple.mpegurl");
        });
        // The tests append paths that begin with a slash to this address.
        base = server.start();
    }

    ScopedTestHooks hooks;
    LoopbackServer server;
    QString base;
    std::mutex mutex;
    std::vector<std::string> referers;
    std::vector<std::string> queries;
};

TEST(ToolsPlaylist, MasterPlaylistRule) {
    // The optional text separates a failed fetch (no value) from an empty playlist, though both
    // leave the URL alone. In the cases that keep the URL, the key is not appended either, which
    // is why a bare "k" never shows up in a result.
    struct Case {
        const char* name;
        const char* url;
        std::optional<QString> text;
        const char* key;
        const char* result;
    } cases[] = {
        {"master with several variants takes the last .m3u8 line, key appended",
         "http://h/a/index.m3u8?k=1", QString(kMaster), "?k=1", "http://h/a/720p/index.m3u8?k=1"},
        {"media playlist stays as it is", "http://h/a/index.m3u8?k=1", QString(kMedia), "?k=1",
         "http://h/a/index.m3u8?k=1"},
        {"no text (a failed fetch) leaves the URL", "http://h/a/index.m3u8", std::nullopt, "k",
         "http://h/a/index.m3u8"},
        {"empty text leaves the URL", "http://h/a/index.m3u8", QString(), "k",
         "http://h/a/index.m3u8"},
        {"an error page is no master", "http://h/a/index.m3u8",
         QString("<html>404 Not Found</html>\n"), "k", "http://h/a/index.m3u8"},
        {"index.m3u8 only in a comment is no master", "http://h/a/index.m3u8",
         QString("#EXTM3U\n#X-NOTE:index.m3u8\nsub/low.m3u8\n"), "k", "http://h/a/index.m3u8"},
        {"a tag line last is never the variant", "http://h/a/index.m3u8",
         QString("#EXTM3U\nsub/index.m3u8\n#EXT-X-I-FRAME-STREAM-INF:URI=\"if.m3u8\"\n"), "",
         "http://h/a/sub/index.m3u8"},
        {"worked example: folder, key query, header, stream line, subfolder index",
         "http://m.example/v/f1/index.m3u8?key=K",
         QString("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nhd/index.m3u8\n"), "?key=K",
         "http://m.example/v/f1/hd/index.m3u8?key=K"},
        {"an absolute variant is taken as it is", "http://h/a/index.m3u8?k=1",
         QString("#EXTM3U\nhttps://cdn.example/x/index.m3u8\n"), "?k=1",
         "https://cdn.example/x/index.m3u8?k=1"},
        {"a master of another name is replaced, not kept as a folder", "http://h/a/master.m3u8?k",
         QString("#EXTM3U\nlow/index.m3u8\nhigh/index.m3u8\n"), "?k",
         "http://h/a/high/index.m3u8?k"},
        {"a variant that is not http(s) leaves the URL", "http://h/a/index.m3u8",
         QString("#EXTM3U\nfile:///etc/index.m3u8\n"), "k", "http://h/a/index.m3u8"},
        {"a variant ending in a query gets no key", "http://h/a/index.m3u8?k=1",
         QString("#EXTM3U\nsub/index.m3u8?t=5\n"), "?k=1", "http://h/a/sub/index.m3u8?t=5"},
        {"a URL without a query is the base minus /index.m3u8", "http://h/a/index.m3u8",
         QString("#EXTM3U\nsub/index.m3u8\n"), "", "http://h/a/sub/index.m3u8"},
        {"CRLF line ends", "http://h/a/index.m3u8?k",
         QString("#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\nhd/index.m3u8\r\n"), "?k",
         "http://h/a/hd/index.m3u8?k"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tools::resolveMasterPlaylist(c.url, c.text, c.key), c.result) << c.name;
}

TEST_F(PlaylistServer, FetchesOnTheMainThreadWithTheReferer) {
    hooks->referer = "https://ref.example/play?a=1,b=2";
    // Work queued to the main queue runs while the fetch waits.
    bool queuedRan = false;
    kit::onMain([&] { queuedRan = true; });
    // Called on the main thread and blocking, so the answer is complete on return and the server's
    // records can be read straight away.
    const auto text = Tools::getM3U8WithUrl(base + "/v/index.m3u8?key=abc");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, kMaster);
    EXPECT_TRUE(queuedRan);
    ASSERT_EQ(referers.size(), 1u);
    EXPECT_EQ(referers[0], "https://ref.example/play?a=1,b=2"); // the comma survives
    EXPECT_EQ(queries[0], "abc");
}

// While no referer is known the header is left out altogether, not sent empty, and the dictionary
// is empty too. Once one is set, the dictionary holds that single entry.
TEST_F(PlaylistServer, NoRefererHeaderWhileNoneIsKnown) {
    ASSERT_TRUE(Tools::getM3U8WithUrl(base + "/v/index.m3u8"));
    ASSERT_EQ(referers.size(), 1u);
    EXPECT_EQ(referers[0], "<none>");
    EXPECT_TRUE(Tools::getRefererDic().isEmpty());
    hooks->referer = "r";
    EXPECT_EQ(Tools::getRefererDic(), (QJsonObject{{"referer", "r"}}));
}

// Each kind of failure ends in the same empty optional, and an error page's body is not passed on
// as text. resolveMasterPlaylist() relies on this: without text it returns the URL it was given.
TEST_F(PlaylistServer, FailuresGiveNoText) {
    struct Case {
        const char* name;
        QString url;
    } cases[] = {
        {"404 with an HTML page", base + "/missing.m3u8"},
        {"empty body", base + "/empty.m3u8"},
        {"body that is not UTF-8", base + "/latin1.m3u8"},
        {"text that is not a URL", "not a url"},
        {"refused connection", "http://127.0.0.1:1/index.m3u8"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(Tools::getM3U8WithUrl(c.url)) << c.name;
}

// The worker blocks in the fetch while the request needs the main thread, so waiting on the future
// directly here would stop both. Polling it with a zero timeout inside waitUntil() lets the main
// thread go on working, for 10 seconds at most.
TEST_F(PlaylistServer, BlockingFetchOnAGlobalQueue) {
    hooks->referer = "ref-bg";
    std::promise<std::optional<QString>> fetched;
    auto future = fetched.get_future();
    kit::globalQueue().async(
        [&, url = base + "/v/index.m3u8"] { fetched.set_value(Tools::getM3U8WithUrl(url)); });
    // The request itself runs on the main thread: keep it turning until the worker is done.
    ASSERT_TRUE(kit::waitUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        10'000));
    // Returns at once, since the wait above ended with the future ready; a future's value can be
    // taken only once.
    const auto text = future.get();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, kMaster);
    EXPECT_EQ(referers.at(0), "ref-bg");
}

TEST_F(PlaylistServer, AsynchronousFetchAndResolution) {
    hooks->key = "?key=k1";
    std::optional<QString> text;
    bool done = false;
    // The callback writes to locals of this test by reference, so the test has to wait for it
    // before those go out of scope.
    Tools::getM3U8WithUrl(base + "/v/index.m3u8", [&](std::optional<QString> t) {
        text = std::move(t);
        done = true;
    });
    EXPECT_FALSE(done); // never completes inline
    ASSERT_TRUE(kit::waitUntil([&] { return done; }, 10'000));
    // A failed fetch turns into an empty string here and fails the comparison.
    EXPECT_EQ(text.value_or(""), kMaster);

    // The key carries its own question mark and is added to the address as it stands.
    const QString url = Tools::appendPlayKey(base + "/v/index.m3u8");
    EXPECT_EQ(url, base + "/v/index.m3u8?key=k1");
    // This overload fetches the playlist itself and takes the key from the hooks, then applies the
    // same rule as the overload that is given the text.
    EXPECT_EQ(Tools::resolveMasterPlaylist(url), base + "/v/720p/index.m3u8?key=k1");
    // The first request of this test had no key, so "k1" as the last entry shows that the
    // resolving call made its own request with the full address.
    EXPECT_EQ(queries.back(), "k1");
    // A media playlist and a missing one resolve to themselves.
    EXPECT_EQ(Tools::resolveMasterPlaylist(base + "/v/360p/index.m3u8"),
              base + "/v/360p/index.m3u8");
    // The 404 gives no text, so the address comes back unchanged, without the play key.
    EXPECT_EQ(Tools::resolveMasterPlaylist(base + "/missing.m3u8"), base + "/missing.m3u8");
}

TEST(ToolsReferer, AddedToTheRequestHeaders) {
    ScopedTestHooks hooks;
    kit::HttpOptions plain;
    // With no referer known, no header is added.
    EXPECT_TRUE(Tools::addRefererWithRequest(plain).headers.empty());
    hooks->referer = "https://r";
    auto added = Tools::addRefererWithRequest(plain);
    ASSERT_EQ(added.headers.size(), 1u);
    EXPECT_EQ(added.headers[0].first, "referer");
    EXPECT_EQ(added.headers[0].second, "https://r");
    kit::HttpOptions withOne;
    // The existing header is spelled "Referer" and still matches, so names are compared without
    // regard to case. The values are joined with a comma and the count stays at 2.
    withOne.headers = {{"Referer", "https://first"}, {"x-other", "1"}};
    auto both = Tools::addRefererWithRequest(withOne);
    ASSERT_EQ(both.headers.size(), 2u);
    EXPECT_EQ(both.headers[0].second, "https://first,https://r"); // added, not replaced
}

} // namespace
