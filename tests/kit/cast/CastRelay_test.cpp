// The casting relay, with a loopback client standing in for the receiver and the test media
// server (which requires the referer) standing in for the media servers.
#include "RelayPeers.h"
#include "support/HlsFixture.h"
#include "support/RawHttpClient.h"
#include "support/TestMediaServer.h"
#include "support/VirtualClock.h"
#include "support/WaitFor.h"

#include "kit/cast/CastRelay.h"
#include "kit/core/Settings.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using kit::CastRelay;
using relay_test::PlainUpstream;
using testsupport::HlsFixture;
using testsupport::RawHttpClient;
using testsupport::TestMediaServer;
using testsupport::waitFor;

namespace {

const std::string kReferer = "https://pages.example/play/1";

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CastRelayTest : public ::testing::Test {
protected:
    void SetUp() override {
        media = std::make_unique<TestMediaServer>(HlsFixture::root());
        media->setRequiredReferer(kReferer);
        media->setRequiredQueryParam("key", "secret", true);
        ASSERT_TRUE(relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    }

    QString add(const std::string& path) {
        return relay.addItem(QUrl(QString::fromStdString(media->url(path))),
                             {{QStringLiteral("Referer"), QString::fromStdString(kReferer)}});
    }
    // The path part of a relay URL.
    static std::string pathOf(const QString& url) { return QUrl(url).path().toStdString(); }
    httplib::Client client() const { return httplib::Client("127.0.0.1", relay.port()); }

    std::unique_ptr<TestMediaServer> media;
    CastRelay relay;
};

TEST_F(CastRelayTest, PlaylistsAreRewrittenSoEveryFetchGoesThroughTheRelay) {
    for (const auto* fixture : {&HlsFixture::plain(), &HlsFixture::encrypted()}) {
        const std::string dir = "/" + fixture->dir.filename().string();
        SCOPED_TRACE(dir);
        const QString item = add(dir + "/index.m3u8?key=secret");
        ASSERT_FALSE(item.isEmpty());
        EXPECT_FALSE(item.contains(QStringLiteral("secret")));
        auto c = client();
        auto playlist = c.Get(pathOf(item).c_str());
        ASSERT_TRUE(playlist);
        ASSERT_EQ(playlist->status, 200);
        EXPECT_EQ(playlist->get_header_value("Content-Type"), "application/vnd.apple.mpegurl");
        const std::string& body = playlist->body;
        EXPECT_EQ(body.find("secret"), std::string::npos);
        EXPECT_EQ(body.find("seg000"), std::string::npos) << body;
        EXPECT_EQ(body.find("enc.key"), std::string::npos) << body;

        // Every URI the receiver will fetch is a relay path that answers with the upstream bytes.
        std::vector<std::string> uris;
        std::istringstream lines(body);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("#EXT-X-KEY", 0) == 0) {
                const auto a = line.find("URI=\"") + 5;
                uris.push_back(line.substr(a, line.find('"', a) - a));
            } else if (!line.empty() && line[0] != '#') {
                uris.push_back(line);
            }
        }
        ASSERT_EQ(static_cast<int>(uris.size()),
                  fixture->segmentCount + (fixture == &HlsFixture::encrypted() ? 1 : 0));
        for (const auto& uri : uris) {
            ASSERT_EQ(uri.rfind("/cast/" + relay.token().toStdString() + "/", 0), 0u) << uri;
            auto r = c.Get(uri.c_str());
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, 200) << uri;
        }
        auto key = c.Get(uris.front().c_str());
        if (fixture == &HlsFixture::encrypted())
            EXPECT_EQ(key->body, HlsFixture::encryptedKey());
        else
            EXPECT_EQ(key->body, readAll(fixture->dir / "seg000.ts"));
    }
    for (const auto& r : media->requests())
        EXPECT_EQ(r.header("Referer"), kReferer) << r.path;
}

TEST_F(CastRelayTest, RewritingResolvesEveryShapeOfReference) {
    const QUrl base(QStringLiteral("https://media.example/a/b/index.m3u8?key=secret"));
    struct Case {
        const char* name;
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"relative", "seg0.ts", "<https://media.example/a/b/seg0.ts>"},
        {"parent folder", "../c/seg1.ts", "<https://media.example/a/c/seg1.ts>"},
        {"absolute path", "/root.ts", "<https://media.example/root.ts>"},
        {"absolute URL", "http://cdn.example/x.ts", "<http://cdn.example/x.ts>"},
        {"own query", "seg2.ts?t=1", "<https://media.example/a/b/seg2.ts?t=1>"},
        {"CRLF line", "seg3.ts\r", "<https://media.example/a/b/seg3.ts>"},
        {"tag kept", "#EXTINF:2.000,\r", "#EXTINF:2.000,"},
        {"key URI", "#EXT-X-KEY:METHOD=AES-128,URI=\"k/enc.key\",IV=0x01",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"<https://media.example/a/b/k/enc.key>\",IV=0x01"},
        {"map URI", "#EXT-X-MAP:URI=\"../init.mp4\"",
         "#EXT-X-MAP:URI=\"<https://media.example/a/init.mp4>\""},
        {"file URI", "file:///etc/passwd", "<file:///etc/passwd>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray out =
            CastRelay::rewritePlaylist(QByteArray(c.line) + "\n", base, [](const QUrl& u) {
                return QLatin1Char('<') + u.toString() + QLatin1Char('>');
            });
        EXPECT_EQ(out.toStdString(), std::string(c.expected) + "\n");
    }
}

