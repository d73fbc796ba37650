// The player view's captures on the scripted player and the virtual clock, with real GIF
// conversions of a clip the scripted engine "records": short and accepted holds, the 10-second
// limit, the ends of a touch, a press while paused, a refused start; the picture; the preview's
// close and the embedded layout; a second capture replacing both files; screenshots.
#include "CaptureClips.h"
#include "PlayerFixture.h"

#include "app/OrientationControl.h"
#include "kit/core/AppPaths.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "player/CustRecordTimerView.h"
#include "promo/VerGifBrowerView.h"

#include <QImageReader>

namespace playertest {
namespace {

using kit::ui::ControlEvent;

// Both capture files sit in the app's library folder under fixed names, so each capture uses the
// same two paths and a file left by an earlier one would be found by the next.
QString libraryFile(const QString& name) {
    return QDir(kit::AppPaths::library()).filePath(name);
}
QString videoFile() {
    return libraryFile(QStringLiteral("record.mp4"));
}
QString gifFile() {
    return libraryFile(QStringLiteral("record.gif"));
}
// Decodes the file frame by frame until the reader has nothing left or returns a null image. A
// missing or unreadable file therefore counts 0, and a file cut short counts only the frames that
// decode.
int gifFrames(const QString& path) {
    QImageReader reader(path);
    int frames = 0;
    while (reader.canRead() && !reader.read().isNull())
        ++frames;
    return frames;
}

// Runs the view's capture buttons against the scripted player. playingFullScreen() must come first
// in a test, because it makes the view and player that hold(), waitForConversion() and the
// on-screen checks work on. The scripted player supplies the "recording" by copying a prepared
// clip, so the GIF's length depends on the clip and not on how long the button is held.
class CaptureTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on clips that
        // could not be prepared; TearDown still runs.
        ASSERT_TRUE(CaptureClips::shared().error.isEmpty())
            << CaptureClips::shared().error.toStdString();
        // The device orientation is static state shared by all tests in the process, so it is set
        // before each test and put back in TearDown.
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
        QFile::remove(videoFile());
        QFile::remove(gifFile());
    }
    void TearDown() override {
        // Uses the window, so it has to come before the base class's TearDown.
        window->setLandscape(false);
        OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
        PlayerTest::TearDown();
    }

