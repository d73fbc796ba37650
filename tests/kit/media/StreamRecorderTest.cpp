// Stream copy between two positions into MP4: keyframe start, per-stream times from 0, length,
// refusals and stopping from several threads.
#include "MediaFixture.h"

#include "kit/core/NestedWait.h"
#include "kit/media/MoviePlayerOptions.h"
#include "kit/media/StreamRecorder.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace kit;
using media_test::MediaFixture;

namespace {

struct ClipFacts {
    bool opened = false;
    int videoStreams = 0;
    int audioStreams = 0;
    bool firstVideoIsKey = false;
    double firstVideoDts = -1;
    double firstAudioDts = -1;
    double videoSeconds = 0; // last video packet's end
};

ClipFacts inspect(const QString& path) {
    ClipFacts facts;
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return facts;
    facts.opened = avformat_find_stream_info(ctx, nullptr) >= 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const auto type = ctx->streams[i]->codecpar->codec_type;
        facts.videoStreams += type == AVMEDIA_TYPE_VIDEO;
        facts.audioStreams += type == AVMEDIA_TYPE_AUDIO;
    }
    AVPacket* p = av_packet_alloc();
    bool firstVideo = true;
    while (av_read_frame(ctx, p) >= 0) {
        const AVStream* s = ctx->streams[p->stream_index];
        const double tb = av_q2d(s->time_base);
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (firstVideo) {
                facts.firstVideoIsKey = p->flags & AV_PKT_FLAG_KEY;
                facts.firstVideoDts = p->dts * tb;
                firstVideo = false;
            }
            facts.videoSeconds = std::max(facts.videoSeconds, (p->pts + p->duration) * tb);
        } else if (facts.firstAudioDts < 0) {
            facts.firstAudioDts = p->dts * tb;
        }
        av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&ctx);
    return facts;
}

StreamRecorder::Input input(const QString& url, bool referer = true) {
    StreamRecorder::Input in;
    in.url = url;
    if (referer)
        in.headers.append(qMakePair(QByteArray("Referer"), QByteArray(media_test::kReferer)));
    return in;
}

class StreamRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        media = MediaFixture::shared(&error);
        ASSERT_NE(media, nullptr) << error.toStdString();
    }
    MediaFixture* media = nullptr;
    QTemporaryDir dir;
};

TEST_F(StreamRecorderTest, CopiesFromTheKeyframeBeforeTheStartToTheEnd) {
    struct Case {
        const char* name;
        QString url;
        double from, until;
        double keyframe; // one every 2 s in the fixtures
        double length;   // of the source
    };
    const Case cases[] = {
        {"encrypted HLS over HTTP", media->hlsUrl(), 1.3, 2.6, 0.0, 6.0},
        {"HLS from a later keyframe", media->hlsUrl(), 2.5, 4.0, 2.0, 6.0},
        // The audio starts 23 ms before the video (the AAC encoder's delay): a player that
        // counts from the video's start is at 2.005 5 ms after showing the keyframe that the
        // stream places at 2.023.
        {"HLS pressed 5 ms after a keyframe", media->hlsUrl(), 2.005, 4.0, 2.0, 6.0},
        {"MP4 over HTTP", media->mp4Url(), 0.5, 2.0, 0.0, 4.0},
        {"local MP4 to its end", media->mp4Path(), 2.2, 10.0, 2.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("clip.mp4"));
        StreamRecorder recorder;
        QString error;
        ASSERT_TRUE(recorder.start(input(c.url), c.from, path, &error)) << error.toStdString();
        EXPECT_TRUE(recorder.isRecording());
        // The stop then finds its end in what was read, however slow the machine: a stop whose
        // reader is still waiting for the network is cut off after a bound (tested elsewhere).
        recorder.advance(c.until);
        const double readTo = std::min(c.until, c.length - 0.1);
        ASSERT_TRUE(waitUntil([&] { return recorder.readPosition() >= readTo; }, 20000))
            << recorder.lastError().toStdString();
        recorder.stop(c.until);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(recorder.lastError().isEmpty()) << recorder.lastError().toStdString();

        const ClipFacts facts = inspect(path);
        ASSERT_TRUE(facts.opened);
        EXPECT_EQ(facts.videoStreams, 1);
        EXPECT_EQ(facts.audioStreams, 1);
        EXPECT_TRUE(facts.firstVideoIsKey);
        EXPECT_DOUBLE_EQ(facts.firstVideoDts, 0.0);
        EXPECT_DOUBLE_EQ(facts.firstAudioDts, 0.0);
        EXPECT_NEAR(facts.videoSeconds, std::min(c.until, c.length) - c.keyframe, 0.1);
    }
}