TEST_F(CastRelayTest, ReferencesOfOtherSchemesAnswerNotFound) {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("list.m3u8")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#EXTM3U\n#EXTINF:2,\nfile:///etc/passwd\n#EXTINF:2,\nftp://10.0.0.1/x.ts\n");
    f.close();
    TestMediaServer local(dir.path().toStdString());
    const QString item = relay.addItem(QUrl(QString::fromStdString(local.url("/list.m3u8"))), {});
    auto c = client();
    auto list = c.Get(pathOf(item).c_str());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->status, 200);
    EXPECT_EQ(list->body.find("passwd"), std::string::npos);
    EXPECT_EQ(list->body.find("ftp"), std::string::npos);
    std::istringstream lines(list->body);
    int refused = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        auto r = c.Get(line.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << line;
        ++refused;
    }
    EXPECT_EQ(refused, 2);
}

TEST_F(CastRelayTest, RangesPassThrough) {
    const auto& fixture = HlsFixture::plain();
    const QString seg = add("/" + fixture.dir.filename().string() + "/seg001.ts");
    const std::string whole = readAll(fixture.dir / "seg001.ts");
    auto c = client();
    auto r = c.Get(pathOf(seg).c_str(), {{"Range", "bytes=100-199"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_EQ(r->get_header_value("Content-Range"),
              "bytes 100-199/" + std::to_string(whole.size()));
    EXPECT_EQ(r->body, whole.substr(100, 100));
    auto head = c.Head(pathOf(seg).c_str());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(whole.size()));
    auto full = c.Get(pathOf(seg).c_str());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->body, whole);
    EXPECT_EQ(media->requests().back().header("Range"), "");
}

TEST_F(CastRelayTest, HeaderFieldsWithLineBreaksAreNotSent) {
    const std::string seg = "/" + HlsFixture::plain().dir.filename().string() + "/seg000.ts";
    const QString item =
        relay.addItem(QUrl(QString::fromStdString(media->url(seg))),
                      {{QStringLiteral("Referer"), QString::fromStdString(kReferer)},
                       {QStringLiteral("X-Note"), QStringLiteral("a\r\nX-Injected: 1")}});
    auto r = client().Get(pathOf(item).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    const auto sent = media->requests().back();
    EXPECT_EQ(sent.header("X-Injected"), "");
    EXPECT_EQ(sent.header("X-Note"), "");
}

TEST_F(CastRelayTest, AnswersOnlyWhatItWroteToTheReceiver) {
    const std::string dir = "/" + HlsFixture::plain().dir.filename().string();
    const QString seg = add(dir + "/seg000.ts");
    const std::string path = pathOf(seg);
    const std::string prefix = "/cast/" + relay.token().toStdString() + "/";
    auto c = client();
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"written path", "GET", path, 200},
        {"unknown number", "GET", prefix + "999.ts", 404},
        {"other extension", "GET", path.substr(0, path.size() - 2) + "m3u8", 404},
        {"other token", "GET", "/cast/0123456789abcdef0123456789abcdef/1.ts", 404},
        {"outside the relay", "GET", dir + "/seg000.ts", 404},
        {"write method", "POST", path, 405},
        {"delete", "DELETE", path, 405},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = k.method == "GET"    ? c.Get(k.path.c_str())
                 : k.method == "POST" ? c.Post(k.path.c_str(), "x", "text/plain")
                                      : c.Delete(k.path.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status);
    }

    // Another address than the receiver's.
    CastRelay other;
    ASSERT_TRUE(other.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")));
    const QString otherSeg =
        other.addItem(QUrl(QString::fromStdString(media->url(dir + "/seg000.ts"))), {});
    // Any other device is closed unread: it gets nothing, not even a refusal.
    for (const std::string& head :
         {"GET " + pathOf(otherSeg) + " HTTP/1.1\r\nHost: x\r\n\r\n",
          "POST " + pathOf(otherSeg) + " HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n"}) {
        RawHttpClient stranger(other.port());
        stranger.send(head);
        EXPECT_EQ(stranger.readAll(3000), "");
        EXPECT_TRUE(stranger.closedByServer());
    }
}

int statusOf(const std::string& answer) {
    return answer.size() > 12 && answer.compare(0, 9, "HTTP/1.1 ") == 0
               ? std::stoi(answer.substr(9, 3))
               : -1;
}

TEST_F(CastRelayTest, TheHeadDecidesBeforeAnyBodyAndSlowReceiversAreDropped) {
    CastRelay::Options options;
    options.threadCount = 2;
    options.headDeadlineMs = 300;
    CastRelay small(options);
    ASSERT_TRUE(small.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    const std::string seg = "/" + HlsFixture::plain().dir.filename().string() + "/seg000.ts";
    const std::string path =
        pathOf(small.addItem(QUrl(QString::fromStdString(media->url(seg))),
                             {{QStringLiteral("Referer"), QString::fromStdString(kReferer)}}));

    RawHttpClient post(small.port());
    ASSERT_TRUE(post.send("POST " + path + " HTTP/1.1\r\nContent-Length: 1073741824\r\n\r\n"));
    EXPECT_EQ(statusOf(post.readAll(3000)), 405);
    EXPECT_TRUE(post.closedByServer());

    std::vector<std::unique_ptr<RawHttpClient>> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(std::make_unique<RawHttpClient>(small.port()));
        ASSERT_TRUE(slow.back()->send("GET " + path + " HTTP/1.1\r\n"));
    }
    RawHttpClient receiver(small.port());
    ASSERT_TRUE(receiver.send("GET " + path + " HTTP/1.1\r\nHost: tv\r\n\r\n"));
    const std::string answer = receiver.readAnswer(3000);
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_TRUE(answer.ends_with(readAll(HlsFixture::plain().dir / "seg000.ts")));
    for (auto& c : slow) {
        EXPECT_EQ(c->readAll(3000), "");
        EXPECT_TRUE(c->closedByServer());
    }

    std::string fields;
    while (fields.size() < 20 * 1024)
        fields += "X-Pad: " + std::string(100, 'a') + "\r\n";
    RawHttpClient large(small.port());
    large.send("GET " + path + " HTTP/1.1\r\n" + fields + "\r\n");
    EXPECT_EQ(statusOf(large.readAll(3000)), 431);
}

// Relay options under which 127.0.0.1 alone is this machine: other loopback addresses then
// stand in for hosts elsewhere.
CastRelay::Options onlyFirstLoopbackIsThisMachine() {
    CastRelay::Options options;
    options.isThisMachine = [](const QHostAddress& a) {
        return a.isEqual(QHostAddress(QStringLiteral("127.0.0.1")),
                         QHostAddress::TolerantConversion);
    };
    return options;
}

// The addresses of a playlist: its lines that are no tags.
std::vector<std::string> entriesOf(const std::string& playlist) {
    std::vector<std::string> out;
    std::istringstream in(playlist);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    return out;
}

TEST_F(CastRelayTest, PlaylistsNamingThisMachineAreRefusedAndHeadersStayWithTheItemsHosts) {
    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    std::filesystem::copy_file(HlsFixture::plain().dir / "seg000.ts", root / "seg000.ts");
    TestMediaServer title(root);
    title.setRequiredReferer(kReferer);
    TestMediaServer other(root);            // another server of this machine (the local web server)
    TestMediaServer far(root, "127.0.0.2"); // stands in for a host elsewhere when told so
    const std::string port = std::to_string(title.port());
    std::ofstream(root / "list.m3u8")
        << "#EXTM3U\n#EXT-X-TARGETDURATION:2\n"
        << "#EXTINF:2,\nseg000.ts\n"
        << "#EXTINF:2,\nhttp://127.0.0.1:" << other.port() << "/seg000.ts\n"
        << "#EXTINF:2,\nhttp://localhost:" << port << "/seg000.ts\n"
        << "#EXTINF:2,\nhttp://127.0.0.2:" << far.port() << "/seg000.ts\n#EXT-X-ENDLIST\n";

    // Fetches the item's playlist through `r`, then every address it lists; the count refused.
    auto play = [&](CastRelay& r) {
        const QString item =
            r.addItem(QUrl(QString::fromStdString(title.url("/list.m3u8"))),
                      {{QStringLiteral("Referer"), QString::fromStdString(kReferer)}});
        httplib::Client c("127.0.0.1", r.port());
        auto playlist = c.Get(pathOf(item).c_str());
        EXPECT_TRUE(playlist && playlist->status == 200);
        int refused = 0;
        std::istringstream lines(playlist ? playlist->body : std::string());
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#')
                continue;
            auto got = c.Get(line.c_str());
            EXPECT_TRUE(got);
            if (line.ends_with("/refused"))
                ++refused;
            else
                EXPECT_EQ(got ? got->status : 0, 200) << line;
        }
        return refused;
    };

    // This machine's addresses are refused unless they are the item's own origin.
    EXPECT_EQ(play(relay), 3);
    EXPECT_EQ(other.requestCount(), 0);
    EXPECT_EQ(far.requestCount(), 0);

    // A host elsewhere is fetched, without the item's header fields.
    CastRelay elsewhere(onlyFirstLoopbackIsThisMachine());
    ASSERT_TRUE(elsewhere.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    EXPECT_EQ(play(elsewhere), 2);
    EXPECT_EQ(other.requestCount(), 0);
    ASSERT_EQ(far.requestCount(), 1);
    EXPECT_EQ(far.requests().front().header("Referer"), "");
    for (const auto& r : title.requests())
        EXPECT_EQ(r.header("Referer"), kReferer) << r.path;
}

// A web server on one address whose paths answer with a redirect or with a body; it stands in
// for a media server that sends the relay on elsewhere.
class Redirector {
public:
    explicit Redirector(const std::string& address) {
        m_server.set_keep_alive_timeout(1);
        m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            const auto it = m_routes.find(req.path);
            if (it == m_routes.end()) {
                res.status = 404;
            } else if (it->second.first == 200) {
                res.set_content(it->second.second, "application/vnd.apple.mpegurl");
            } else {
                res.status = it->second.first;
                res.set_header("Location", it->second.second);
            }
        });
        m_port = m_server.bind_to_any_port(address);
        m_base = "http://" + address + ":" + std::to_string(m_port);
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~Redirector() {
        m_server.stop();
        m_thread.join();
    }
    // Set before the first request.
    void redirect(const std::string& path, const std::string& location, int status = 302) {
        m_routes[path] = {status, location};
    }
    void serve(const std::string& path, const std::string& body) { m_routes[path] = {200, body}; }
    std::string url(const std::string& path) const { return m_base + path; }

private:
    httplib::Server m_server;
    std::map<std::string, std::pair<int, std::string>> m_routes;
    int m_port = 0;
    std::string m_base;
    std::thread m_thread;
};