    // A player view in full screen over a playing scripted player whose recordings are `clip`.
    kit::FakeMoviePlayer&
    playingFullScreen(const QString& clip = CaptureClips::shared().shortClip) {
        // Forgets the players of earlier calls, so that waitForPlayers(1) below waits for the
        // player of this view. A test that loops over cases calls this once per case.
        players.clear();
        // Without this, files from the previous case would be counted by the start hook as if the
        // view had failed to remove them.
        QFile::remove(videoFile());
        QFile::remove(gifFile());
        makeView();
        loadEpisode(series(2));
        EXPECT_TRUE(waitForPlayers(1));
        kit::FakeMoviePlayer& p = last();
        p.setDuration(3600);
        QImage frame(QSize(320, 180), QImage::Format_RGB32);
        frame.fill(QColor(60, 90, 70));
        p.setFrame(frame);
        p.becomeReady();
        // Stands in for the engine writing its recording. The hook outlives this call, so it keeps
        // its own copy of the clip's path.
        p.onRecordingStarted = [this, clip](const QString& path) {
            // The check comes before the copy, which itself creates the video file. A start adds
            // at most 1, even when both old files are still there.
            startsFoundOldFiles += QFile::exists(videoFile()) || QFile::exists(gifFile());
            QFile::copy(clip, path);
        };
        view->fullBtnClick(&view->fullBtn());
        window->setLandscape(true);
        view->setFrame(QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
        advance(1000);
        // The controls start out visible, so a later check that they are hidden shows that the
        // view hid them.
        view->crollerView().setHidden(false);
        return p;
    }
    // Holds the GIF button for `firings` steps of the countdown (the first comes at once).
    void hold(int firings) {
        // Presses without releasing; the caller sends the release. The steps are 100 ms apart and
        // the first needs no wait, so hold(30) moves the clock by 0 + 29 * 100 = 2900 ms yet gives
        // 30 firings, a countdown of 3.0 s.
        view->gifBtn().sendActions(ControlEvent::TouchDown);
        advance(0);
        if (firings > 1)
            advance(100 * std::int64_t(firings - 1));
    }
    // Lets a running conversion answer (it works on a global queue) and the step after it run.
    // A conversion of 120 frames takes a few seconds of CPU: a busy machine stretches it many
    // times over, so its answer is waited for up to a minute.
    bool waitForConversion() {
        // Either answer ends the wait, the preview or the failure toast, so a true result does not
        // mean that a GIF was made. Callers check the outcome themselves.
        const bool answered = waitFor(
            [&] { return previewOnScreen() || toastText() == QStringLiteral("gif生成失败"); },
            60000);
        QCoreApplication::processEvents();
        return answered;
    }
    // The preview object can exist without being on screen, as after its close button, so its
    // parent is checked as well as its existence.
    bool previewOnScreen() const {
        return view->hasVerGifBrowerView() && view->verGifBrowerView()->superview() == view.get();
    }
    bool overlayOnScreen() const {
        return view->hasRecordView() && view->recordView()->superview() != nullptr;
    }
    // True only when all four parts are hidden. Expecting false therefore proves just that at
    // least one of them is showing.
    bool controlsHidden() const {
        return view->playTopView().isHidden() && view->playBottomView().isHidden() &&
               view->lockScreenBtn().isHidden() && view->playCenterView().isHidden();
    }

    // Recording starts that found a file of an earlier capture. playingFullScreen() does not reset
    // it, so it adds up over the whole test.
    int startsFoundOldFiles = 0;
};

// Each case makes a fresh view and player, holds the button, checks the state while it is down,
// then releases it and checks the outcome. A case that is too short stops there; the others go on
// through the conversion to the hiding of the controls.
TEST_F(CaptureTest, HoldingTheGifButton) {
    enum class Outcome { TooShort, Gif, Failed };
    struct Case {
        const char* name;
        int firings;
        ControlEvent release;
        bool pausedBefore;
        bool refuse;
        Outcome outcome;
    };
    // The first two cases sit on either side of the 3-second minimum: 29 firings count 2.9 s and
    // are refused, 30 count 3.0 s and are accepted. 110 firings run past the 10-second limit. The
    // paused case holds for 40, long enough by itself, yet ends as too short because nothing was
    // recorded.
    const Case cases[] = {
        {"released after 29 firings", 29, ControlEvent::TouchUpInside, false, false,
         Outcome::TooShort},
        {"released after 30 firings", 30, ControlEvent::TouchUpInside, false, false, Outcome::Gif},
        {"the limit, then the release", 110, ControlEvent::TouchUpInside, false, false,
         Outcome::Gif},
        {"released outside the button", 30, ControlEvent::TouchUpOutside, false, false,
         Outcome::Gif},
        {"touch cancelled", 30, ControlEvent::TouchCancel, false, false, Outcome::Gif},
        {"pressed while paused", 40, ControlEvent::TouchUpInside, true, false, Outcome::TooShort},
        {"the engine refused the start", 30, ControlEvent::TouchUpInside, false, true,
         Outcome::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FakeMoviePlayer& p = playingFullScreen();
        p.refuseRecording = c.refuse;
        if (c.pausedBefore)
            view->pasueMedia();
        // Taken after the case's own pause, so the differences below count only what the capture
        // does.
        const int pausesBefore = p.pauseCount;
        const int playsBefore = p.playCount;

        hold(c.firings);
        EXPECT_TRUE(controlsHidden()) << "hidden while the button is down";
        EXPECT_FALSE(view->gifBtn().isHidden());
        // The view's flag follows the button and not the engine: it is still set when the engine
        // refused the start and after the limit has already ended the recording, and the release
        // clears it.
        EXPECT_EQ(view->isRecording(), !c.pausedBefore);
        EXPECT_EQ(p.recordingPath.isEmpty(), c.pausedBefore || c.refuse)
            << "a recording only while playing";
        if (c.pausedBefore) {
            EXPECT_FALSE(overlayOnScreen());
        }
        if (c.firings > 100) {
            // The limit ended the recording while the finger is still down.
            EXPECT_EQ(view->recordView()->titleLabel().text(), QStringLiteral("正在生成gif..."));
            EXPECT_EQ(p.stopRecordCount, 1);
            EXPECT_EQ(p.pauseCount, pausesBefore + 1);
        }

        view->gifBtn().sendActions(c.release);
        EXPECT_FALSE(view->isRecording());
        EXPECT_FALSE(controlsHidden()) << "shown again at the release";
        // Holds for every case. A press while paused still sends one stop at its release, and
        // after the limit the release must not add a second.
        EXPECT_EQ(p.stopRecordCount, 1) << "the engine is told to stop once";
        if (c.outcome == Outcome::TooShort) {
            EXPECT_EQ(toastText(), QStringLiteral("长按录制GIF,录制时间不能小于3秒"));
            EXPECT_EQ(p.pauseCount, pausesBefore) << "playback not paused";
            EXPECT_FALSE(overlayOnScreen());
            EXPECT_NE(view->recordView()->titleLabel().text(), QStringLiteral("正在生成gif..."))
                << "nothing converted";
            EXPECT_FALSE(QFile::exists(gifFile()));
            EXPECT_FALSE(previewOnScreen());
            continue;
        }
        // An accepted capture pauses playback. In the limit case that pause came with the limit,
        // so the release must leave the count alone.
        EXPECT_EQ(p.pauseCount, pausesBefore + 1) << "paused once, converted once";
        EXPECT_TRUE(view->isRecordEnd());
        ASSERT_TRUE(waitForConversion());
        EXPECT_FALSE(overlayOnScreen());
        if (c.outcome == Outcome::Gif) {
            ASSERT_TRUE(previewOnScreen());
            EXPECT_TRUE(view->verGifBrowerView()->isShow());
            EXPECT_EQ(view->verGifBrowerView()->gifPath(), gifFile());
            EXPECT_TRUE(view->verGifBrowerView()->wxTimeBtn().isHidden());
            // The length of the short clip's GIF, the same for a hold of 30 firings and one of
            // 110, since the clip is copied whole.
            EXPECT_EQ(gifFrames(gifFile()), 120);
            EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Paused);
        } else {
            EXPECT_FALSE(previewOnScreen());
            EXPECT_EQ(toastText(), QStringLiteral("gif生成失败"));
            // The refused start never copied a clip, so the conversion has no input and fails.
            // There is no preview to close in that case, so the view has to resume playback
            // itself.
            EXPECT_FALSE(QFile::exists(videoFile()));
            EXPECT_EQ(p.playCount, playsBefore + 1) << "playback resumed";
            EXPECT_TRUE(p.isPlaying());
        }
        // One millisecond before the 4 seconds are up, the controls must still be visible.
        advance(3999);
        EXPECT_FALSE(view->crollerView().isHidden());
        advance(600); // 4 s, and the fade
        EXPECT_TRUE(view->crollerView().isHidden()) << "controls hidden 4 s later";
        // Checked again at the end, so that a countdown or limit still running after the release
        // would show up as an extra stop or pause.
        EXPECT_EQ(p.stopRecordCount, 1);
        EXPECT_EQ(p.pauseCount, pausesBefore + 1);
    }
}

TEST_F(CaptureTest, ASecondCaptureReplacesBothFiles) {
    playingFullScreen(CaptureClips::shared().shortClip);
    hold(35);
    view->gifBtn().sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitForConversion());
    ASSERT_TRUE(previewOnScreen());
    EXPECT_EQ(gifFrames(gifFile()), 120);
    // Closing the preview resumes playback, which the second capture needs: a press while paused
    // starts no recording.
    view->verGifBrowerView()->cancelBtn().sendActions(ControlEvent::TouchUpInside);
    EXPECT_TRUE(last().isPlaying());

