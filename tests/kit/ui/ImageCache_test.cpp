// The image cache against small HTTP servers on 127.0.0.1: download, memory and disk hits,
// shared downloads, cancellation, errors; image views with placeholders and animated GIFs;
// hostile peers (a body without end, a trickle, a tiny GIF with a huge canvas).
#include "UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"
#include "support/HeavyPictures.h"
#include "support/LogLines.h"
#include "support/PictureKinds.h"
#include "support/ResidentGrowth.h"
#include "support/VirtualClock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPaintEvent>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>

using namespace kit::ui;

namespace {

// A two-colour animated GIF: one frame per colour index, each `delayCs` hundredths of a second.
QByteArray makeGif(int size, const std::vector<int>& frames, int delayCs) {
    QByteArray g("GIF89a");
    auto u16 = [&](int v) { g.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    u16(size);
    u16(size);
    g.append(char(0xF0)).append('\0').append('\0');
    g.append("\xff\x00\x00\x00\x00\xff", 6); // red, blue
    g.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int index : frames) {
        g.append("\x21\xf9\x04\x00", 4);
        u16(delayCs);
        g.append("\x00\x00", 2);
        g.append(char(0x2C));
        u16(0);
        u16(0);
        u16(size);
        u16(size);
        g.append('\0');
        g.append(testsupport::gifTwoColourPixels(qint64(size) * size,
                                                 [index](qint64) { return index; }));
    }
    g.append(char(0x3B));
    return g;
}

QByteArray png(QColor color, int size = 8) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return out;
}

// A GIF whose header announces a `canvas`-sized screen and holds `frames` frames of one pixel
// each: a few bytes per frame, a full canvas each once decoded.
QByteArray tinyFramesOnHugeCanvas(int canvas, int frames) {
    QByteArray g("GIF89a");
    auto u16 = [&](int v) { g.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    u16(canvas);
    u16(canvas);
    g.append(char(0xF0)).append('\0').append('\0');
    g.append("\xff\x00\x00\x00\x00\xff", 6);
    g.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int i = 0; i < frames; ++i) {
        g.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);
        g.append(char(0x2C));
        u16(i % canvas);
        u16(0);
        u16(1);
        u16(1);
        g.append('\0');
        // Minimum code size 2: clear (4), index 1, end (5) in 3-bit codes.
        g.append("\x02\x02\x4c\x01\x00", 5);
    }
    g.append(char(0x3B));
    return g;
}

using testsupport::ResidentGrowth;

// A hostile peer on 127.0.0.1, on a thread of its own: it answers every request with 200, a PNG
// type and a PNG header, then either bytes without end or one byte every 20 ms, until the client
// goes away.
class HostilePeer {
public:
    enum class Shape { Endless, Trickle };
    explicit HostilePeer(Shape shape) : m_shape(shape) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_fd, 8) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "hostile peer cannot listen";
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~HostilePeer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }
    qint64 sent() const { return m_sent; }

private:
    void run() {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            // A blocked send gives up now and then, so that stopping never waits on the client.
            timeval t{0, 100'000};
            ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
            serve(c);
            ::close(c);
        }
    }
    void serve(int c) {
        std::string request;
        char buf[4096];
        while (!m_stop && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return;
            if (n > 0)
                request.append(buf, std::size_t(n));
        }
        // The PNG signature and the start of an IHDR chunk, then no end.
        using namespace std::string_literals;
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                                 "Connection: close\r\n\r\n"
                                 "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s;
        if (!sendAll(c, head.data(), head.size()))
            return;
        const std::string chunk(m_shape == Shape::Endless ? 64 * 1024 : 1, 'x');
        while (!m_stop && sendAll(c, chunk.data(), chunk.size()))
            if (m_shape == Shape::Trickle) // the peer's own pace; the tests wait on what arrives
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool sendAll(int c, const char* data, std::size_t size) {
        while (size > 0 && !m_stop) {
            const ssize_t n = ::send(c, data, size, MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return false;
            m_sent += n;
            data += n;
            size -= std::size_t(n);
        }
        return size == 0;
    }

    Shape m_shape;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

// Runs the event loop until `done`, `seconds` pass (network I/O, not timed behaviour) or
// resident memory has grown by `memoryGuard` bytes: a fault that eats memory fails the test
// instead of the machine.
bool waitWithinMemory(const std::function<bool()>& done, const ResidentGrowth& growth,
                      qint64 memoryGuard, int seconds = 20) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < seconds * 1000 && growth.now() < memoryGuard)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

constexpr qint64 kMiB = 1024 * 1024;

// The most a loopback connection holds in the kernel between a sender and a reader that has
// stopped reading: the largest send buffer and the largest receive buffer it may grow to.
qint64 socketBuffersMost() {
    const auto most = [](const char* path) {
        std::ifstream in(path);
        qint64 least = 0, usual = 0, largest = 0;
        in >> least >> usual >> largest;
        return in ? largest : 32 * kMiB;
    };
    return most("/proc/sys/net/ipv4/tcp_wmem") + most("/proc/sys/net/ipv4/tcp_rmem");
}

// Serves fixed bodies by path; every other path is a 404.
class TinyServer {
public:
    std::map<QString, QByteArray> bodies;
    int requests = 0;
    TinyServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray req = s->readAll();
                    if (!req.contains("\r\n\r\n"))
                        return;
                    ++requests;
                    const QString path = QString::fromLatin1(req.split(' ').value(1));
                    auto it = bodies.find(path);
                    const QByteArray body = it == bodies.end() ? QByteArray("missing") : it->second;
                    s->write((it == bodies.end() ? "HTTP/1.1 404 Not Found\r\n"
                                                 : "HTTP/1.1 200 OK\r\n") +
                             QByteArray("Content-Length: ") + QByteArray::number(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path));
    }

private:
    QTcpServer server;
};

