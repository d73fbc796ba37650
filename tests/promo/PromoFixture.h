// The fixture of the advertising tests: the shell's window and virtual clock, and a local backend
// whose media folder holds small advertising pictures (PNG, JPEG and an animated GIF made here).
#pragma once

#include "app/ShellFixture.h"

#include "BackendServer.h"

#include "kit/net/HttpClient.h"
#include "net/NetConfig.h"
#include "support/Pixels.h"
#include "support/WaitFor.h"
#include <httplib.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

namespace promotest {

// A line of text inks at least this share of its label's frame (a hundredth): far more than
// stray edges, far less than any font draws.
inline int textInk(const QRect& label) {
    return pixels::areaOf(label) / 100;
}

class PromoTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(media.isValid());
        const QString ad = media.path() + "/static/ad";
        QDir().mkpath(ad);
        QImage picture(120, 60, QImage::Format_RGB32);
        picture.fill(QColor(0x3a, 0x7b, 0xd5));
        ASSERT_TRUE(picture.save(ad + "/blue.png"));
        ASSERT_TRUE(picture.save(ad + "/blue.jpeg"));
        // A three-frame animated GIF, and the same bytes under an upper-case name.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg",
                     {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                      "testsrc=size=60x40:rate=10:duration=0.3", "-loop", "0", ad + "/anim.gif"});
        ASSERT_TRUE(ffmpeg.waitForFinished(30000));
        ASSERT_TRUE(QFile::copy(ad + "/anim.gif", ad + "/anim.GIF"));
        // The share poster's background and icon, as the backend's share reply names them.
        const QString share = media.path() + "/static/share";
        QDir().mkpath(share);
        QImage background(750, 1040, QImage::Format_RGB32);
        background.fill(QColor(0xff, 0x8a, 0x3d));
        ASSERT_TRUE(background.save(share + "/bg.png"));
        QImage icon(96, 96, QImage::Format_RGB32);
        icon.fill(QColor(0x22, 0x88, 0xee));
        ASSERT_TRUE(icon.save(share + "/icon.png"));

        backend::BackendOptions options;
        options.mediaDir = media.path();
        options.openMedia = true;
        // One worker: the log then holds the requests in the order the client started them.
        options.extraRoutes = [](httplib::Server& svr) {
            svr.new_task_queue = [] { return new httplib::ThreadPool(1); };
        };
        server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(server->start(0), 0);
        NetConfig::setFallbackHostOverride(server->baseUrl());
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
    }

    void TearDown() override {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        ShellTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
    }

    // Requests and picture loads arrive through the event loop.
    static bool waitFor(const std::function<bool()>& done, int ms = 10000) {
        return testsupport::waitFor(done, ms);
    }

    // Waits for every request in flight, then counts the API requests to `path`.
    int requestsTo(const QString& path) {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        int count = 0;
        for (const auto& entry : server->requestLog())
            if (QString::fromStdString(entry.path) == path)
                ++count;
        return count;
    }

    // Saves the window as <build>/screenshots/promo/NAME.png and returns the picture.
    QImage promoShot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/promo";
        QDir().mkpath(folder);
        QCoreApplication::processEvents();
        window->view()->layoutIfNeeded();
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }

    QString picture(const QString& name) const { return server->baseUrl() + "/static/ad/" + name; }
    // An address nothing answers at: a picture that fails to load.
    static QString brokenPicture() { return QStringLiteral("http://127.0.0.1:1/missing.png"); }

    QTemporaryDir media;
    std::unique_ptr<backend::BackendServer> server;
};

} // namespace promotest