    // The same player now records the long clip, so the two GIFs differ in length.
    last().onRecordingStarted = [this](const QString& path) {
        startsFoundOldFiles += QFile::exists(videoFile()) || QFile::exists(gifFile());
        QFile::copy(CaptureClips::shared().longClip, path);
    };
    hold(35);
    view->gifBtn().sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(waitForConversion());
    ASSERT_TRUE(previewOnScreen());
    // 160 frames can only come from the long clip. QFile::copy does not overwrite, so a video left
    // from the first capture would block the new one and give 120 again.
    EXPECT_EQ(gifFrames(gifFile()), 160) << "the new clip's GIF";
    EXPECT_EQ(startsFoundOldFiles, 0) << "each recording starts without the previous files";
}

TEST_F(CaptureTest, ThePicturePausesAndClosingThePreviewResumes) {
    kit::FakeMoviePlayer& p = playingFullScreen();
    QImage frame(QSize(320, 180), QImage::Format_RGB32);
    // A colour other than the one set by playingFullScreen(), so the comparison below proves that
    // the picture was taken from the current frame.
    frame.fill(QColor(200, 40, 40));
    p.setFrame(frame);
    view->pictureBtn().sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(previewOnScreen());
    VerGifBrowerView& preview = *view->verGifBrowerView();
    EXPECT_EQ(preview.frame(), kit::ui::Screen::mainBounds());
    EXPECT_TRUE(preview.isShow());
    EXPECT_EQ(preview.curImage(), frame);
    EXPECT_FALSE(preview.wxTimeBtn().isHidden()) << "three buttons for a picture";
    EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Paused);
    const int plays = p.playCount;
    preview.cancelBtn().sendActions(ControlEvent::TouchUpInside);
    EXPECT_FALSE(previewOnScreen());
    EXPECT_EQ(p.playCount, plays + 1);
    EXPECT_TRUE(p.isPlaying());

    // Leaving full screen with the preview open removes it and playback goes on; a preview
    // closed before does not resume playback the user paused since.
    view->pictureBtn().sendActions(ControlEvent::TouchUpInside);
    ASSERT_TRUE(previewOnScreen());
    view->leftBack(&view->leftBtnClick());
    EXPECT_FALSE(view->fullScreen());
    EXPECT_FALSE(previewOnScreen());
    EXPECT_TRUE(p.isPlaying());
    // Back to full screen with no preview open and playback paused by the user; leaving must not
    // start it.
    view->fullBtnClick(&view->fullBtn());
    view->pasueMedia();
    view->leftBack(&view->leftBtnClick());
    EXPECT_FALSE(p.isPlaying());
}