// Runs the event loop until `done` or twenty seconds (network I/O, not timed behaviour; the
// ceiling is for a machine with every CPU busy, a quiet one takes milliseconds).
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

struct CacheFixture : ::testing::Test {
    QTemporaryDir dir;
    TinyServer server;
    std::unique_ptr<ImageCache> cache = std::make_unique<ImageCache>(dir.path() + "/images");
    CacheFixture() {
        server.bodies["/red.png"] = png(Qt::red);
        server.bodies["/blue.png"] = png(Qt::blue);
        server.bodies["/anim.gif"] = makeGif(4, {0, 1, 0}, 10);
        server.bodies["/junk.png"] = "not an image at all";
    }
    // A view of `root` at `frame` showing the picture at `path`, once it has it.
    std::shared_ptr<ImageView> show(View& root, const QString& path, QRectF frame,
                                    ContentMode mode = ContentMode::Center) {
        auto view = std::make_shared<ImageView>(frame);
        view->setContentMode(mode);
        view->setImageCache(cache.get());
        root.addSubview(view);
        bool done = false;
        view->setImageWithURL(server.url(path), QImage(), [&](bool ok) { done = ok; });
        EXPECT_TRUE(waitFor([&] { return done; })) << path.toStdString();
        return view;
    }
};

// Decoded bytes the views show, each picture once.
qint64 heldByViews(const std::vector<std::shared_ptr<ImageView>>& views) {
    std::set<qint64> seen;
    qint64 bytes = 0;
    for (const auto& v : views)
        if (!v->animatedImage().isNull() &&
            seen.insert(v->animatedImage().first().cacheKey()).second)
            bytes += v->animatedImage().byteCost();
    return bytes;
}

} // namespace