TEST_F(StreamRecorderTest, RefusalsAndFailures) {
    StreamRecorder recorder;
    QString error;
    EXPECT_FALSE(recorder.start(input(media->mp4Url()), 0, QString(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(recorder.start(input(media->mp4Url()), 0, dir.filePath("clip.nomuxer")));
    EXPECT_FALSE(recorder.isRecording());
    recorder.stop(1.0); // nothing runs: harmless

    struct Case {
        const char* name;
        StreamRecorder::Input in;
    };
    const Case cases[] = {
        {"404", input(media->missingUrl())},
        {"no referer", input(media->hlsUrl(), false)},
        {"other scheme", input(QStringLiteral("ftp://127.0.0.1/clip.mp4"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(recorder.start(c.in, 0, dir.filePath("failed.mp4")));
        ASSERT_TRUE(waitUntil([&] { return !recorder.isRecording(); }, 10000));
        EXPECT_FALSE(recorder.lastError().isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath("failed.mp4")));
    }
}

TEST_F(StreamRecorderTest, StopFromSeveralThreadsFinishesOneFile) {
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    StreamRecorder recorder;
    ASSERT_TRUE(recorder.start(input(media->hlsUrl()), 0.0, path));
    EXPECT_FALSE(recorder.start(input(media->hlsUrl()), 0.0, path)) << "one at a time";
    // The stops then find their end in what was read, however slow the machine.
    ASSERT_TRUE(waitUntil([&] { return recorder.readPosition() >= 1.0; }, 20000));
    std::thread other([&] { recorder.stop(1.0); });
    recorder.stop(1.0);
    other.join();
    recorder.stop(2.0);
    EXPECT_FALSE(recorder.isRecording());
    const ClipFacts facts = inspect(path);
    ASSERT_TRUE(facts.opened);
    EXPECT_NEAR(facts.videoSeconds, 1.0, 0.1);

    // A recording dropped while it runs keeps what playback passed, in a file that opens.
    const QString droppedPath = dir.filePath(QStringLiteral("dropped.mp4"));
    {
        StreamRecorder dropped;
        ASSERT_TRUE(dropped.start(input(media->hlsUrl()), 0.0, droppedPath));
        ASSERT_TRUE(waitUntil([&] { return dropped.readPosition() >= 1.0; }, 20000));
        dropped.advance(1.0);
    }
    const ClipFacts droppedFacts = inspect(droppedPath);
    ASSERT_TRUE(droppedFacts.opened);
    EXPECT_NEAR(droppedFacts.videoSeconds, 1.0, 0.1);
}

// A segment whose server never answers: stopping must not wait for the reader's own time-out
// (it runs on the main thread), and a clip missing its stretch is a failure, not a file.
TEST_F(StreamRecorderTest, StopDuringAStalledSegmentReturnsSoonAndReportsTheFailure) {
    const auto& plain = testsupport::HlsFixture::plain();
    testsupport::TestMediaServer server(testsupport::HlsFixture::root());
    const std::string playlist = plain.urlPath();
    const std::string stalled = playlist.substr(0, playlist.rfind('/')) + "/seg001.ts";
    server.failPath(stalled, {testsupport::TestMediaServer::FaultKind::Hold});

    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    StreamRecorder recorder;
    ASSERT_TRUE(
        recorder.start(input(QString::fromStdString(server.url(playlist)), false), 0.0, path));
    ASSERT_TRUE(waitUntil([&] { return server.countOf(stalled) > 0; }, 10000));
    recorder.advance(3.0);
    QElapsedTimer wall;
    wall.start();
    recorder.stop(3.0);
    // A stop that waited for the stalled read would take the reader's 15 s time-out. It takes the
    // recorder's own 1.5 s bound on a stop (1.5 to 1.6 s measured, quiet and with every CPU
    // busy): 7.5 s is nearly five times that, and half the time-out.
    EXPECT_LT(wall.elapsed(), 7500) << "the stop waited for the stalled read";
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.lastError().isEmpty());
    EXPECT_FALSE(QFile::exists(path)) << "no clip that lacks its stretch";
    server.stop();
}

} // namespace