TEST_F(CastRelayTest, RedirectsAreJudgedLikePlaylistAddressesAndGetOnlyTheirOwnHeaderFields) {
    // 127.0.0.1 is this machine; 127.0.0.2 and 127.0.0.3 stand in for hosts elsewhere.
    CastRelay elsewhere(onlyFirstLoopbackIsThisMachine());
    ASSERT_TRUE(elsewhere.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));

    QTemporaryDir dir;
    const std::filesystem::path root(dir.path().toStdString());
    std::filesystem::copy_file(HlsFixture::plain().dir / "seg000.ts", root / "seg000.ts");
    const std::string segment = readAll(root / "seg000.ts");
    TestMediaServer title(root); // an item's origin: this machine's, but named by the item
    title.setRequiredReferer(kReferer);
    TestMediaServer other(root);            // a loopback-only service of this machine
    TestMediaServer far(root, "127.0.0.3"); // a host elsewhere
    Redirector jump("127.0.0.1");           // the item's origin
    Redirector away("127.0.0.2");           // a host elsewhere a playlist names
    jump.redirect("/to-this.ts", other.url("/seg000.ts"));
    jump.redirect("/to-far.ts", far.url("/seg000.ts"), 307);
    jump.redirect("/to-title.ts", title.url("/seg000.ts"), 301);
    jump.redirect("/again.ts", "/again.ts");
    away.redirect("/to-this.ts", other.url("/seg000.ts"));
    jump.serve("/list.m3u8", "#EXTM3U\n#EXTINF:2,\n" + away.url("/to-this.ts") + "\n");

    const CastRelay::Headers referer = {
        {QStringLiteral("Referer"), QString::fromStdString(kReferer)}};
    auto item = [&](const std::string& url) {
        return pathOf(elsewhere.addItem(QUrl(QString::fromStdString(url)), referer));
    };
    item(title.url("/seg000.ts"));
    // The television's entry of the item's playlist: on a host elsewhere, sent to this machine.
    httplib::Client tv("127.0.0.1", elsewhere.port());
    auto playlist = tv.Get(item(jump.url("/list.m3u8")).c_str());
    ASSERT_TRUE(playlist);
    ASSERT_EQ(playlist->status, 200);
    const auto listed = entriesOf(playlist->body);
    ASSERT_EQ(listed.size(), 1u) << playlist->body;
    const std::string entry = listed.front();

    struct Case {
        const char* name;
        std::string path;
        int status;
    };
    const Case cases[] = {
        {"item sent to this machine", item(jump.url("/to-this.ts")), 403},
        {"playlist entry elsewhere sent to this machine", entry, 403},
        {"item sent to a host elsewhere", item(jump.url("/to-far.ts")), 200},
        {"item sent to an item's origin", item(jump.url("/to-title.ts")), 200},
        {"endless redirects", item(jump.url("/again.ts")), 502},
    };
    for (const bool head : {false, true}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (head ? " (HEAD)" : " (GET)"));
            auto r = head ? tv.Head(k.path.c_str()) : tv.Get(k.path.c_str());
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, k.status);
            if (k.status == 200 && !head) {
                EXPECT_EQ(r->body, segment);
            } else if (k.status == 200) {
                EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(segment.size()));
            }
        }
    }
    EXPECT_EQ(other.requestCount(), 0);
    ASSERT_EQ(far.requestCount(), 2);
    for (const auto& r : far.requests())
        EXPECT_EQ(r.header("Referer"), "") << r.method;
    EXPECT_EQ(title.requestCount(), 2);
}

long peakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(CastRelayTest, ALivePlaylistOfNewEntriesAtEachFetchKeepsTheRelayFlat) {
    // A live variant whose 20,000 entries are new at each fetch, under a master playlist.
    constexpr int kEntries = 20000;
    httplib::Server live;
    live.set_keep_alive_timeout(1);
    std::atomic<int> fetches{0};
    std::atomic<int> entries{kEntries};
    live.Get("/master.m3u8", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlive.m3u8\n",
                        "application/vnd.apple.mpegurl");
    });
    live.Get("/live.m3u8", [&](const httplib::Request&, httplib::Response& res) {
        const std::string fetch = std::to_string(fetches++);
        std::string body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
        for (int i = 0, n = entries; i < n; ++i)
            body += "#EXTINF:2,\ns" + fetch + "-" + std::to_string(i) + ".ts\n";
        res.set_content(body, "application/vnd.apple.mpegurl");
    });
    live.Get(R"(/s[0-9]+-[0-9]+\.ts)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("segment", "video/mp2t");
    });
    const int port = live.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { live.listen_after_bind(); });
    while (!live.is_running())
        std::this_thread::yield();
    struct Stop {
        httplib::Server& s;
        std::thread& t;
        ~Stop() {
            s.stop();
            t.join();
        }
    } stop{live, thread};

    auto c = client();
    c.set_read_timeout(60, 0); // rewriting 20,000 entries takes a while on a loaded machine
    auto master = c.Get(
        pathOf(relay.addItem(QUrl(QStringLiteral("http://127.0.0.1:%1/master.m3u8").arg(port)), {}))
            .c_str());
    ASSERT_TRUE(master);
    ASSERT_EQ(master->status, 200);
    const auto variants = entriesOf(master->body);
    ASSERT_EQ(variants.size(), 1u);
    const std::string variant = variants.front();

    // Without the bound the table grows by about 13.5 MB a fetch (600 MB over these fetches).
    // AddressSanitizer keeps freed blocks in its quarantine (up to 256 MB), which counts as
    // resident.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kFlatGrowthKb = 400 * 1024;
