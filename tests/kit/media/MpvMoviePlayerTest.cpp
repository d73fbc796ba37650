// The libmpv player against real media on 127.0.0.1: notification order, controls, errors,
// shutdown, snapshot and recording.
#include "MediaFixture.h"

#include "kit/core/NestedWait.h"
#include "kit/media/FrameExtractor.h"
#include "kit/media/MoviePlayerView.h"
#include "kit/media/MpvMoviePlayer.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace kit;
using media_test::MediaFixture;

namespace {

// Generous: playback is real and machines are slow under load.
constexpr int kLongWait = 20000;

// The server refuses requests whose referer differs from kReferer. That value contains a comma and
// a colon, so the header option has to carry it through whole, without splitting it at either.
MoviePlayerOptions refererOptions() {
    MoviePlayerOptions options;
    options.setFormatOption(QStringLiteral("headers"),
                            QStringLiteral("referer:%1").arg(media_test::kReferer));
    options.setPlayerOption(QStringLiteral("framedrop"), 4);
    return options;
}

// Notices of one player as short texts: "prepared", "load:3", "state:1", "frame", "finish:0".
struct Journal {
    std::vector<std::string> events;
    bool finished = false;
    MovieFinishReason reason = MovieFinishReason::PlaybackEnded;

    // Load and playback states are read from the player while the notice is being delivered, so
    // each entry shows the value an observer would see at that moment. Entries stand in the order
    // of delivery, which is what the order checks compare.
    void attach(MoviePlayer& player) {
        player.addObserver(this, MovieNotification::PreparedToPlayDidChange,
                           [this](const MovieNotice&) { events.push_back("prepared"); });
        player.addObserver(this, MovieNotification::LoadStateDidChange,
                           [this, &player](const MovieNotice&) {
                               // The load state is a set of bits: "load:1" is playable alone, and
                               // "load:3" is 1 + 2, playable and able to play through.
                               events.push_back("load:" + std::to_string(player.loadState()));
                           });
        player.addObserver(
            this, MovieNotification::PlaybackStateDidChange, [this, &player](const MovieNotice&) {
                events.push_back("state:" + std::to_string(int(player.playbackState())));
            });
        player.addObserver(this, MovieNotification::FirstVideoFrameRendered,
                           [this](const MovieNotice&) { events.push_back("frame"); });
        player.addObserver(this, MovieNotification::PlaybackDidFinish,
                           [this](const MovieNotice& n) {
                               finished = true;
                               reason = n.finishReason;
                               events.push_back("finish:" + std::to_string(int(n.finishReason)));
                           });
    }
    // Gives the position of the first match, or -1 when the event never came. As -1 is below every
    // real position, a missing event on the left of a less-than check would pass unnoticed, so
    // that one must be checked for presence first.
    long indexOf(const std::string& e) const {
        const auto it = std::find(events.begin(), events.end(), e);
        return it == events.end() ? -1 : long(it - events.begin());
    }
    std::string text() const {
        std::string all;
        for (const auto& e : events)
            all += e + " ";
        return all;
    }
};

// Mean absolute difference per channel of two pictures of the same size.
double difference(const QImage& a, const QImage& b) {
    // In this format each pixel is one QRgb, which is what lets the scan lines be read as QRgb
    // arrays below.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // 255 is the largest mean difference possible, so pictures of unequal size count as entirely
    // different instead of being read out of bounds.
    if (x.size() != y.size())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    // The 3 stands for the channels: if red alone is off by 6 in every pixel, the result is 2. Two
    // null pictures give 0/0, which is NaN, and no less-than check passes with that.
    return sum / (3.0 * x.width() * x.height());
}

class MpvMoviePlayerTest : public ::testing::Test {
protected:
    // Set before any player of the suite is made; mpv's "null" audio output needs no sound device.
    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }
    void SetUp() override {
        QString error;
        // A fatal failure here makes googletest skip the test body, so the tests use the pointer
        // without checking it again.
        media = MediaFixture::shared(&error);
        ASSERT_NE(media, nullptr) << error.toStdString();
    }
    // Not owned: shared() keeps the fixture for the whole run, and its server and request counts
    // carry over from one test to the next.
    MediaFixture* media = nullptr;
};