TEST_F(CacheFixture, DownloadsThenHitsMemoryThenDisk) {
    AnimatedImage got;
    bool called = false;
    cache->load(server.url("/red.png"), [&](const AnimatedImage& img, const QString& error) {
        got = img;
        called = true;
        EXPECT_TRUE(error.isEmpty());
    });
    EXPECT_FALSE(called);
    ASSERT_TRUE(waitFor([&] { return called; }));
    EXPECT_EQ(got.first().pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(server.requests, 1);

    bool memoryHit = false;
    cache->load(server.url("/red.png"),
                [&](const AnimatedImage&, const QString&) { memoryHit = true; });
    EXPECT_TRUE(memoryHit); // at once, inside load()

    // A new cache on the same folder reads the disk, not the network.
    cache = std::make_unique<ImageCache>(dir.path() + "/images");
    bool diskHit = false;
    cache->load(server.url("/red.png"),
                [&](const AnimatedImage& img, const QString&) { diskHit = !img.isNull(); });
    ASSERT_TRUE(waitFor([&] { return diskHit; }));
    EXPECT_EQ(server.requests, 1);
    EXPECT_EQ(cache->downloadsStarted(), 0);
}

TEST_F(CacheFixture, SharesOneDownloadAndSkipsCancelledRequests) {
    int first = 0, second = 0;
    auto a = cache->load(server.url("/blue.png"),
                         [&](const AnimatedImage&, const QString&) { ++first; });
    auto b = cache->load(server.url("/blue.png"),
                         [&](const AnimatedImage&, const QString&) { ++second; });
    a->cancel();
    ASSERT_TRUE(waitFor([&] { return second == 1; }));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(cache->downloadsStarted(), 1);
}

TEST_F(CacheFixture, ErrorsReachTheCompletion) {
    for (const char* path : {"/nothing-here.png", "/junk.png"}) {
        QString error;
        bool called = false;
        cache->load(server.url(path), [&](const AnimatedImage& img, const QString& e) {
            called = true;
            error = e;
            EXPECT_TRUE(img.isNull());
        });
        ASSERT_TRUE(waitFor([&] { return called; })) << path;
        EXPECT_FALSE(error.isEmpty()) << path;
    }
}

TEST_F(CacheFixture, OnlyWebAddressesAreFetched) {
    // An image that exists on disk: a file address must still not be read.
    const QString local = dir.path() + "/local.png";
    QImage(4, 4, QImage::Format_ARGB32).save(local);
    for (const QUrl& url :
         {QUrl::fromLocalFile(local), QUrl("qrc:/images/x.png"), QUrl("data:image/png;base64,AAAA"),
          QUrl("ftp://127.0.0.1/x.png"), QUrl("http:///x.png")}) {
        bool failed = false;
        cache->load(url, [&](const AnimatedImage& img, const QString& e) {
            failed = img.isNull() && !e.isEmpty();
        });
        ASSERT_TRUE(waitFor([&] { return failed; })) << url.toString().toStdString();
    }
    EXPECT_EQ(cache->downloadsStarted(), 0);
}

TEST_F(CacheFixture, ImageViewShowsPlaceholderThenTheLatestURLOnly) {
    auto view = std::make_shared<ImageView>(QRectF(0, 0, 8, 8));
    view->setImageCache(cache.get());
    QImage placeholder(8, 8, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::green);
    view->setImageWithURL(server.url("/red.png"), placeholder);
    EXPECT_EQ(view->image().pixelColor(1, 1), QColor(Qt::green));
    // The cell is reused before the first image arrives.
    bool done = false;
    view->setImageWithURL(server.url("/blue.png"), placeholder, [&](bool ok) { done = ok; });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_EQ(view->image().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(server.requests, 1); // the abandoned image was never fetched
}

TEST_F(CacheFixture, AnimatedGifPlaysOnTheClock) {
    bool loaded = false;
    AnimatedImage gif;
    cache->load(server.url("/anim.gif"), [&](const AnimatedImage& img, const QString&) {
        gif = img;
        loaded = true;
    });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.delaysMs, (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(gif.frames[1].pixelColor(0, 0), QColor(Qt::blue));

    testsupport::ScopedVirtualClock clock;
    auto view = std::make_shared<ImageView>(QRectF(0, 0, 4, 4));
    view->setAnimatedImage(gif);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_EQ(view->currentFrame(), 0);
    clock.clock.advance(100);
    EXPECT_EQ(view->currentFrame(), 1);
    EXPECT_EQ(uitest::pixel(ViewRenderer::render(*view), 1, 1), QColor(Qt::blue));
    clock.clock.advance(200);
    EXPECT_EQ(view->currentFrame(), 0); // loops forever
    view->stopAnimating();
    clock.clock.advance(500);
    EXPECT_EQ(view->currentFrame(), 0);
}

namespace {
// The regions the window is asked to paint.
struct PaintLog : QObject {
    QRegion painted;
    int paints = 0;
    void clear() {
        painted = QRegion();
        paints = 0;
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        return false;
    }
};
} // namespace

// A poster's new frame repaints the poster's rect alone, with what is drawn above it there (a
// dimming backdrop, a translucent card over part of it), and the screen then shows what drawing
// the whole window shows (the rect painted in bands). Posters that started apart change frames
// together, in one paint; a poster scrolled out of view repaints nothing.
TEST_F(CacheFixture, AFrameRepaintsOnlyThePicturesOnScreenTogether) {
    testsupport::ScopedVirtualClock clock;
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
    root->setBackgroundColor(Qt::white);
    window.setRootView(root);
    auto list = std::make_shared<View>(QRectF(0, 0, 375, 600));
    list->setClipsToBounds(true);
    root->addSubview(list);
    const QRectF first(20, 100, 120, 160), second(200, 100, 120, 160);
    auto poster = show(*list, "/anim.gif", first, ContentMode::ScaleAspectFill);
    poster->setClipsToBounds(true);
    poster->setCornerRadius(6);
    clock.clock.advance(30);
    auto later = show(*list, "/anim.gif", second, ContentMode::ScaleAspectFill);
    auto below = show(*list, "/anim.gif", {20, 700, 120, 160}, ContentMode::ScaleAspectFill);
    auto dim = View::make(QRectF(0, 0, 375, 667));
    dim->setBackgroundColor(QColor(0, 0, 0, 100));
    window.addOverlay(dim);
    auto card = View::make(QRectF(60, 200, 200, 200));
    card->setBackgroundColor(Qt::green);
    card->setAlpha(0.8);
    card->addSubview(View::make(QRectF(10, 10, 20, 20)));
    window.addOverlay(card);
    ASSERT_TRUE(poster->isAnimating() && later->isAnimating() && below->isAnimating());

    PaintLog log;
    window.installEventFilter(&log);
    window.show();
    ASSERT_TRUE(waitFor([&] { return log.paints > 0; }));
    for (int seen = -1; seen != log.paints;) { // until showing it paints no more
        seen = log.paints;
        QCoreApplication::processEvents();
    }
    log.clear();
    // A tenth of a second in steps of a hundredth, each drawn as it comes.
    for (int step = 0; step < 10; ++step) {
        clock.clock.advance(10);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return log.paints > 0; }));
    EXPECT_EQ(poster->currentFrame(), 1);
    EXPECT_EQ(later->currentFrame(), 1);
    EXPECT_EQ(log.paints, 1);
    // The rect around the two posters (the gap between them included), nothing else.
    const QRegion posters = (first | second).toAlignedRect().adjusted(-2, -2, 2, 2);
    const QRect outside = (log.painted - posters).boundingRect();
    EXPECT_TRUE(outside.isEmpty())
        << "painted beyond the posters: " << outside.x() << "," << outside.y() << " "
        << outside.width() << "x" << outside.height();
    const QImage screen = window.screen()->grabWindow(window.winId()).toImage();
    const QImage whole = window.renderImage(1);
    ASSERT_EQ(screen.size(), whole.size());
    int differ = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            differ += screen.pixel(x, y) != whole.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0);
    // The blue frame under the backdrop.
    EXPECT_NEAR(uitest::pixel(screen, 40, 120).blue(), 155, 2);
    EXPECT_EQ(uitest::pixel(screen, 40, 120).red(), 0);

    // Only the poster out of view plays on.
    poster->stopAnimating();
    later->stopAnimating();
    log.clear();
    clock.clock.advance(100);
    EXPECT_EQ(below->currentFrame(), 2);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(log.paints, 0);
}

