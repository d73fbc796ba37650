// Image makers: plain colour, circle with ring, rescaling, gradients, a video's still frame and
// the QR code (its modules compared with the encoder's own matrix).
#include "support/OwnThread.h"
#include "util/Tools.h"
#include "util/UIImage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <qrencode.h>

#include <memory>

namespace {

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

QImage solid(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

TEST(ToolsImage, PlainColourImages) {
    const QImage small = Tools::createImageWithColor(QColor("#ffad43"));
    EXPECT_EQ(small.size(), QSize(15, 15));
    EXPECT_EQ(small.devicePixelRatio(), 1.0);
    EXPECT_EQ(small.pixelColor(7, 7), QColor("#ffad43"));
    const QImage sized = Tools::createImageWithColor(Qt::red, QSizeF(51, 27));
    EXPECT_EQ(sized.size(), QSize(51, 27));
    EXPECT_EQ(Tools::createImageWithColor(QColor(), QSizeF(4, 4)).pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(UIImage::imageWithColor(Qt::blue, QSizeF(10, 5)).pixelColor(9, 4), QColor(Qt::blue));
}

TEST(ToolsImage, CircleInsideARing) {
    // Border 0: the image cut to the circle inscribed in its width.
    const QImage plain = Tools::circleImageWithImage(solid(40, 40, Qt::white), 0, Qt::transparent);
    ASSERT_EQ(plain.size(), QSize(40, 40));
    EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 0); // corner outside the circle
    EXPECT_EQ(plain.pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(plain.pixelColor(20, 1).alpha(), 255); // top of the circle
    // Border 5 in red: a ring around the clipped image, canvas grown by twice the border.
    const QImage ringed = Tools::circleImageWithImage(solid(40, 40, Qt::white), 5, Qt::red);
    ASSERT_EQ(ringed.size(), QSize(50, 50));
    EXPECT_TRUE(near(ringed.pixelColor(25, 2), Qt::red));
    EXPECT_TRUE(near(ringed.pixelColor(25, 25), Qt::white));
    EXPECT_EQ(ringed.pixelColor(1, 1).alpha(), 0);
}

TEST(ToolsImage, Rescaling) {
    const QImage source = solid(100, 80, Qt::green);
    const QImage quarter = Tools::scaleImage(source, 0.25f);
    EXPECT_EQ(quarter.size(), QSize(25, 20));
    EXPECT_EQ(quarter.devicePixelRatio(), 1.0);
    EXPECT_TRUE(near(quarter.pixelColor(12, 10), Qt::green));
    const QImage stretched = Tools::scaleToSize(source, QSizeF(30, 60)); // aspect not kept
    EXPECT_EQ(stretched.deviceIndependentSize(), QSizeF(30, 60));
    EXPECT_TRUE(near(stretched.pixelColor(15, 59), Qt::green));
}

TEST(ToolsImage, GradientAxes) {
    const QRectF bounds(0, 0, 100, 50);
    const QList<QColor> redBlue{Qt::red, Qt::blue};
    struct Case {
        int type;
        QPoint redEnd, blueEnd;
    } cases[] = {{0, {50, 0}, {50, 49}},
                 {1, {0, 25}, {99, 25}},
                 {2, {50, 49}, {50, 0}}, // blue at the top, red at the bottom
                 {3, {99, 25}, {0, 25}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const QImage image = UIImage::gradientImageWithBounds(bounds, redBlue, c.type);
        ASSERT_EQ(image.size(), QSize(100, 50));
        EXPECT_FALSE(image.hasAlphaChannel());
        EXPECT_TRUE(near(image.pixelColor(c.redEnd), Qt::red, 12));
        EXPECT_TRUE(near(image.pixelColor(c.blueEnd), Qt::blue, 12));
    }
    // Any other type: a zero-length axis draws nothing.
    EXPECT_EQ(UIImage::gradientImageWithBounds(bounds, redBlue, 7).pixelColor(50, 25),
              QColor(Qt::black));
}

TEST(ToolsImage, QRCodeModulesMatchTheEncoderAt200Points) {
    const QString text = QStringLiteral("https://velmora.example/share?code=分享A1");
    const QImage qr = Tools::createQRCodeImageWithUrl(text);
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), 200);
    EXPECT_EQ(qr.height(), 200);
    EXPECT_EQ(qr.format(), QImage::Format_Grayscale8);

    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(bytes.size(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    ASSERT_TRUE(code);
    const int side = code->width + 2; // one quiet module on each side
    const double module = 200.0 / side;
    int mismatches = 0;
    for (int y = -1; y <= code->width; ++y) {
        for (int x = -1; x <= code->width; ++x) {
            const bool dark = x >= 0 && y >= 0 && x < code->width && y < code->width &&
                              (code->data[y * code->width + x] & 1);
            // Sample the centre of the module; it is pure black or white (no interpolation).
            const int px = int((x + 1 + 0.5) * module), py = int((y + 1 + 0.5) * module);
            const int grey = qGray(qr.pixel(px, py));
            ASSERT_TRUE(grey == 0 || grey == 255) << px << "," << py;
            mismatches += (grey == 0) != dark;
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Text too long for any QR code gives no image.
    EXPECT_TRUE(Tools::createQRCodeImageWithUrl(QString(8000, 'x')).isNull());
}

class VideoFrame : public ::testing::Test {
protected:
    // Red until 4 s, blue from 4 s; a key frame every second.
    QString makeVideo(const QString& name) {
        const QString path = dir.filePath(name);
        run({"-f", "lavfi", "-i", "color=c=red:s=160x120:d=6:r=10", "-vf",
             "drawbox=c=blue:t=fill:enable='gte(t,4)'", "-g", "10", "-pix_fmt", "yuv420p", "-c:v",
             "mpeg4", path});
        return path;
    }
    // A copy whose display matrix turns the picture by 90 degrees (set on a stream copy).
    QString turned(const QString& source) {
        const QString path = dir.filePath("turned.mp4");
        run({"-i", source, "-c", "copy", "-metadata:s:v:0", "rotate=90", path});
        return path;
    }
    void run(const QStringList& args) {
        bool ok = false;
        QByteArray message;
        testsupport::onOwnThread([args, &ok, &message] {
            QProcess ffmpeg;
            ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
            ok = ffmpeg.waitForFinished(30'000) && ffmpeg.exitCode() == 0;
            if (!ok)
                message = ffmpeg.readAllStandardError();
        });
        if (!ok)
            ADD_FAILURE() << "ffmpeg: " << message.toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(VideoFrame, StillAtFiveSecondsFittedAndTurned) {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString video = makeVideo("a.mp4");
    const QImage still = Tools::firstFrameWithVideoURL(QUrl::fromLocalFile(video), QSizeF(80, 80));
    ASSERT_FALSE(still.isNull());
    EXPECT_EQ(still.size(), QSize(80, 60)); // fitted inside, aspect kept
    EXPECT_TRUE(near(still.pixelColor(40, 30), Qt::blue, 40))
        << still.pixelColor(40, 30).name().toStdString();
    // A display matrix of 90 degrees gives an upright portrait still.
    const QImage upright =
        Tools::firstFrameWithVideoURL(QUrl::fromLocalFile(turned(video)), QSizeF(500, 500));
    EXPECT_EQ(upright.size(), QSize(120, 160));
    EXPECT_TRUE(
        Tools::firstFrameWithVideoURL(QUrl::fromLocalFile(dir.filePath("none.mp4")), QSizeF(80, 80))
            .isNull());
}

} // namespace