#else
    constexpr long kFlatGrowthKb = 100 * 1024;
#endif
    std::vector<std::string> first;
    std::vector<std::string> last;
    long before = 0;
    for (int i = 0; i < 50; ++i) {
        auto r = c.Get(variant.c_str());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << "fetch " << i;
        if (i == 0)
            first = entriesOf(r->body);
        last = entriesOf(r->body);
        // Once the table is full it stays so; without a bound each fetch adds 20,000 entries.
        if (i == 5)
            before = peakResidentKb();
        if (i > 5) {
            ASSERT_LT(peakResidentKb() - before, kFlatGrowthKb) << "after fetch " << i;
        }
    }
    ASSERT_EQ(first.size(), std::size_t(kEntries));
    ASSERT_EQ(last.size(), std::size_t(kEntries));
    for (const auto& [name, path, status] : {std::tuple{"latest fetch's first", last.front(), 200},
                                             std::tuple{"latest fetch's last", last.back(), 200},
                                             std::tuple{"first fetch's", first.front(), 404}}) {
        SCOPED_TRACE(name);
        auto r = c.Get(path.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, status);
    }

    // Past the download engine's bound of entries, a playlist is refused.
    entries = kEntries + 1;
    auto tooMany = c.Get(variant.c_str());
    ASSERT_TRUE(tooMany);
    EXPECT_EQ(tooMany->status, 502);
}