// Views and the cache share one budget for decoded frames: a view off screen lets its picture go
// when another needs room and takes it again once shown; an animated picture past what is left
// plays the frames that fit, its first one at least.
TEST_F(CacheFixture, ViewsAndTheCacheShareOneBudgetForDecodedFrames) {
    constexpr qint64 kPicture = 64 * 64 * 4 * 10; // ten frames of 64 x 64
    for (int i = 0; i < 4; ++i)
        server.bodies[QStringLiteral("/a%1.gif").arg(i)] = testsupport::animatedGif(
            QSize(64, 64), 10, Qt::white, Qt::black, [](int) { return QRect(0, 0, 64, 64); },
            [i](int frame, int x, int) { return (x + frame + i) % 2 == 1; });
    cache->setDecodedBudget(kPicture * 5 / 2);
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
    window.setRootView(root);
    std::vector<std::shared_ptr<ImageView>> views;
    const auto show = [&](int i, QPointF at) {
        auto view = std::make_shared<ImageView>(QRectF(at, QSizeF(64, 64)));
        view->setContentMode(ContentMode::Center); // the whole picture
        view->setImageCache(cache.get());
        root->addSubview(view);
        bool done = false;
        view->setImageWithURL(server.url(QStringLiteral("/a%1.gif").arg(i)), QImage(),
                              [&](bool ok) { done = ok; });
        EXPECT_TRUE(waitFor([&] { return done; })) << "picture " << i;
        views.push_back(view);
    };
    show(0, {0, 0});
    show(1, {-200, 0}); // off screen
    EXPECT_EQ(cache->decodedBytes(), 2 * kPicture);
    // The third needs room: the view off screen lets its picture go.
    show(2, {100, 0});
    EXPECT_TRUE(views[1]->releasedPicture());
    EXPECT_TRUE(views[1]->image().isNull());
    EXPECT_EQ(views[2]->animatedImage().frames.size(), 10u);
    // The fourth gets what is left: half its frames, and it still plays.
    show(3, {200, 0});
    EXPECT_EQ(views[3]->animatedImage().frames.size(), 5u);
    EXPECT_TRUE(views[3]->isAnimating());
    EXPECT_LE(cache->decodedBytes(), kPicture * 5 / 2);

    // Shown again, the second view asks for its picture once drawn; nothing is left, so it
    // shows its first frame.
    views[1]->setFrame(QRectF(0, 100, 64, 64));
    ViewRenderer::render(*root);
    ASSERT_TRUE(waitFor([&] { return !views[1]->image().isNull(); }));
    EXPECT_FALSE(views[1]->releasedPicture());
    EXPECT_EQ(views[1]->animatedImage().frames.size(), 1u);
    EXPECT_LE(cache->decodedBytes(), kPicture * 5 / 2 + 64 * 64 * 4);
    // A reused view lets its picture go at once: only the cache keeps it then, within its limit.
    const qint64 before = cache->decodedBytes();
    views[2]->setImage(QImage());
    cache->setMemoryLimit(0);
    EXPECT_EQ(cache->decodedBytes(), before - kPicture);
}

// A decode makes room for what it is judged to hold, not for a picture's whole bound: with room
// for every picture, a view off screen keeps its picture and the cache keeps what no view holds,
// however many decodes run (scrolling back shows them at once, with no decode again).
TEST_F(CacheFixture, DecodesWithRoomLeaveOtherPicturesWhereTheyAre) {
    constexpr qint64 kPicture = 64 * 64 * 4 * 10; // ten frames of 64 x 64
    constexpr int kPictures = 8;
    for (int i = 0; i < kPictures; ++i)
        server.bodies[QStringLiteral("/b%1.gif").arg(i)] = testsupport::animatedGif(
            QSize(64, 64), 10, Qt::white, Qt::black, [](int) { return QRect(0, 0, 64, 64); },
            [i](int frame, int x, int) { return (x + frame + i) % 2 == 1; });
    // Room for every picture several times over, though less than one picture's decoded bound.
    cache->setDecodedBudget(kPicture * kPictures * 4);
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
    window.setRootView(root);
    std::vector<std::shared_ptr<ImageView>> views;
    int done = 0;
    const auto show = [&](int i, QPointF at) {
        auto view = std::make_shared<ImageView>(QRectF(at, QSizeF(64, 64)));
        view->setContentMode(ContentMode::Center);
        view->setImageCache(cache.get());
        root->addSubview(view);
        view->setImageWithURL(server.url(QStringLiteral("/b%1.gif").arg(i)), QImage(),
                              [&](bool ok) { done += ok ? 1 : 0; });
        views.push_back(view);
    };
    show(0, {-200, 0}); // off screen
    show(1, {0, 0});
    ASSERT_TRUE(waitFor([&] { return done == 2; }));
    // Reused: only the cache keeps this one now.
    views[1]->setImage(QImage());
    // The rest at once, several decoding together.
    for (int i = 2; i < kPictures; ++i)
        show(i, {double(64 * (i - 2)), 100});
    ASSERT_TRUE(waitFor([&] { return done == kPictures; }));
    EXPECT_FALSE(views[0]->releasedPicture());
    EXPECT_EQ(views[0]->animatedImage().frames.size(), 10u);
    EXPECT_FALSE(cache->cachedImage(server.url("/b1.gif")).isNull());
    EXPECT_EQ(cache->decodedBytes(), kPicture * kPictures);
}