TEST_F(MpvMoviePlayerTest, EncryptedHlsWithRefererPlaysToTheEndInOrder) {
    // The server is shared with other tests that may already have caused refusals, the 403 case
    // among them, so only the growth of these counts says something about this player.
    const int refusedBefore = media->refusedRequests();
    const int keysBefore = media->keyRequests();
    MpvMoviePlayer player(media->hlsUrl(), refererOptions());
    Journal journal;
    journal.attach(player);
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    player.prepareToPlay(); // harmless while loading

    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 1.0; }, kLongWait))
        << journal.text();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.duration(), media_test::kHlsSeconds, 0.2);
    EXPECT_GE(player.playableDuration(), player.currentPlaybackTime());
    EXPECT_EQ(player.bufferingProgress(), 100);
    EXPECT_EQ(player.thumbnailImageAtCurrentTime().size(), QSize(320, 180));
    EXPECT_EQ(player.naturalSize(), QSize(320, 180));
    // Jumps to 5 s of 6, leaving about a second to play before the finish notice.
    player.setCurrentPlaybackTime(media_test::kHlsSeconds - 1.0); // keep the test short

    ASSERT_TRUE(waitUntil([&] { return journal.finished; }, kLongWait)) << journal.text();
    EXPECT_EQ(journal.reason, MovieFinishReason::PlaybackEnded);
    const long prepared = journal.indexOf("prepared");
    const long playable = journal.indexOf("load:1");
    const long through = journal.indexOf("load:3");
    const long playing = journal.indexOf("state:1");
    const long frame = journal.indexOf("frame");
    // With "prepared" known to be there, the checks below also prove the other events present: a
    // missing "load:1" would be -1 and could not come after it, and the same reasoning carries on
    // to "load:3", "state:1" and "frame".
    ASSERT_GE(prepared, 0) << journal.text();
    EXPECT_LT(prepared, playable) << journal.text();
    EXPECT_LT(playable, through) << journal.text();
    EXPECT_LT(playable, playing) << journal.text();
    // The first frame is held only to come after "prepared"; its order relative to the load and
    // playback states is left open.
    EXPECT_GT(frame, prepared) << journal.text();
    EXPECT_EQ(journal.events.back(), "finish:0") << journal.text();
    // At the end the state changes to stopped before the finish notice goes out, so an observer of
    // the finish already finds the player stopped. Nothing may follow "finish:0".
    EXPECT_EQ(journal.events[journal.events.size() - 2], "state:0") << journal.text();
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::Stopped);
    EXPECT_FALSE(player.isPlaying());
    // The referer reached the playlist, the key and every segment.
    EXPECT_EQ(media->refusedRequests(), refusedBefore);
    EXPECT_GT(media->keyRequests(), keysBefore);
}

