// The GIF maker on clips made by the ffmpeg tool, read back with QImageReader: the clip's whole
// seconds at 40 frames a second and a quarter of the size, delays adding up, looping for ever,
// a sideways clip stood upright, and the failures that must leave no file (an old one included).
#include "player/MakeGifs.h"

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Waits up to a minute for the tool and puts what it wrote to stderr into *error, which must not
// be null. "-y" lets it overwrite its output and "-nostdin" keeps it from waiting for input, so a
// run cannot hang on a question. The exit code is looked at only once the process has finished.
bool ffmpeg(const QStringList& arguments, QString* error) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError());
        return false;
    }
    return true;
}

struct GifFacts {
    int frames = 0;
    int totalMs = 0;
    QSize size;
    int loopCount = 0;
    QImage first;
};

// Reads the frames in order to the end of the file. After a read, nextImageDelay() is the time the
// frame just read stays on screen, so the sum is the length of one round.
GifFacts readGif(const QString& path) {
    GifFacts facts;
    QImageReader reader(path);
    facts.size = reader.size();
    facts.loopCount = reader.loopCount();
    while (reader.canRead()) {
        const QImage frame = reader.read();
        // A frame that cannot be decoded ends the count, so a damaged file shows up as too few
        // frames.
        if (frame.isNull())
            break;
        if (facts.frames == 0)
            facts.first = frame.convertToFormat(QImage::Format_RGB32);
        ++facts.frames;
        facts.totalMs += reader.nextImageDelay();
    }
    return facts;
}

// The clips are costly to encode, so they are made once for the suite and only read by the tests.
// The output folder belongs to the single test, so no GIF is carried over from another one.
class MakeGifsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new QTemporaryDir;
        QString error;
        // 3.5 s of a moving test picture, 320 × 180 at 25 frames a second.
        ASSERT_TRUE(
            ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=3.5", "-c:v",
                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip("long.mp4")},
                   &error))
            << error.toStdString();
        ASSERT_TRUE(
            ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25:duration=0.8", "-c:v",
                    "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip("short.mp4")},
                   &error))
            << error.toStdString();
        // Stored 64 × 32, red left and blue right, shown turned a quarter (a display matrix).
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i",
                            "color=c=black:s=64x32:r=25:d=2.2,format=gbrp,"
                            "geq=r='255*lt(X\\,32)':g=0:b='255*gte(X\\,32)'",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                            clip("stored.mp4")},
                           &error))
            << error.toStdString();
        // The stream is copied, not encoded again: the pixels stay 64 × 32 and just the rotation
        // is added. A reader that ignores it would produce a GIF lying on its side.
        ASSERT_TRUE(ffmpeg({"-i", clip("stored.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                            clip("sideways.mp4")},
                           &error))
            << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }
    static QString clip(const char* name) { return clips->filePath(QString::fromLatin1(name)); }
    QString out() const { return dir.filePath(QStringLiteral("record.gif")); }
    // Puts a file where the GIF will go, so a test can tell whether it was replaced or removed.
    void writeOld() const {
        QFile old(out());
        old.open(QIODevice::WriteOnly);
        old.write("GIF89a the previous clip");
    }

    static QTemporaryDir* clips;
    QTemporaryDir dir;
};
QTemporaryDir* MakeGifsTest::clips = nullptr;

TEST_F(MakeGifsTest, FrameCountIsWholeSecondsTimesTheRate) {
    struct Case {
        double seconds;
        unsigned interval;
        int frames;
    };
    // Seconds are cut to whole ones first: 3.9 s at 25 ms is 3000 / 25 = 120. At 30 ms, 3000 / 30
    // gives 100, where a rate rounded to 33 a second would give 99. Less than a second, or an
    // interval of 0, gives no frames.
    const Case cases[] = {{3.9, 25, 120}, {3.5, 25, 120}, {10.0, 25, 400}, {0.99, 25, 0},
                          {3.0, 0, 0},    {3.0, 30, 100}, {0, 25, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MakeGifs::frameCount(c.seconds, c.interval), c.frames)
            << c.seconds << " s at " << c.interval << " ms";
}

TEST_F(MakeGifsTest, ClipsBecomeQuarterSizeGifsThatLoopForEver) {
    writeOld();
    ASSERT_TRUE(MakeGifs::makeGif(clip("long.mp4"), out(), 25));
    const GifFacts facts = readGif(out());
    EXPECT_EQ(facts.frames, 120) << "3.5 s: the whole 3 seconds at 40 a second";
    EXPECT_EQ(facts.size, QSize(80, 45));
    // GIF stores delays in hundredths of a second, so 25 ms does not fit in one frame. With 20 ms
    // throughout, 120 frames would last 2400 ms, with 30 ms 3600; the delays have to be mixed to
    // reach 3000.
    EXPECT_NEAR(facts.totalMs, 3000, 10);
    EXPECT_EQ(facts.loopCount, -1) << "for ever";

    // Sideways in the file, upright in the GIF: the left side goes to the bottom.
    ASSERT_TRUE(MakeGifs::makeGif(clip("sideways.mp4"), out(), 25));
    const GifFacts turned = readGif(out());
    EXPECT_EQ(turned.frames, 80);
    // 64 × 32 turned is 32 × 64, and a quarter of that is 8 × 16. The two pixels checked lie well
    // inside the upper and lower halves, away from the blurred edge between the colours.
    ASSERT_EQ(turned.size, QSize(8, 16));
    EXPECT_GT(QColor(turned.first.pixel(4, 2)).blue(), 150) << "blue on top";
    EXPECT_GT(QColor(turned.first.pixel(4, 13)).red(), 150) << "red below";
}

TEST_F(MakeGifsTest, FailuresLeaveNoFileNotEvenTheOldOne) {
    struct Case {
        const char* name;
        QString video;
        unsigned interval;
    };
    const Case cases[] = {
        {"missing input", dir.filePath(QStringLiteral("missing.mp4")), 25},
        {"under a second", clip("short.mp4"), 25},
        {"interval 0", clip("long.mp4"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeOld();
        EXPECT_FALSE(MakeGifs::makeGif(c.video, out(), c.interval));
        EXPECT_FALSE(QFile::exists(out()));
    }
}

TEST_F(MakeGifsTest, WorksOffTheMainThreadAndAnswersOnIt) {
    struct Case {
        QString video;
        bool written;
    };
    const Case cases[] = {{clip("long.mp4"), true},
                          {dir.filePath(QStringLiteral("missing.mp4")), false}};
    for (const Case& c : cases) {
        bool called = false;
        // Starts as the opposite of what is expected, so an answer that was never passed on cannot
        // look right.
        bool answer = !c.written;
        QThread* answeredOn = nullptr;
        MakeGifs::createGifWithVideo(c.video, out(), 25, [&](bool written) {
            called = true;
            answer = written;
            answeredOn = QThread::currentThread();
        });
        EXPECT_FALSE(called) << "returns at once";
        QElapsedTimer wait;
        wait.start();
        // The answer is delivered through this thread's event loop, which has to be run by hand
        // here. The callback writes to locals of this pass, so the loop must not move on before it
        // has been called.
        while (!called && wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(called);
        EXPECT_EQ(answer, c.written);
        EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
        // The first case leaves its GIF behind, so the second also shows that a failure off the
        // main thread removes an old file.
        EXPECT_EQ(QFile::exists(out()), c.written);
    }
}

} // namespace