// At the program's limits, a view grows onto a picture the cache keeps for no view: the cache
// hands the picture to the view while the view's old picture, let go, makes the cache trim what
// it keeps. The view shows the whole picture, and the budget counts what is held and kept.
TEST_F(CacheFixture, AViewThatGrowsOntoAKeptPictureShowsItWhole) {
    constexpr qint64 kWhole = 4000LL * 4000 * 4;   // 61 MiB
    constexpr qint64 kSmaller = 2048LL * 2048 * 4; // 16 MiB
    server.bodies["/big.png"] = png(Qt::red, 4000);
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
    window.setRootView(root);
    auto large = show(*root, "/big.png", {0, 0, 1600, 1600}, ContentMode::ScaleAspectFit);
    auto small = show(*root, "/big.png", {0, 0, 1000, 1000}, ContentMode::ScaleAspectFit);
    ASSERT_EQ(large->image().size(), QSize(4000, 4000));
    ASSERT_EQ(small->image().size(), QSize(2048, 2048));
    // Reused: only the cache keeps the whole picture now, within its 64 MiB.
    large->setImage(QImage());
    EXPECT_EQ(cache->decodedBytes(), kWhole + kSmaller);
    small->setFrame(QRectF(0, 0, 1600, 1600));
    small->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return small->image().width() > 2048; }));
    EXPECT_EQ(small->image().size(), QSize(4000, 4000));
    EXPECT_EQ(small->image().pixelColor(3999, 3999), QColor(Qt::red));
    // The view holds the whole one; its old picture is kept for no view (both within the limit).
    EXPECT_EQ(cache->decodedBytes(), kWhole + kSmaller);
    small->setImage(QImage());
    cache->setMemoryLimit(0);
    EXPECT_EQ(cache->decodedBytes(), 0);
}

// Clearing the cache's memory (as the settings' clear does) drops what no view holds; pictures
// views hold stay in the budget, so views off screen still let go when more pictures need room.
TEST_F(CacheFixture, ClearingMemoryKeepsCountingWhatViewsHold) {
    constexpr qint64 kPicture = 1024 * 1024 * 4;
    cache->setDecodedBudget(16 * kPicture);
    for (int i = 0; i < 20; ++i)
        server.bodies[QStringLiteral("/c%1.png").arg(i)] = png(QColor(i * 10, 0, 0), 1024);
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
    window.setRootView(root);
    std::vector<std::shared_ptr<ImageView>> offScreen, shown;
    for (int i = 0; i < 4; ++i)
        offScreen.push_back(show(*root, QStringLiteral("/c%1.png").arg(i), {-200, 0, 64, 64}));
    // A picture no view holds, which the clear drops.
    auto reused = show(*root, "/c19.png", {0, 0, 64, 64});
    reused->setImage(QImage());
    EXPECT_EQ(cache->decodedBytes(), 5 * kPicture);
    cache->clearMemory();
    EXPECT_EQ(cache->decodedBytes(), 4 * kPicture);
    for (int i = 4; i < 20; ++i)
        shown.push_back(
            show(*root, QStringLiteral("/c%1.png").arg(i), {double(i * 10), 0, 64, 64}));
    int released = 0;
    for (const auto& v : offScreen)
        released += v->releasedPicture() ? 1 : 0;
    EXPECT_EQ(released, 4);
    std::vector<std::shared_ptr<ImageView>> all = offScreen;
    all.insert(all.end(), shown.begin(), shown.end());
    EXPECT_EQ(heldByViews(all), 16 * kPicture);
    EXPECT_EQ(cache->decodedBytes(), 16 * kPicture);
}

