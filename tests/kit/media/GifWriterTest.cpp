// GIF writing and frame extraction on local files: frame count, size, loop, total delay, the
// display rotation kept by a recording and applied by the GIF, and frames taken at exact times.
#include "MediaFixture.h"

#include "kit/media/FrameExtractor.h"
#include "kit/media/GifWriter.h"
#include "kit/media/StreamRecorder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

using namespace kit;
using media_test::MediaFixture;

namespace {

class GifWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        media = MediaFixture::shared(&error);
        ASSERT_NE(media, nullptr) << error.toStdString();
    }
    MediaFixture* media = nullptr;
    QTemporaryDir dir;
};

TEST_F(GifWriterTest, FramesSizeLoopAndDelaysMatchTheClip) {
    struct Case {
        const char* name;
        GifOptions options;
        int frames;
        QSize size;
    };
    const Case cases[] = {
        {"a quarter at 40 frames a second", {40, 0, 0.25}, 160, {80, 45}},
        {"half size at 10 frames a second", {10, 0, 0.5}, 40, {160, 90}},
        {"fixed width at 7.5 frames a second", {7.5, 240, 1.0}, 30, {240, 135}},
        {"at most 50 frames", {40, 0, 0.25, 50}, 50, {80, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString gif = dir.filePath(QStringLiteral("record.gif"));
        QFile::remove(gif);
        QFile stale(gif); // a capture replaces the previous file
        stale.open(QIODevice::WriteOnly);
        stale.write("old");
        stale.close();
        QString error;
        ASSERT_TRUE(GifWriter::write(media->mp4Path(), gif, c.options, &error))
            << error.toStdString();
        EXPECT_FALSE(QFile::exists(gif + QStringLiteral(".part")));

        QImageReader reader(gif);
        ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
        EXPECT_EQ(reader.format(), "gif");
        EXPECT_EQ(reader.size(), c.size);
        EXPECT_EQ(reader.loopCount(), -1) << "loops for ever";
        int frames = 0;
        int totalMs = 0;
        while (reader.canRead()) {
            const QImage frame = reader.read();
            if (frame.isNull())
                break;
            ++frames;
            totalMs += reader.nextImageDelay();
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_NEAR(totalMs, c.frames * 1000 / c.options.framesPerSecond, 10)
            << "delays add up to frames / rate";
    }
}

// A phone films upright pictures stored sideways with a display rotation: the recording keeps
// it and the GIF stands the way the player shows it.
TEST_F(GifWriterTest, ARecordingKeepsItsDisplayRotationAndTheGifStandsUpright) {
    // Stored 64 × 32: red on the left, blue on the right, with a display matrix of a quarter
    // turn (FFmpeg writes it only when copying the stream).
    const QString upright = dir.filePath(QStringLiteral("stored.mp4"));
    const QString source = dir.filePath(QStringLiteral("sideways.mp4"));
    QString error;
    ASSERT_TRUE(media_test::runFfmpeg(
        {"-f", "lavfi", "-i",
         "color=c=black:s=64x32:r=10:d=2,format=gbrp,geq=r='255*lt(X\\,32)':g=0:"
         "b='255*gte(X\\,32)'",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", upright},
        &error))
        << error.toStdString();
    ASSERT_TRUE(media_test::runFfmpeg(
        {"-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90", source}, &error))
        << error.toStdString();
    ASSERT_NE(FrameExtractor(source).rotation(), 0.0);

    const QString clip = dir.filePath(QStringLiteral("record.mp4"));
    StreamRecorder recorder;
    ASSERT_TRUE(recorder.start({source, {}, {}, true}, 0, clip));
    recorder.stop(10.0);
    ASSERT_TRUE(recorder.lastError().isEmpty()) << recorder.lastError().toStdString();
    EXPECT_EQ(FrameExtractor(clip).rotation(), FrameExtractor(source).rotation());

    const QString gif = dir.filePath(QStringLiteral("record.gif"));
    ASSERT_TRUE(GifWriter::write(clip, gif, {10, 0, 1.0}, &error)) << error.toStdString();
    QImageReader reader(gif);
    const QImage first = reader.read().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(first.size(), QSize(32, 64));
    // As FFmpeg's own tool and the player turn it: the left side goes to the bottom.
    EXPECT_GT(QColor(first.pixel(16, 8)).blue(), 200) << "blue on top";
    EXPECT_GT(QColor(first.pixel(16, 56)).red(), 200) << "red below";
}

TEST_F(GifWriterTest, FailuresLeaveNoFile) {
    const QString gif = dir.filePath(QStringLiteral("bad.gif"));
    QString error;
    EXPECT_FALSE(GifWriter::write(dir.filePath("missing.mp4"), gif, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile text(dir.filePath("text.mp4"));
    text.open(QIODevice::WriteOnly);
    text.write("not a video");
    text.close();
    EXPECT_FALSE(GifWriter::write(text.fileName(), gif, {}));
    EXPECT_FALSE(GifWriter::write(media->mp4Path(), gif, {0, 0, 1.0})) << "no frame rate";
    EXPECT_FALSE(QFile::exists(gif));
    EXPECT_FALSE(QFile::exists(gif + QStringLiteral(".part")));
}

TEST_F(GifWriterTest, FrameExtractorTakesTheFrameOnScreenAtATime) {
    // Red, then green, then blue, one second each, one keyframe: later times decode forward.
    const QString path = dir.filePath(QStringLiteral("colours.mp4"));
    QString error;
    ASSERT_TRUE(media_test::runFfmpeg(
        {"-f", "lavfi", "-i",
         "color=c=black:s=64x48:r=10:d=3,format=gbrp,"
         "geq=r='255*lt(T\\,1)':g='255*between(T\\,1\\,1.99)':b='255*gte(T\\,2)'",
         "-c:v", "libx264", "-preset", "ultrafast", "-g", "100", "-pix_fmt", "yuv420p", path},
        &error))
        << error.toStdString();
    FrameExtractor extractor(path);
    ASSERT_TRUE(extractor.isOpen()) << extractor.error().toStdString();
    EXPECT_NEAR(extractor.duration(), 3.0, 0.11);
    EXPECT_EQ(extractor.size(), QSize(64, 48));
    struct Case {
        double at;
        QColor colour;
    };
    for (const Case& c :
         {Case{0.0, Qt::red}, Case{0.95, Qt::red}, Case{1.0, Qt::green}, Case{2.5, Qt::blue},
          Case{1.2, Qt::green}, Case{0.3, Qt::red}, Case{9.0, Qt::blue}}) {
        SCOPED_TRACE(c.at);
        const QImage frame = extractor.frameAt(c.at);
        ASSERT_EQ(frame.size(), QSize(64, 48));
        const QColor got = frame.pixelColor(32, 24);
        EXPECT_NEAR(got.red(), c.colour.red(), 40);
        EXPECT_NEAR(got.green(), c.colour.green(), 40);
        EXPECT_NEAR(got.blue(), c.colour.blue(), 40);
    }
    EXPECT_FALSE(FrameExtractor(dir.filePath("missing.mp4")).isOpen());
    EXPECT_TRUE(FrameExtractor(dir.filePath("missing.mp4")).frameAt(1).isNull());
}

} // namespace
