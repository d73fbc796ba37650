// The image cache against a small HTTP server on 127.0.0.1: download, memory and disk hits,
// shared downloads, cancellation, errors; image views with placeholders and animated GIFs.
#include "UiTestSupport.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewRenderer.h"
#include "support/VirtualClock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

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
        g.append(char(2)); // minimum code size
        // Literal codes only, 3 bits wide, with a clear code every two pixels so the width never
        // grows.
        QByteArray data;
        quint32 acc = 0;
        int bits = 0;
        auto put = [&](int code) {
            acc |= quint32(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(acc & 0xff));
                acc >>= 8;
                bits -= 8;
            }
        };
        for (int p = 0; p < size * size; ++p) {
            if (p % 2 == 0)
                put(4);
            put(index);
        }
        put(5);
        if (bits)
            data.append(char(acc & 0xff));
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            g.append(char(block.size())).append(block);
        }
        g.append('\0');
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

// Runs the event loop until `done` or five seconds (network I/O, not timed behaviour).
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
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
};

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
    for (const QUrl& url : {QUrl::fromLocalFile(local), QUrl("qrc:/images/x.png"),
                            QUrl("data:image/png;base64,AAAA"), QUrl("ftp://127.0.0.1/x.png"),
                            QUrl("http:///x.png")}) {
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
}