// An animated picture on a large canvas, drawn small, reserves what it keeps (its frames at the
// size held), not its canvas times its frames: beside views off screen, with room for what it
// keeps, none of them lets go and it plays every frame.
TEST_F(CacheFixture, AnAnimatedPictureKeptSmallReservesWhatItKeeps) {
    constexpr qint64 kPicture = 1024 * 1024 * 4;
    cache->setDecodedBudget(16 * kPicture);
    for (int i = 0; i < 12; ++i)
        server.bodies[QStringLiteral("/d%1.png").arg(i)] = png(QColor(0, i * 10, 0), 1024);
    server.bodies["/canvas.gif"] = testsupport::animatedGif(
        QSize(1000, 1000), 16, Qt::white, Qt::black, [](int) { return QRect(0, 0, 1000, 1000); },
        [](int frame, int x, int) { return (x / 50 + frame) % 2 == 1; });
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
    window.setRootView(root);
    std::vector<std::shared_ptr<ImageView>> offScreen;
    for (int i = 0; i < 12; ++i)
        offScreen.push_back(show(*root, QStringLiteral("/d%1.png").arg(i), {-200, 0, 64, 64}));
    auto poster = show(*root, "/canvas.gif", {0, 0, 48, 48}, ContentMode::ScaleAspectFill);
    const QSize box = ImageCache::screenFillBox({48, 48});
    EXPECT_EQ(poster->animatedImage().frames.size(), 16u);
    EXPECT_EQ(poster->image().size(), box);
    int released = 0;
    for (const auto& v : offScreen)
        released += v->releasedPicture() ? 1 : 0;
    EXPECT_EQ(released, 0);
    const qint64 kept = qint64(box.width()) * box.height() * 4 * 16;
    EXPECT_EQ(cache->decodedBytes(), 12 * kPicture + kept);

    // Room really short: a picture past what is left has the views off screen let go.
    server.bodies["/e.png"] = png(Qt::blue, 2048);
    auto large = show(*root, "/e.png", {0, 100, 64, 64});
    released = 0;
    for (const auto& v : offScreen)
        released += v->releasedPicture() ? 1 : 0;
    EXPECT_EQ(released, 12);
    EXPECT_EQ(large->image().size(), QSize(2048, 2048));
    // What they let go is kept for no view, less what the new picture needed.
    EXPECT_LE(cache->decodedBytes(), 16 * kPicture);
}

TEST(ImageView, ContentModesPlaceTheImage) {
    ImageView v(QRectF(0, 0, 100, 50));
    QImage img(20, 10, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::red);
    v.setImage(img);
    struct Case {
        ContentMode mode;
        QRectF expect;
    };
    for (const Case& c :
         {Case{ContentMode::ScaleToFill, {0, 0, 100, 50}},
          Case{ContentMode::ScaleAspectFit, {0, 0, 100, 50}},
          Case{ContentMode::Center, {40, 20, 20, 10}}, Case{ContentMode::TopLeft, {0, 0, 20, 10}},
          Case{ContentMode::BottomRight, {80, 40, 20, 10}}}) {
        v.setContentMode(c.mode);
        EXPECT_EQ(v.imageRectForBounds(v.bounds()), c.expect) << int(c.mode);
    }
    v.setFrame(QRectF(0, 0, 100, 100));
    v.setContentMode(ContentMode::ScaleAspectFill);
    EXPECT_EQ(v.imageRectForBounds(v.bounds()), QRectF(-50, 0, 200, 100));
    v.setContentMode(ContentMode::ScaleAspectFit);
    EXPECT_EQ(v.imageRectForBounds(v.bounds()), QRectF(0, 25, 100, 50));
}

TEST_F(CacheFixture, ButtonLoadsItsStateImageFromAURL) {
    auto button = std::make_shared<Button>(QRectF(0, 0, 44, 44));
    button->setImageCache(cache.get());
    QImage placeholder(8, 8, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::green);
    button->setImageWithURL(server.url("/red.png"), Selected, placeholder);
    EXPECT_EQ(button->image(Selected).pixelColor(1, 1), QColor(Qt::green));
    ASSERT_TRUE(
        waitFor([&] { return button->image(Selected).pixelColor(1, 1) == QColor(Qt::red); }));
    EXPECT_TRUE(button->image(Normal).isNull());
    // Counted in the budget while the button shows it, kept or not.
    cache->setMemoryLimit(0);
    EXPECT_EQ(cache->decodedBytes(), 8 * 8 * 4);
    button.reset();
    EXPECT_EQ(cache->decodedBytes(), 0);
}

// The view shows the placeholder when a picture failed: it is drawn as it stands.
void expectPlaceholderShown(const std::shared_ptr<ImageView>& view) {
    EXPECT_EQ(uitest::pixel(ViewRenderer::render(*view), 4, 4), QColor(Qt::green));
}

std::shared_ptr<ImageView> viewWithPlaceholder(ImageCache& cache) {
    auto view = std::make_shared<ImageView>(QRectF(0, 0, 8, 8));
    view->setImageCache(&cache);
    return view;
}

QImage greenPlaceholder() {
    QImage placeholder(8, 8, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::green);
    return placeholder;
}