TEST_F(MpvMoviePlayerTest, PauseSeekAndRateTakeEffect) {
    MpvMoviePlayer player(media->mp4Url(), refererOptions());
    Journal journal;
    journal.attach(player);
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 0.3; }, kLongWait))
        << journal.text();

    player.pause();
    ASSERT_TRUE(
        waitUntil([&] { return player.playbackState() == MoviePlaybackState::Paused; }, kLongWait));
    EXPECT_FALSE(player.isPlaying());
    const double pausedAt = player.currentPlaybackTime();
    waitUntil([] { return false; }, 300); // a fixed wait: the position must not move
    EXPECT_NEAR(player.currentPlaybackTime(), pausedAt, 0.01);

    int frames = 0;
    player.setFrameHandler([&] { ++frames; });
    // The state and the position must answer for the new target at once, before the engine has
    // carried out the seek; that is why the next two checks do not wait. The target lies ahead of
    // the paused position, hence seeking forward.
    player.setCurrentPlaybackTime(2.0);
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::SeekingForward);
    EXPECT_DOUBLE_EQ(player.currentPlaybackTime(), 2.0);
    // Drops what was noted up to here, so that a "load:3" found later can only have been delivered
    // after the seek was asked for.
    journal.events.clear();
    // Both conditions are needed: the state returning to paused ends the seek, while a counted
    // frame shows that the picture for the new position has been drawn. The snapshot below depends
    // on the second.
    ASSERT_TRUE(waitUntil(
        [&] { return player.playbackState() == MoviePlaybackState::Paused && frames > 0; },
        kLongWait));
    EXPECT_NEAR(player.currentPlaybackTime(), 2.0, 0.05);
    EXPECT_GE(journal.indexOf("load:3"), 0) << "a seek ends playable through: " << journal.text();
    // The snapshot is the frame at 2 s, at the video's size.
    FrameExtractor file(media->mp4Path());
    const QImage snapshot = player.thumbnailImageAtCurrentTime();
    ASSERT_EQ(snapshot.size(), QSize(320, 180));
    // The fixed bound allows for small differences between two decoding paths. The comparison with
    // the frame at 3 s then shows that the match is specific to this moment and not merely due to
    // the pictures being alike.
    const double same = difference(snapshot, file.frameAt(2.0));
    EXPECT_LT(same, 6.0);
    EXPECT_LT(same, difference(snapshot, file.frameAt(3.0)));
    player.setFrameHandler(nullptr);

    // The position is 2.0, so 0.5 lies behind it and the state is seeking backward. Keyframes come
    // every 2 s, so landing within 0.05 of 0.5 also shows that the seek is exact and does not stop
    // at the keyframe at 0.
    player.setCurrentPlaybackTime(0.5);
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::SeekingBackward);
    ASSERT_TRUE(
        waitUntil([&] { return player.playbackState() == MoviePlaybackState::Paused; }, kLongWait));
    EXPECT_NEAR(player.currentPlaybackTime(), 0.5, 0.05);

    // The engine plays at the rate asked for (read back from it, not timed against the wall
    // clock, which a loaded machine would skew), and playing goes on at that rate.
    player.setPlaybackRate(2.0f);
    EXPECT_FLOAT_EQ(player.playbackRate(), 2.0f);
    EXPECT_DOUBLE_EQ(player.engineSpeed(), 2.0);
    player.play();
    // 0.55 is just beyond what the check after the seek allowed, so passing it means that playback
    // has really moved on.
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 0.55; }, kLongWait));
    EXPECT_DOUBLE_EQ(player.engineSpeed(), 2.0);
    player.setPlaybackRate(0.0f); // refused: the rate stays
    EXPECT_DOUBLE_EQ(player.engineSpeed(), 2.0);

    for (auto mode : {MovieScalingMode::None, MovieScalingMode::AspectFit,
                      MovieScalingMode::AspectFill, MovieScalingMode::Fill}) {
        player.setScalingMode(mode);
        EXPECT_EQ(player.scalingMode(), mode);
    }
    ASSERT_TRUE(waitUntil([&] { return journal.finished; }, kLongWait));
    EXPECT_EQ(journal.reason, MovieFinishReason::PlaybackEnded);
}

// An explicit pause made before loading wins over autoplay. Loading still goes ahead, and play()
// later starts the prepared player.
TEST_F(MpvMoviePlayerTest, PauseBeforePrepareHoldsPlaybackUntilPlay) {
    MpvMoviePlayer player(QUrl::fromLocalFile(media->mp4Path()).toString());
    player.setShouldAutoplay(true);
    player.pause(); // a pre-roll holds the new player
    player.prepareToPlay();
    // Waits until enough is loaded to play through, the point at which an unheld player could have
    // started. Checking for the paused state any earlier would prove little.
    ASSERT_TRUE(
        waitUntil([&] { return player.loadState() & MovieLoadStatePlaythroughOK; }, kLongWait));
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::Paused);
    EXPECT_FALSE(player.isPlaying());
    player.prepareToPlay(); // harmless on a prepared player
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 0.2; }, kLongWait));
    EXPECT_EQ(player.playbackState(), MoviePlaybackState::Playing);

    // Attached only now, so the journal begins just before the stop and leaves out the notices
    // from loading.
    Journal journal;
    journal.attach(player);
    player.stop();
    ASSERT_TRUE(waitUntil([&] { return journal.finished; }, kLongWait));
    EXPECT_EQ(journal.reason, MovieFinishReason::UserExited);
    EXPECT_FALSE(player.isPreparedToPlay());
}