// The countdown view goes away with full screen, but the recording and its limit go on without it.
TEST_F(CaptureTest, LeavingFullScreenMidRecordingRemovesTheCountdownOnly) {
    kit::FakeMoviePlayer& p = playingFullScreen();
    hold(20);
    ASSERT_TRUE(overlayOnScreen());
    // The player's swipes wait while the countdown is on screen.
    p.seeks.clear();
    // A horizontal drag of 200 points, from x = 150 to x = 350, across the player.
    for (const auto& [phase, x] : {std::pair{kit::ui::TouchPhase::Began, 150.0},
                                   {kit::ui::TouchPhase::Moved, 250.0},
                                   {kit::ui::TouchPhase::Moved, 350.0},
                                   {kit::ui::TouchPhase::Ended, 350.0}})
        window->sendTouch(phase, QPointF(x, 290));
    EXPECT_TRUE(view->centerProgressSubview().isHidden());
    EXPECT_TRUE(p.seeks.empty());
    view->leftBack(&view->leftBtnClick());
    EXPECT_FALSE(overlayOnScreen());
    EXPECT_TRUE(p.isRecording()) << "the recording runs on";
    // 20 firings from the hold and 81 more make 101, enough to reach the 10-second limit.
    advance(100 * 81); // the limit
    EXPECT_EQ(p.stopRecordCount, 1);
    ASSERT_TRUE(waitForConversion());
    // The finger lifts only after the conversion is done, and this late release must not stop the
    // engine again.
    view->gifBtn().sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(p.stopRecordCount, 1);
}

TEST_F(CaptureTest, Screenshots) {
    playingFullScreen();
    // 25 firings of 0.1 s each, hence "2.5S" on the label.
    hold(25);
    EXPECT_EQ(view->recordView()->timerLabel().text(), QStringLiteral("2.5S"));
    const QImage countdown = screenshot("gif_countdown_2.5S");
    // The countdown's time is written, light on the dark player.
    EXPECT_GT(pixels::lightIn(countdown, pixels::frameOf(view->recordView()->timerLabel(), countdown), 180),
              20);
    // Ten more firings bring the count to 35, or 3.5 s, so the release is accepted and a
    // conversion starts.
    advance(1000);
    view->gifBtn().sendActions(ControlEvent::TouchUpInside);
    EXPECT_EQ(view->recordView()->titleLabel().text(), QStringLiteral("正在生成gif..."));
    const QImage making = screenshot("gif_making");
    EXPECT_GT(pixels::lightIn(making, pixels::frameOf(view->recordView()->titleLabel(), making), 180),
              50);
    ASSERT_TRUE(waitForConversion());
    ASSERT_TRUE(previewOnScreen());
    advance(100); // an animation frame or two
    const QImage preview = screenshot("gif_preview");
    // The preview covers what was there before with its own picture and buttons.
    EXPECT_GT(pixels::differIn(making, preview, pixels::frameOf(*view->verGifBrowerView(), preview)),
              10000);
    view->verGifBrowerView()->cancelBtn().sendActions(ControlEvent::TouchUpInside);
    QImage frame(QSize(320, 180), QImage::Format_RGB32);
    frame.fill(QColor(40, 120, 200));
    last().setFrame(frame);
    view->pictureBtn().sendActions(ControlEvent::TouchUpInside);
    const QImage picture = screenshot("picture_preview");
    // The captured frame is what the picture preview shows.
    EXPECT_GT(pixels::colourIn(picture, picture.rect(), QColor(40, 120, 200), 8), 10000);
    // The same count on the GIF preview finds nothing, so the blue found above comes from the new
    // frame and not from the preview's own controls.
    EXPECT_EQ(pixels::colourIn(preview, preview.rect(), QColor(40, 120, 200), 8), 0);
}

} // namespace
} // namespace playertest