TEST_F(CastRelayTest, TheTableIsBoundedInBytesAndKeepsAnItemsHeaderFieldsOnce) {
    // A live variant on the item's own host (its entries then get the item's header fields)
    // whose 19,000 entries are new at each fetch.
    constexpr int kEntries = 19000;
    struct Case {
        const char* name;
        std::string referer;
        std::size_t variantName; // characters of the variant's path: its entries' length
        int fetches;
        long growthMb; // the table's bound in bytes, and what the allocator keeps of freed ones
    };
    for (const Case& k : {Case{"a 60 KB referer", std::string(60 * 1024, 'r'), 10, 20, 100},
                          Case{"7 KB addresses", "", 7 * 1024, 4, 160}}) {
        SCOPED_TRACE(k.name);
        const std::string variant = "/" + std::string(k.variantName, 'v') + "/live.m3u8";
        std::atomic<int> fetches{0};
        std::mutex seenMutex;
        std::string seenReferer;
        PlainUpstream upstream([&](const std::string& head) -> PlainUpstream::Answer {
            const auto at = head.find("\r\nReferer: ");
            {
                std::lock_guard lock(seenMutex);
                seenReferer = at == std::string::npos
                                  ? std::string()
                                  : head.substr(at + 11, head.find("\r\n", at + 11) - at - 11);
            }
            if (head.rfind("GET /master.m3u8 ", 0) == 0)
                return {200, "application/vnd.apple.mpegurl",
                        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + variant.substr(1) + "\n"};
            if (head.rfind("GET " + variant + " ", 0) == 0) {
                const std::string fetch = std::to_string(fetches++);
                std::string body = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
                for (int i = 0; i < kEntries; ++i)
                    body += "#EXTINF:2,\ns" + fetch + "-" + std::to_string(i) + ".ts\n";
                return {200, "application/vnd.apple.mpegurl", body};
            }
            return {200, "video/mp2t", "segment"};
        });
        ASSERT_TRUE(relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
        CastRelay::Headers fields;
        if (!k.referer.empty())
            fields = {{QStringLiteral("Referer"), QString::fromStdString(k.referer)}};
        auto c = client();
        c.set_read_timeout(60, 0);
        auto master =
            c.Get(pathOf(relay.addItem(QUrl(QString::fromStdString(upstream.url("/master.m3u8"))),
                                       fields))
                      .c_str());
        ASSERT_TRUE(master);
        ASSERT_EQ(master->status, 200);
        const auto variants = entriesOf(master->body);
        ASSERT_EQ(variants.size(), 1u);

        // Without a bound in bytes the first row grows by 2.3 GB a fetch (the header text copied
        // into every entry), the second by 270 MB a fetch up to 800 MB.
#if defined(__SANITIZE_ADDRESS__)
        const long kGrowthKb = (k.growthMb + 500) * 1024;
#else
        const long kGrowthKb = k.growthMb * 1024;
#endif
        const long before = peakResidentKb();
        std::vector<std::string> last;
        for (int i = 0; i < k.fetches; ++i) {
            auto r = c.Get(variants.front().c_str());
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200) << "fetch " << i;
            ASSERT_LT(peakResidentKb() - before, kGrowthKb) << "after fetch " << i;
            last = entriesOf(r->body);
        }
        ASSERT_EQ(last.size(), std::size_t(kEntries));
        // The latest entries answer, still with the item's header fields.
        auto segment = c.Get(last.back().c_str());
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->status, 200);
        EXPECT_EQ(segment->body, "segment");
        std::lock_guard lock(seenMutex);
        EXPECT_EQ(seenReferer, k.referer);
    }
}