// Whatever goes wrong, prepareToPlay() itself returns nothing to check; the error arrives as a
// finish notice with its reason. Each case has its own player and journal, so no state passes from
// one to the next.
TEST_F(MpvMoviePlayerTest, FailuresFinishWithError) {
    struct Case {
        const char* name;
        QString url;
        bool referer;
    };
    const Case cases[] = {
        {"missing playlist (404)", media->missingUrl(), true},
        {"no referer (403)", media->hlsUrl(), false},
        {"scheme other than http, https or file", QStringLiteral("ftp://127.0.0.1/a.m3u8"), true},
        {"no scheme", QStringLiteral("lavfi://color"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the referer the player gets default options, which carry no header, so the
        // server's 403 is the failure under test.
        MpvMoviePlayer player(c.url, c.referer ? refererOptions() : MoviePlayerOptions());
        Journal journal;
        journal.attach(player);
        player.setShouldAutoplay(true);
        player.prepareToPlay();
        ASSERT_TRUE(waitUntil([&] { return journal.finished; }, kLongWait));
        EXPECT_EQ(journal.reason, MovieFinishReason::PlaybackError) << journal.text();
        EXPECT_EQ(journal.indexOf("frame"), -1);
        EXPECT_FALSE(player.isPlaying());
    }
}

// ALSA without a sound card (the machines the tests run on): mpv plays the picture alone and
// reports the end of the file as an audio-output error. Played to its end, the file has ended.
// (With a sound card the file plays with sound and ends the same way.)
TEST_F(MpvMoviePlayerTest, WithoutAnAudioDeviceAFilePlayedToItsEndHasEnded) {
    qputenv("VELMORA_MPV_AO", "alsa");
    MpvMoviePlayer player(media->hlsUrl(), refererOptions());
    // Put back right after construction: the test relies on the constructor having read the
    // variable, and later players get the null output again.
    qputenv("VELMORA_MPV_AO", "null");
    Journal journal;
    journal.attach(player);
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 0.5; }, kLongWait))
        << journal.text();
    player.setCurrentPlaybackTime(media_test::kHlsSeconds - 1.0);
    ASSERT_TRUE(waitUntil([&] { return journal.finished; }, kLongWait)) << journal.text();
    EXPECT_EQ(journal.reason, MovieFinishReason::PlaybackEnded) << journal.text();
}

TEST_F(MpvMoviePlayerTest, ShutdownTwiceAndCallsAfterwardAreHarmless) {
    auto player = std::make_unique<MpvMoviePlayer>(media->mp4Url(), refererOptions());
    Journal journal;
    journal.attach(*player);
    player->setShouldAutoplay(true);
    player->prepareToPlay();
    ASSERT_TRUE(waitUntil([&] { return player->isPlaying(); }, kLongWait));
    player->shutdown();
    player->shutdown();
    EXPECT_TRUE(player->isShutDown());
    // Counted after both shutdowns, so notices sent by the shutdown itself are allowed; none may
    // be added by the calls below.
    const size_t seen = journal.events.size();
    player->play();
    player->pause();
    player->prepareToPlay();
    player->setCurrentPlaybackTime(1.0);
    player->setPlaybackRate(1.5f);
    player->stop();
    player->startRecordWithFileName(QStringLiteral("/tmp/never.mp4"));
    player->stopRecord();
    EXPECT_FALSE(player->isRecording());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->playbackState(), MoviePlaybackState::Stopped);
    EXPECT_EQ(player->bufferingProgress(), 0);
    (void)player->currentPlaybackTime();
    (void)player->playableDuration();
    waitUntil([] { return false; }, 200); // a fixed wait: no notice may follow
    EXPECT_EQ(journal.events.size(), seen) << "no notice after shutdown";
    player.reset();

    // The player view shuts the player down and drops it from inside the finish notice.
    auto doomed = std::make_unique<MpvMoviePlayer>(media->missingUrl(), refererOptions());
    bool gone = false;
    // The handler deletes the player that is calling it and then still writes to gone through its
    // own captures. The player must therefore keep a running handler alive until it returns, even
    // when the player itself is already destroyed.
    doomed->addObserver(this, MovieNotification::PlaybackDidFinish, [&](const MovieNotice&) {
        doomed->shutdown();
        doomed.reset();
        gone = true;
    });
    // Registered for the same notice after the handler that deletes the player, so it fails the
    // test if delivery goes on to further observers after the deletion.
    doomed->addObserver(this, MovieNotification::PlaybackDidFinish,
                        [](const MovieNotice&) { ADD_FAILURE() << "delivered after deletion"; });
    doomed->setShouldAutoplay(true);
    doomed->prepareToPlay();
    ASSERT_TRUE(waitUntil([&] { return gone; }, kLongWait));
    // A fixed wait: calls the dead player posted must be dropped, not run.
    waitUntil([] { return false; }, 100);
}