TEST_F(CacheFixture, ABodyWithoutEndIsCutOffAndShownBroken) {
    HostilePeer peer(HostilePeer::Shape::Endless);
    const QUrl url = peer.url("/poster.png");
    auto view = viewWithPlaceholder(*cache);
    ResidentGrowth growth;
    std::optional<bool> loaded;
    view->setImageWithURL(url, greenPlaceholder(), [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitWithinMemory([&] { return loaded.has_value(); }, growth, 1024 * kMiB))
        << "still loading after " << peer.sent() / kMiB << " MiB, resident memory up "
        << growth.now() / kMiB << " MiB";
    EXPECT_FALSE(*loaded);
    // The bound is 16 MiB of body; Qt's buffers and one copy of it come on top.
    EXPECT_LT(growth.peak(), 200 * kMiB);
    // What the peer pushed is the bound, the client's read past it (a mebibyte) and what the
    // kernel's socket buffers hold, which the machine's settings size: 20 to 26 MiB measured,
    // quiet and with every CPU busy. 8 MiB on top for the pieces in flight. A body that were not
    // cut off would run on to the memory guard.
    EXPECT_LT(peer.sent(), AnimatedImage::kMaxEncodedBytes + socketBuffersMost() + 8 * kMiB)
        << "socket buffers " << socketBuffersMost() / kMiB << " MiB";
    expectPlaceholderShown(view);
    EXPECT_FALSE(QFile::exists(cache->diskPath(url)));
}

TEST_F(CacheFixture, ATrickleEndsAtTheWholeFetchDeadline) {
    testsupport::ScopedVirtualClock clock;
    HostilePeer peer(HostilePeer::Shape::Trickle);
    cache->setTimeoutMs(10'000);
    std::optional<QString> error;
    cache->load(peer.url("/poster.png"), [&](const AnimatedImage& img, const QString& e) {
        EXPECT_TRUE(img.isNull());
        error = e;
    });
    // Bytes keep coming, each read well within any per-read time-out...
    ASSERT_TRUE(waitFor([&] { return peer.sent() > 120; }));
    clock.clock.advance(9'000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(error.has_value());
    // ...yet the fetch as a whole has its deadline.
    clock.clock.advance(1'000);
    ASSERT_TRUE(waitFor([&] { return error.has_value(); }));
    EXPECT_FALSE(error->isEmpty());
}

TEST_F(CacheFixture, ATinyGifOnAHugeCanvasIsRefusedFromTheNetworkAndTheDisk) {
    // 40 frames of one pixel on a 4000 x 4000 canvas: about a kilobyte, 2.5 GB once decoded.
    const QByteArray gif = tinyFramesOnHugeCanvas(4000, 40);
    ASSERT_LT(gif.size(), 10 * 1024);
    server.bodies["/huge.gif"] = gif;
    const QUrl url = server.url("/huge.gif");
    ResidentGrowth growth;
    {
        auto view = viewWithPlaceholder(*cache);
        std::optional<bool> loaded;
        view->setImageWithURL(url, greenPlaceholder(), [&](bool ok) { loaded = ok; });
        ASSERT_TRUE(waitWithinMemory([&] { return loaded.has_value(); }, growth, 1024 * kMiB));
        EXPECT_FALSE(*loaded);
        expectPlaceholderShown(view);
        EXPECT_FALSE(QFile::exists(cache->diskPath(url)));
    }
    // The same picture already in the disk cache (left by an older version, or copied there) is
    // judged the same way when read back; the cache then asks the network again.
    server.bodies.erase("/huge.gif");
    QDir().mkpath(QFileInfo(cache->diskPath(url)).path());
    {
        QFile stored(cache->diskPath(url));
        ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
        stored.write(gif);
    }
    cache = std::make_unique<ImageCache>(dir.path() + "/images");
    auto view = viewWithPlaceholder(*cache);
    std::optional<bool> loaded;
    view->setImageWithURL(url, greenPlaceholder(), [&](bool ok) { loaded = ok; });
    ASSERT_TRUE(waitWithinMemory([&] { return loaded.has_value(); }, growth, 1024 * kMiB));
    EXPECT_FALSE(*loaded);
    EXPECT_EQ(cache->downloadsStarted(), 1);
    expectPlaceholderShown(view);
    // Judged from its header: not even one canvas is decoded.
    EXPECT_LT(growth.peak(), 100 * kMiB);
}

TEST_F(CacheFixture, APictureLargerThanTheMemoryLimitIsShownButNotKept) {
    cache->setMemoryLimit(100); // an 8 x 8 picture takes 256 bytes
    bool shown = false;
    cache->load(server.url("/red.png"),
                [&](const AnimatedImage& img, const QString&) { shown = !img.isNull(); });
    ASSERT_TRUE(waitFor([&] { return shown; }));
    EXPECT_TRUE(cache->cachedImage(server.url("/red.png")).isNull());
    EXPECT_EQ(cache->totalBytes(), QFileInfo(cache->diskPath(server.url("/red.png"))).size());
}

namespace {

// Threads of this process now.
int threadCount() {
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

// A 24-point avatar button, a button's own picture and an image view that has no size yet, each
// given a 4000 x 3999 picture (a camera photo): each holds it at the size it is drawn (the view
// at a small box until it is sized, then at its size), and the avatar is as sharp as a small
// picture of the same stripes drawn by the same button.
TEST_F(CacheFixture, ButtonsAndUnsizedViewsHoldPicturesAtTheirDrawnSize) {
    // Stripes about ten pixels wide where the avatar is drawn (48 pixels).
    const QImage small = testsupport::stripes({400, 400}, 80);
    server.bodies["/photo.png"] = testsupport::encodedAs(
        small.scaled(4000, 3999, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        testsupport::PictureKind::TruecolourPng);
    const QUrl url = server.url("/photo.png");
    const QImage placeholder = greenPlaceholder();
    ResidentGrowth growth;

    auto avatar = std::make_shared<Button>(QRectF(0, 0, 24, 24));
    avatar->setImageCache(cache.get());
    avatar->setBackgroundImageWithURL(url, Normal, placeholder);
    ASSERT_TRUE(waitFor([&] { return avatar->backgroundImage().width() > 8; }));
    EXPECT_LE(avatar->backgroundImage().width(), 96)
        << "held at " << avatar->backgroundImage().width();

    // Its own picture, sized before it has a frame: the content box once it has one.
    auto close = std::make_shared<Button>();
    close->setImageCache(cache.get());
    close->setImageWithURL(url, Normal, placeholder);
    close->setFrame(QRectF(0, 0, 30, 30));
    ASSERT_TRUE(waitFor([&] { return close->image().width() > 8; }));
    EXPECT_LE(close->image().width(), 96);

    auto view = std::make_shared<ImageView>();
    view->setImageCache(cache.get());
    view->setImageWithURL(url, placeholder);
    ASSERT_TRUE(waitFor([&] { return view->image().width() > 8; }));
    EXPECT_LE(view->image().width(), ImageCache::unsizedBox().width() + 1);
    EXPECT_LT(growth.peak(), 16 * kMiB) << "up " << growth.peak() / kMiB << " MiB";
    // Sized later: asks again at its size.
    view->setFrame(QRectF(0, 0, 300, 300));
    view->layoutIfNeeded();
    ASSERT_TRUE(waitFor([&] { return view->image().width() >= 600; }));
    EXPECT_LE(view->image().width(), 800);

    const QImage drawn = ViewRenderer::render(*avatar, 2);
    avatar->setBackgroundImage(small);
    const QImage reference = ViewRenderer::render(*avatar, 2);
    EXPECT_LT(testsupport::meanDifference(drawn, reference), 8.0);
}

// A vector picture from an address is refused before anything of it is read, however its bytes
// begin and whatever its address says: the kind is the one Qt's reader picks from the bytes. Each
// document names a reference it never defines, which QtSvg reports as soon as it parses it: no
// such report means nothing parsed it. The request fails, its view keeps the placeholder, one line
// names the picture (however often it is asked for), and nothing is decoded, kept or stored. A
// picture whose address says SVG is drawn by what its bytes are.
TEST_F(CacheFixture, VectorPicturesAreRefusedUnreadWhateverTheyAreCalled) {
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"24\" "
                           "height=\"24\"><rect width=\"12\" height=\"24\"/>"
                           "<use xlink:href=\"#never-parsed\"/></svg>";
    struct Case {
        const char* name;
        const char* path;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"plain, at an .svg address", "/icon.svg", svg},
        {"plain, at a .png address", "/poster.png", svg},
        {"a byte-order mark and an XML declaration first", "/bom.jpg",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + svg},
        {"a comment first", "/comment.webp", "<!-- drawn by hand -->" + svg},
        {"a document type first", "/doctype.gif",
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">" +
             svg},
        {"blank lines first", "/blank.png", "\n\n   \t" + svg},
        {"compressed (SVGZ), at a .jpg address", "/banner.jpg", testsupport::gzipped(svg)},
    };
    testsupport::LogLines log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.bodies[c.path] = c.bytes;
        const QUrl url = server.url(c.path);
        for (int ask = 0; ask < 2; ++ask) {
            auto view = viewWithPlaceholder(*cache);
            std::optional<bool> loaded;
            view->setImageWithURL(url, greenPlaceholder(), [&](bool ok) { loaded = ok; });
            ASSERT_TRUE(waitFor([&] { return loaded.has_value(); }));
            EXPECT_FALSE(*loaded);
            expectPlaceholderShown(view);
        }
        EXPECT_EQ(log.lines().filter(url.toString()).size(), 1) << log.joined();
        EXPECT_TRUE(cache->cachedImage(url).isNull());
        EXPECT_FALSE(QFile::exists(cache->diskPath(url)));
    }
    EXPECT_FALSE(log.has("never-parsed")) << log.joined();
    EXPECT_EQ(cache->decodedBytes(), 0);

    server.bodies["/drawn.svg"] = png(Qt::blue);
    Window window{QSize(375, 667)};
    auto root = std::make_shared<View>(QRectF(0, 0, 375, 667));
    window.setRootView(root);
    const auto drawn = show(*root, "/drawn.svg", {0, 0, 64, 64});
    EXPECT_EQ(drawn->animatedImage().first().pixelColor(2, 2), QColor(Qt::blue));
}

// Twenty pictures arriving together are read from the disk cache and decoded two at a time, not
// on a thread each.
TEST_F(CacheFixture, DecodesRunOnASmallPoolWhateverTheNumberWaiting) {
    const QImage picture = testsupport::stripes({1500, 1500}, 4);
    const QByteArray palette =
        testsupport::encodedAs(picture, testsupport::PictureKind::PalettePng);
    std::vector<std::shared_ptr<ImageView>> views;
    const int before = threadCount();
    int most = before;
    for (int i = 0; i < 20; ++i) {
        const QString path = QStringLiteral("/p%1.png").arg(i);
        server.bodies[path] = palette;
        auto view = std::make_shared<ImageView>(QRectF(0, 0, 100, 100));
        view->setImageCache(cache.get());
        view->setImageWithURL(server.url(path), greenPlaceholder());
        views.push_back(view);
    }
    ASSERT_TRUE(waitFor([&] {
        most = std::max(most, threadCount());
        for (const auto& v : views)
            if (v->image().width() <= 8)
                return false;
        return true;
    }));
    // The pool's two, the disk reads' two, and a thread or two of Qt's own (scaling, the
    // network).
    EXPECT_LE(most - before, ImageCache::kDecodeThreads + ImageCache::kDiskReadThreads + 3)
        << most - before << " threads more";
}