// Processor time the process has used, in ms.
long processorMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Playlists written with literal addresses, as LAN and IPTV sources write them: each address is
// judged against this machine's, which must not cost a lookup of the interfaces per entry; and
// closing the relay (on the main thread) neither waits for a rewrite nor lets it run on.
TEST_F(CastRelayTest, ALongPlaylistOfLiteralAddressesIsRewrittenQuicklyAndStopsAtClose) {
    constexpr int kEntries = 20000;
    std::string list = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (int i = 0; i < kEntries; ++i)
        list += "#EXTINF:2,\nhttp://10.1.2.3/s" + std::to_string(i) + ".ts\n";
    PlainUpstream upstream([&](const std::string&) {
        return PlainUpstream::Answer{200, "application/vnd.apple.mpegurl", list};
    });
    const QUrl item(QString::fromStdString(upstream.url("/live.m3u8")));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr long kRewriteMs = 2000;
#else
    constexpr long kRewriteMs = 500;
#endif

    // The rewrite alone, with this machine's real addresses, at a refresh of the playlist (a
    // live one is fetched again every few seconds); the first fetch warms the relay up. Counted
    // in processor time, which a loaded machine does not stretch as it stretches wall time.
    {
        CastRelay plain;
        ASSERT_TRUE(plain.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
        httplib::Client c("127.0.0.1", plain.port());
        c.set_read_timeout(60, 0);
        const std::string path = pathOf(plain.addItem(item, {}));
        for (const bool refresh : {false, true}) {
            const long before = processorMs();
            auto r = c.Get(path.c_str());
            const long ms = processorMs() - before;
            ASSERT_TRUE(r);
            ASSERT_EQ(r->status, 200);
            EXPECT_EQ(entriesOf(r->body).size(), std::size_t(kEntries));
            if (refresh) {
                EXPECT_LT(ms, kRewriteMs);
            }
        }
    }

    // Closed mid-rewrite: each address judged takes 500 µs here, so the rewrite would last 10 s.
    std::atomic<int> judged{0};
    CastRelay::Options options;
    options.isThisMachine = [&judged](const QHostAddress& a) {
        ++judged;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        return CastRelay::isThisMachine(a);
    };
    CastRelay slow(options);
    ASSERT_TRUE(slow.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    const std::string path = pathOf(slow.addItem(item, {}));
    std::thread receiver([&] {
        httplib::Client c("127.0.0.1", slow.port());
        c.set_read_timeout(60, 0);
        c.Get(path.c_str());
    });
    ASSERT_TRUE(waitFor([&] { return judged >= 100; }, 30000)) << judged;
    const auto start = std::chrono::steady_clock::now();
    slow.close();
    // A close that waited for the rewrite would take seconds; it takes milliseconds, well under
    // 2 s with every CPU busy.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    receiver.join();
    // The rewrite stopped too: no address is judged any more. The count is read until it holds
    // still for 20 ms; a fixed window, as it proves the judging does not go on.
    int seen = -1;
    for (int i = 0; i < 100 && seen != judged; ++i) {
        seen = judged;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(seen, judged);
    EXPECT_LT(judged, kEntries);
}

TEST_F(CastRelayTest, EachOpeningHasANewToken) {
    const std::string dir = "/" + HlsFixture::plain().dir.filename().string();
    const std::string before = pathOf(add(dir + "/seg000.ts"));
    const QString token = relay.token();
    ASSERT_TRUE(relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    EXPECT_NE(relay.token(), token);
    EXPECT_EQ(relay.token().size(), 32);
    auto c = client();
    auto old = c.Get(before.c_str());
    ASSERT_TRUE(old);
    EXPECT_EQ(old->status, 404);
    auto fresh = c.Get(pathOf(add(dir + "/seg000.ts")).c_str());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200);
}

TEST_F(CastRelayTest, UpstreamFailuresAnswerBadGateway) {
    const std::string dir = "/" + HlsFixture::plain().dir.filename().string();
    auto c = client();
    media->failPath(dir + "/seg002.ts", {TestMediaServer::FaultKind::Status, 403});
    auto r = c.Get(pathOf(add(dir + "/seg002.ts")).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 502);
    // Without the referer the media server refuses, and so does the relay.
    const QString bare =
        relay.addItem(QUrl(QString::fromStdString(media->url(dir + "/seg001.ts"))), {});
    auto refused = c.Get(pathOf(bare).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 502);
    // Nothing listening upstream.
    const QString gone = relay.addItem(QUrl(QStringLiteral("http://127.0.0.1:1/x.ts")), {});
    auto down = c.Get(pathOf(gone).c_str());
    ASSERT_TRUE(down);
    EXPECT_EQ(down->status, 502);
}

TEST_F(CastRelayTest, ClosingDoesNotWaitForASilentUpstream) {
    const std::string seg = "/" + HlsFixture::plain().dir.filename().string() + "/seg000.ts";
    media->failPath(seg, {TestMediaServer::FaultKind::Hold});
    const std::string path = pathOf(add(seg));
    httplib::Client c = client();
    c.set_read_timeout(60, 0);
    std::thread receiver([&] { c.Get(path.c_str()); });
    ASSERT_TRUE(waitFor([&] { return media->inFlight() > 0; }, 30000));
    ASSERT_EQ(media->inFlight(), 1);
    // The upstream read would otherwise hold the worker (and close) for its 15 s time-out.
    const auto before = std::chrono::steady_clock::now();
    relay.close();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    EXPECT_FALSE(relay.isOpen());
    receiver.join();
}

TEST_F(CastRelayTest, ClosesAfterTwoMinutesUnused) {
    testsupport::ScopedVirtualClock clock;
    ASSERT_TRUE(relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    clock.clock.advance(90'000);
    auto r = client().Get(
        pathOf(add("/" + HlsFixture::plain().dir.filename().string() + "/seg000.ts")).c_str());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The answer's end (its last byte gone) starts the idle clock, on the relay's own thread a
    // moment after the client has read it.
    ASSERT_TRUE(waitFor([&] { return relay.inUse() == 0; }, 30000));
    clock.clock.advance(119'000); // counted from the last use, not from the open
    EXPECT_TRUE(relay.isOpen());
    clock.clock.advance(2'000);
    EXPECT_FALSE(relay.isOpen());
    EXPECT_FALSE(client().Get("/"));
}

// A paused cast asks nothing for as long as it is paused: held, the relay stays open; released (the
// cast ended), it closes the idle limit after the release, not after its last request.
TEST_F(CastRelayTest, AHeldRelayStaysOpenAndClosesTheIdleLimitAfterItsRelease) {
    testsupport::ScopedVirtualClock clock;
    ASSERT_TRUE(relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    relay.hold(true);
    clock.clock.advance(30 * 60'000);
    EXPECT_TRUE(relay.isOpen());
    relay.hold(false);
    clock.clock.advance(119'000);
    EXPECT_TRUE(relay.isOpen());
    clock.clock.advance(2'000);
    EXPECT_FALSE(relay.isOpen());
}

// A television that plays one long file reads it in one request, for longer than the idle limit:
// the relay stays open while the body streams, and closes the idle limit after it ended.
TEST_F(CastRelayTest, StaysOpenWhileALongFileStreamsAndClosesTheIdleLimitAfterIt) {
    testsupport::ScopedVirtualClock clock;
    CastRelay::Options options;
    options.idleCloseMs = 3000;
    CastRelay tvRelay(options);
    ASSERT_TRUE(tvRelay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
    // 640 KiB in pieces of 16 KiB 40 ms apart: about 400 kB/s, for a second and a half.
    const std::string piece(16 * 1024, 'v');
    const std::size_t length = 40 * piece.size();
    relay_test::HostileUpstream paced(
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: " + std::to_string(length) +
            "\r\n\r\n",
        [piece, sent = std::size_t(0), length]() mutable {
            sent += piece.size();
            return sent > length ? std::string() : piece;
        },
        40);
    const std::string path =
        pathOf(tvRelay.addItem(QUrl(QString::fromStdString(paced.url("/title.mp4"))), {}));

    RawHttpClient tv(tvRelay.port());
    ASSERT_TRUE(tv.send("GET " + path + " HTTP/1.1\r\nHost: tv\r\nConnection: close\r\n\r\n"));
    std::string answer;
    std::atomic<bool> ended{false};
    std::thread reading([&] {
        answer = tv.readAll(10000); // until the relay closes the connection after the body
        ended = true;
    });
    EXPECT_TRUE(waitFor([&] { return tvRelay.inUse() > 0 || ended; }, 30000));
    // Many idle limits of virtual time pass while the body streams.
    std::int64_t advanced = 0;
    // The relay's side ends (its last byte gone) before the receiver has read it all: the clock
    // stops there, so the idle clock's start is known to within one step.
    while (!ended && tvRelay.inUse() > 0 && advanced < 3'600'000) {
        clock.clock.advance(500);
        advanced += 500;
        // Paces the virtual clock against the body's real streaming; nothing waits on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reading.join();
    ASSERT_TRUE(waitFor([&] { return tvRelay.inUse() == 0; }, 30000));
    const auto end = answer.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(answer.size() - end - 4, length) << "cut after " << advanced << " ms of virtual time";
    EXPECT_GE(advanced, 3 * options.idleCloseMs);
    EXPECT_TRUE(tvRelay.isOpen());

    // Its idle clock starts when the body ended (within the one step above).
    clock.clock.advance(options.idleCloseMs - 501);
    EXPECT_TRUE(tvRelay.isOpen());
    clock.clock.advance(502);
    EXPECT_FALSE(tvRelay.isOpen());
}

bool openssl(const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

TEST_F(CastRelayTest, UpstreamCertificatesAreVerifiedAgainstTheConfiguredAuthority) {
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile ext(dir.filePath(QStringLiteral("ext.cnf")));
    ASSERT_TRUE(ext.open(QIODevice::WriteOnly));
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    ASSERT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                         "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velmora Test CA", "-addext",
                         "basicConstraints=critical,CA:TRUE", "-addext",
                         "keyUsage=critical,keyCertSign,cRLSign"},
                        d));
    ASSERT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                         "server.csr", "-subj", "/CN=127.0.0.1"},
                        d));
    ASSERT_TRUE(
        openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                d));
    httplib::SSLServer tls(dir.filePath(QStringLiteral("server.pem")).toUtf8(),
                           dir.filePath(QStringLiteral("server.key")).toUtf8());
    ASSERT_TRUE(tls.is_valid());
    tls.set_keep_alive_timeout(1);
    tls.Get("/seg.ts", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("segment bytes", "video/mp2t");
    });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::yield();
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/seg.ts").arg(port));

    struct Case {
        const char* name;
        bool caFromSetting;
        int status;
    };
    for (const Case& k :
         {Case{"unknown authority", false, 502}, Case{"authority from the setting", true, 200}}) {
        SCOPED_TRACE(k.name);
        if (k.caFromSetting)
            kit::Settings::standard().setValue(QStringLiteral("media.tlsCaFile"),
                                               dir.filePath(QStringLiteral("ca.pem")));
        ASSERT_TRUE(relay.open(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")));
        auto r = client().Get(pathOf(relay.addItem(url, {})).c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status);
        if (k.status == 200) {
            EXPECT_EQ(r->body, "segment bytes");
        }
    }
    kit::Settings::standard().remove(QStringLiteral("media.tlsCaFile"));
    relay.close();
    tls.stop();
    thread.join();
}

} // namespace