// A screen may drop its player from inside any notice, after a seek included; the player must
// touch nothing of itself afterwards (AddressSanitizer builds report the slip).
TEST_F(MpvMoviePlayerTest, APlayerReleasedFromInsideEachNoticeTouchesNothingAfterwards) {
    struct Case {
        const char* name;
        MovieNotification notice;
        int skip;  // notices of this name let through first
        bool seek; // seek once playing, so that the release follows the seek's restart
    };
    const Case cases[] = {
        {"prepared", MovieNotification::PreparedToPlayDidChange, 0, false},
        {"first load state", MovieNotification::LoadStateDidChange, 0, false},
        {"playable through after the start", MovieNotification::LoadStateDidChange, 1, false},
        {"first playback state", MovieNotification::PlaybackStateDidChange, 0, false},
        {"first frame", MovieNotification::FirstVideoFrameRendered, 0, false},
        {"state back after a seek", MovieNotification::PlaybackStateDidChange, 2, true},
        {"load state after a seek", MovieNotification::LoadStateDidChange, 2, true},
        {"finish", MovieNotification::PlaybackDidFinish, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto player = std::make_unique<MpvMoviePlayer>(media->mp4Url(), refererOptions());
        int seen = 0;
        bool released = false;
        player->addObserver(this, c.notice, [&](const MovieNotice&) {
            // With skip 2 the first two notices pass and the third releases the player: for the
            // playback state these are playing, seeking and the return from the seek. With skip 0
            // the first notice already does it.
            if (seen++ < c.skip)
                return;
            player.reset();
            released = true;
        });
        bool seeked = false;
        player->addObserver(this, MovieNotification::LoadStateDidChange, [&](const MovieNotice&) {
            // The flags are tested before the pointer: in cases without a seek the lambda returns
            // here and never touches player, which the other observer may already have set to
            // null.
            if (!c.seek || seeked || !(player->loadState() & MovieLoadStatePlaythroughOK))
                return;
            // Set before the seek is asked for, so a load notice caused by that seek cannot start
            // another one.
            seeked = true;
            // Seeks to 3.5 s of 4, so that the finish case has only half a second left to play.
            player->setCurrentPlaybackTime(media_test::kMp4Seconds - 0.5);
        });
        player->setShouldAutoplay(true);
        player->prepareToPlay();
        ASSERT_TRUE(waitUntil([&] { return released; }, kLongWait));
        // A fixed wait: calls the released player posted must be dropped, not run.
        waitUntil([] { return false; }, 100);
    }
}

TEST_F(MpvMoviePlayerTest, RecordsThePlayingStreamFromAKeyframe) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.mp4"));
    MpvMoviePlayer player(media->hlsUrl(), refererOptions());
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    player.startRecordWithFileName(path); // refused: not yet playing
    EXPECT_FALSE(player.isRecording());
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 0.4; }, kLongWait));
    player.startRecordWithFileName(QString()); // refused: no name
    EXPECT_FALSE(player.isRecording());
    player.startRecordWithFileName(path);
    EXPECT_TRUE(player.isRecording());
    const double from = player.currentPlaybackTime();
    // Goes past the keyframe at 2 s, so the recording has to run on across a keyframe rather than
    // stay within one group of pictures.
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 2.2; }, kLongWait));
    const double until = player.currentPlaybackTime();
    player.stopRecord();
    player.stopRecord(); // idempotent
    EXPECT_FALSE(player.isRecording());

    FrameExtractor clip(path);
    ASSERT_TRUE(clip.isOpen()) << clip.error().toStdString();
    // From the keyframe at or before the start to the stop.
    const double keyframe =
        std::floor(from / media_test::kKeyframeSeconds) * media_test::kKeyframeSeconds;
    // Started at 0.45 and stopped at 2.25, the clip should last 2.25 s, since floor(0.45 / 2) × 2
    // = 0 puts its beginning at the first keyframe. A clip cut at the start call would last 1.8 s,
    // which the tolerance of 0.25 does not admit.
    EXPECT_NEAR(clip.duration(), until - keyframe, 0.25) << from << " " << until;
    EXPECT_EQ(clip.size(), QSize(320, 180));
    EXPECT_FALSE(clip.frameAt(0).isNull());
}

} // namespace

