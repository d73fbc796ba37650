// Picture downloads against a threaded server on 127.0.0.1: redirects followed (and refused past
// their bounds) up to what the view draws, and slow pictures that never hold up the API client's
// requests to the same host.
#include "UiTestSupport.h"

#include "kit/net/HttpClient.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewRenderer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace kit::ui;

namespace {

std::string redPng() {
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out.toStdString();
}

// Serves a PNG, redirects of several shapes, pictures that trickle a byte every 20 ms until the
// server stops, and an API path that answers at once. Counts the requests of each path.
class PictureHost {
public:
    PictureHost() {
        server.set_keep_alive_timeout(1);
        server.Get("/red.png", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_content(redPng(), "image/png");
        });
        const auto redirect = [this](std::string to, int status = 302) {
            return [this, to, status](const httplib::Request& req, httplib::Response& res) {
                count(req.path);
                res.status = status;
                res.set_header("Location", to);
            };
        };
        server.Get("/moved.png", redirect("/red.png"));
        server.Get("/pictures/relative.png", redirect("../red.png", 301));
        // Each hop of the endless chain has its own address, so that the furthest one reached
        // tells the hops followed even where the client sends one of them twice.
        server.Get(
            R"(/chain/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
                count(req.path);
                furthest = std::max(furthest.load(), std::stoi(req.matches[1]));
                res.status = 302;
                res.set_header("Location",
                               "/chain/" + std::to_string(std::stoi(req.matches[1]) + 1) + ".png");
            });
        server.Get("/to-file.png", redirect("file:///etc/hostname"));
        server.Get(R"(/slow/\d+\.png)",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       count(req.path);
                       res.set_content_provider(
                           100'000, "image/png", [this](size_t, size_t, httplib::DataSink& sink) {
                               if (stopping)
                                   return false;
                               // The trickle's own pace, not a wait of the test's.
                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                               return sink.write("x", 1);
                           });
                   });
        server.Get("/api", [this](const httplib::Request& req, httplib::Response& res) {
            count(req.path);
            res.set_content(R"({"code":200})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    ~PictureHost() {
        stopping = true;
        server.stop();
        thread.join();
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path));
    }
    int furthestHop() const { return furthest; }
    int requestsUnder(const std::string& prefix) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& [path, times] : seen)
            n += path.rfind(prefix, 0) == 0 ? times : 0;
        return n;
    }

private:
    void count(const std::string& path) {
        std::lock_guard lock(mutex);
        ++seen[path];
    }
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> furthest{-1};
    std::mutex mutex;
    std::map<std::string, int> seen;
};

// Runs the event loop until `done` or thirty seconds (network I/O, not timed behaviour).
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct ConnectionsFixture : ::testing::Test {
    QTemporaryDir dir;
    PictureHost host;
    std::unique_ptr<ImageCache> cache = std::make_unique<ImageCache>(dir.path() + "/images");
};

} // namespace

TEST_F(ConnectionsFixture, RedirectsAreFollowedWithinTheirBounds) {
    struct Case {
        const char* name;
        QString path;
        bool drawn;
    };
    const Case cases[] = {
        {"302 to a PNG on the same host", "/moved.png", true},
        {"301 to a relative address", "/pictures/relative.png", true},
        {"an endless chain", "/chain/0.png", false},
        {"to a file address", "/to-file.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<ImageView>(QRectF(0, 0, 8, 8));
        view->setImageCache(cache.get());
        QImage placeholder(8, 8, QImage::Format_ARGB32_Premultiplied);
        placeholder.fill(Qt::green);
        std::optional<bool> loaded;
        view->setImageWithURL(host.url(c.path), placeholder, [&](bool ok) { loaded = ok; });
        ASSERT_TRUE(waitFor([&] { return loaded.has_value(); }));
        EXPECT_EQ(*loaded, c.drawn);
        EXPECT_EQ(uitest::pixel(ViewRenderer::render(*view), 4, 4),
                  QColor(c.drawn ? Qt::red : Qt::green));
    }
    // The chain ends after the few hops allowed. (Qt may send one request of the chain twice when
    // it moves to a second connection, so the server's request count is not the measure.)
    EXPECT_EQ(host.furthestHop(), ImageCache::kMaxRedirects);
}

TEST_F(ConnectionsFixture, SlowPicturesNeverHoldUpAnApiRequestToTheSameHost) {
    // Whether an API request to the host is answered (and not failed).
    const auto apiRequestAnswered = [&] {
        std::optional<bool> answered;
        kit::HttpClient::shared().get(
            host.url("/api"), kit::HttpOptions(),
            [&](const kit::HttpResponse&) { answered = true; },
            [&](const kit::HttpError&) { answered = false; });
        EXPECT_TRUE(waitFor([&] { return answered.has_value(); }));
        return answered.value_or(false);
    };
    // The client's first request also sets the client up: not what is judged.
    ASSERT_TRUE(apiRequestAnswered());

    // More trickling pictures than connections per host: each holds one until its deadline.
    int picturesEnded = 0;
    std::vector<std::shared_ptr<ImageCache::Request>> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(
            cache->load(host.url(QStringLiteral("/slow/%1.png").arg(i)),
                        [&](const AnimatedImage&, const QString&) { ++picturesEnded; }));
    ASSERT_TRUE(waitFor([&] { return host.requestsUnder("/slow/") >= 6; }));
    // A held-up request would be answered only once a picture gave up its connection (at the
    // picture's deadline, the trickle itself lasts half an hour): it must come while every
    // picture is still loading, whatever the load of the machine.
    EXPECT_TRUE(apiRequestAnswered());
    EXPECT_EQ(picturesEnded, 0) << "the request waited for a picture to end";
    for (auto& p : pictures)
        p->cancel();
}