namespace {

// Collects what the code logs while it lives.
class LogCapture {
public:
    // Qt takes a plain function pointer as message handler, so the lambda can capture nothing and
    // finds its list through the static pointer. Of two captures alive together, the one made last
    // collects the lines. Messages are not passed on to the previous handler.
    LogCapture() {
        s_lines = &lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&,
                                               const QString& text) { s_lines->append(text); });
    }
    ~LogCapture() {
        // The handler goes back first; were the pointer cleared before that, a message logged in
        // between would be written through null.
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    // Matches a whole logged line, not a part of one, so the expected texts must be complete.
    bool has(const QString& text) const { return lines.contains(text); }
    // The recording's own lines, in order (the engine may log others in between).
    QStringList recordingLines() const {
        QStringList ours;
        for (const QString& line : lines)
            if (line.startsWith(QLatin1String("start record")) ||
                line == QLatin1String("stop record") ||
                line == QLatin1String("don't need stopRecord"))
                ours << line;
        return ours;
    }
    QStringList lines;

private:
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous;
};

TEST_F(MpvMoviePlayerTest, RecordingRefusalsAndAStopWithoutRecordingAreLogged) {
    QTemporaryDir dir;
    MpvMoviePlayer player(media->hlsUrl(), refererOptions());
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    ASSERT_TRUE(waitUntil([&] { return player.currentPlaybackTime() > 0.2; }, kLongWait));

    struct Case {
        const char* name;
        QString path;
        bool paused;
        QString logged;
    };
    const QString noMuxer = dir.filePath(QStringLiteral("x.qqq"));
    const QString noFolder = dir.filePath(QStringLiteral("missing/record.mp4"));
    const Case cases[] = {
        {"empty path", QString(), false, QStringLiteral("filename is invalid")},
        {"paused", dir.filePath(QStringLiteral("record.mp4")), true,
         QStringLiteral("is,is->ic,is->paused is invalid")},
        {"no muxer for the name", noMuxer, false,
         QStringLiteral("Could not create output context filename is ") + noMuxer},
        {"folder not there", noFolder, false,
         QStringLiteral("Could not open output file '%1'").arg(noFolder)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pause is finished before the capture begins, so its own log lines do not mix with
        // those of the refused call.
        if (c.paused) {
            player.pause();
            ASSERT_TRUE(waitUntil([&] { return !player.isPlaying(); }, kLongWait));
        }
        LogCapture log;
        player.startRecordWithFileName(c.path);
        EXPECT_FALSE(player.isRecording());
        EXPECT_TRUE(log.has(c.logged)) << log.lines.join(" | ").toStdString();
        // A refused call still logs its opening line, before or after the reason. For the empty
        // path that line ends right after "fileName ", with the trailing space kept.
        EXPECT_TRUE(log.has(QStringLiteral("start record fileName ") + c.path));
        if (c.paused) {
            player.play();
            ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }, kLongWait));
        }
    }
    // The refusal must come before any output file is created.
    EXPECT_FALSE(QFile::exists(noMuxer));

    LogCapture log;
    player.stopRecord();
    // A stop without a recording logs the remark first and then the same closing line as a real
    // stop.
    EXPECT_EQ(log.recordingLines(), (QStringList{"don't need stopRecord", "stop record"}));
    EXPECT_FALSE(player.isRecording());
    EXPECT_TRUE(player.isPlaying()) << "nothing else changes";

    // A real recording's start and stop, then a stop too many.
    const QString path = dir.filePath(QStringLiteral("record.mp4"));
    // Takes over the collecting from log, which is still alive, so the lines of the earlier stop
    // are not in this list.
    LogCapture cycle;
    player.startRecordWithFileName(path);
    EXPECT_TRUE(player.isRecording());
    player.stopRecord();
    player.stopRecord();
    EXPECT_EQ(cycle.recordingLines(), (QStringList{"start record fileName " + path, "stop record",
                                                   "don't need stopRecord", "stop record"}));
}

TEST_F(MpvMoviePlayerTest, ASeekPastTheEndReportsNoPositionBeyondTheDuration) {
    MpvMoviePlayer player(media->mp4Url(), refererOptions());
    Journal journal;
    journal.attach(player);
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    // The targets below are computed from the duration, which is not known until the file has been
    // opened.
    ASSERT_TRUE(waitUntil([&] { return player.duration() > 0; }, kLongWait)) << journal.text();
    for (const double target : {player.duration() + 10, 1e12}) {
        player.setCurrentPlaybackTime(target);
        // Read straight after the call, when the player already reports the target it was given:
        // for a file of 4 s, a seek to 14 must show no more than 4. The huge second target checks
        // the same limit far out of range.
        EXPECT_LE(player.currentPlaybackTime(), player.duration()) << "seeking to " << target;
    }
    ASSERT_TRUE(waitUntil([&] { return journal.finished; }, kLongWait));
    EXPECT_EQ(journal.reason, MovieFinishReason::PlaybackEnded);
    EXPECT_LE(player.currentPlaybackTime(), player.duration());
}

// Playing draws each frame into a buffer the renderer keeps: over dozens of frames, shown by the
// player's view as the program shows them, no more buffers than the renderer keeps are ever
// made, and a frame someone holds (a snapshot) is never drawn over.
TEST_F(MpvMoviePlayerTest, FramesAreDrawnIntoKeptBuffersAndHeldOnesStayAsTheyWere) {
    MpvMoviePlayer player(media->hlsUrl(), refererOptions());
    Journal journal;
    journal.attach(player);
    const auto view = player.view();
    // As the view's own handler does, and each frame's buffer noted: an image keeps its buffer's
    // serial (the upper half of its cache key) however often the buffer is drawn into again.
    std::set<qint64> buffers;
    int frames = 0;
    QImage held;
    QImage heldPixels;
    player.setFrameHandler([&] {
        // This handler takes the place of the view's own, so it has to hand the frame to the view
        // itself; otherwise the view would not hold on to frames as it does in normal use.
        const QImage frame = player.currentFrame();
        view->displayFrame(frame);
        buffers.insert(frame.cacheKey() >> 32);
        if (++frames == 10) {
            held = player.thumbnailImageAtCurrentTime();
            // A deep copy to compare with later. If held shares its pixels with a buffer that is
            // drawn into again, held changes and this copy does not.
            heldPixels = held.copy();
        }
    });
    player.setShouldAutoplay(true);
    player.prepareToPlay();

    constexpr int kFrames = 40;
    // The finish also ends the wait, so a title too short for 40 frames fails at the next check
    // instead of using up the whole timeout.
    ASSERT_TRUE(waitUntil([&] { return frames >= kFrames || journal.finished; }, kLongWait))
        << journal.text();
    ASSERT_GE(frames, kFrames) << "the title ended first: " << journal.text();
    // Were a new buffer made for each frame, the set would hold about 40 serials here instead of
    // at most 3.
    EXPECT_LE(buffers.size(), 3u) << buffers.size() << " buffers for " << frames << " frames";
    ASSERT_FALSE(held.isNull());
    EXPECT_TRUE(held == heldPixels) << "a held frame was drawn over";
    // The current frame must lie in other memory than the held one. constBits() is used because
    // bits() could detach the image and so give a different address by itself.
    EXPECT_NE(player.currentFrame().constBits(), held.constBits());
    // The handler refers to locals declared after player, which are destroyed before it, so it
    // must be removed while they still exist.
    player.setFrameHandler(nullptr);
}

} // namespace
