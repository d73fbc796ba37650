// A GIF capture end to end with libmpv, headless: the player view plays an HLS title from a
// loopback server that refuses requests without the referer, the GIF button is held through
// touches on the window until the engine reports 4 s more of playback, and the preview then
// shows the animated record.gif; closing it resumes playback.
#include "RealPlayFixture.h"

#include "app/ApplicationHooks.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "kit/core/AppPaths.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/CollectionModel.h"
#include "model/MediaModel.h"
#include "model/UserModel.h"
#include "net/QZRequestManager.h"
#include "player/MediaPlayerDelegate.h"
#include "player/MediaPlayerView.h"
#include "promo/VerGifBrowerView.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

#include <gtest/gtest.h>

namespace {

using namespace playertest;

// The same value goes to the application as the referer to send and to the server as the one to
// require, so the title plays only if the player passes it on.
const QString kReferer = QStringLiteral("https://www.velmora.example/");

// It overrides nothing, so every callback falls to the base class's own body.
class QuietOwner : public MediaPlayerDelegate {};

// Serves the event loop until `done` or the deadline (real input and output).
bool waitFor(const std::function<bool()>& done, int ms = 30'000) {
    return testsupport::waitFor(done, ms);
}

// A frame is expressed in the superview's coordinates, so the superview does the conversion. The
// view needs a superview and a finished layout, or the touch lands elsewhere.
QPointF centreInWindow(const kit::ui::View& v) {
    return v.superview()->convertRectTo(v.frame(), nullptr).center();
}

class CaptureEndToEnd : public ::testing::Test {
protected:
    // The null audio output lets mpv run on a machine without a sound device. It is set before the
    // first test, and so before any player is made.
    static void SetUpTestSuite() { qputenv("VELMORA_MPV_AO", "null"); }

    void SetUp() override {
        resetController();
        VazAvaVud& app = VazAvaVud::defaultObj();
        app.setScreenRouter(std::make_shared<PlayScreenOnTop>());
        app.setNetType(3);
        app.setNowSecret(QStringLiteral("?key=K1"));
        app.setPlayRef(kReferer);
        app.setLocalSeverPath(QStringLiteral("127.0.0.1:1"));
        server = std::make_unique<testsupport::TestMediaServer>(testsupport::HlsFixture::root());
        server->setRequiredReferer(kReferer.toStdString());

        window = makePhoneWindow();
        root = std::make_shared<kit::ui::ViewController>();
        kit::ui::ViewController::setRootViewController(*window, root);
        // A file left by an earlier run would pass the later checks, so it is removed; the one
        // read afterwards must come from this capture.
        QFile::remove(QDir(kit::AppPaths::library()).filePath(QStringLiteral("record.gif")));
    }

    // The view goes first, its player shut down while the window and the server still exist, so no
    // segment is requested from a stopped server. The check covers a test that ended before making
    // its view. The orientation is put back before the window is destroyed.
    void TearDown() override {
        if (view) {
            view->removeNtf();
            view->shutDownMedia();
            view->removeFromSuperview();
            view.reset();
        }
        window->setLandscape(false);
        kit::ui::ViewController::setRootViewController(*window, nullptr);
        root.reset();
        window.reset();
        server->stop();
        VazAvaVud::resetForTesting();
    }

    // It is looked up at each use and may be null before the view or its player exists, so the
    // first wait tests it before asking anything of it.
    kit::MoviePlayer* player() const { return view ? view->player().get() : nullptr; }

    // The view gets a plain pointer to the owner. Members are destroyed in reverse order, so being
    // declared before the view keeps the owner alive longer.
    QuietOwner owner;
    std::unique_ptr<testsupport::TestMediaServer> server;
    std::unique_ptr<kit::ui::Window> window;
    std::shared_ptr<kit::ui::ViewController> root;
    std::shared_ptr<MediaPlayerView> view;
};

TEST_F(CaptureEndToEnd, HoldingTheGifButtonForFourSecondsShowsTheAnimatedClip) {
    view = std::make_shared<MediaPlayerView>(QRectF(0, 0, 375, 375.0 * 9 / 16));
    view->setDelegate(&owner);
    root->view()->addSubview(view);
    auto title = std::make_shared<model::MediaModel>();
    title->vod_id = QStringLiteral("1011");
    title->vod_name = QStringLiteral("锦绣山河");
    title->playBackRate = 1;
    auto episode = std::make_shared<model::CollectionModel>();
    episode->title = QStringLiteral("第1集");
    episode->url = QString::fromStdString(server->url(testsupport::HlsFixture::plain().urlPath()));
    title->play_urls.push_back(episode);
    view->setModel(title);
    view->setMedia_id(title->vod_id);
    view->setMediaName(title->vod_name);
    view->setCollectionModel(episode);
    view->mediaPlayerLoadUrl(episode->url, 0, 0);
    // Playing alone is not enough: a positive duration shows that the playlist has been read.
    ASSERT_TRUE(
        waitFor([&] { return player() && player()->isPlaying() && player()->duration() > 0; }));

    view->fullBtnClick(&view->fullBtn());
    window->setLandscape(true);
    // The size is read after the turn to landscape, so the view takes the screen as it is then.
    view->setFrame(QRectF(QPointF(0, 0), kit::ui::Screen::mainBounds().size()));
    ASSERT_TRUE(waitFor([&] { return !view->centerRightSubview().isHidden(); }));
    // The controls are shown by hand because a hidden view takes no touches. The layout pass must
    // come before the button's centre is computed.
    view->crollerView().setHidden(false);
    window->view()->layoutIfNeeded();

    const QPointF gifButton = centreInWindow(view->gifBtn());
    // The hold is measured in playback position, not in elapsed time, so a slow machine waits
    // longer and does not get a shorter clip.
    const double pressedAt = player()->currentPlaybackTime();
    window->sendTouch(kit::ui::TouchPhase::Began, gifButton);
    ASSERT_TRUE(view->isRecording());
    ASSERT_TRUE(player()->isRecording());
    ASSERT_TRUE(waitFor([&] { return player()->currentPlaybackTime() >= pressedAt + 4; }));
    // Recording stops with the release in both the view and the engine, but the preview comes
    // later and has to be waited for.
    window->sendTouch(kit::ui::TouchPhase::Ended, gifButton);
    EXPECT_FALSE(view->isRecording());
    EXPECT_FALSE(player()->isRecording());

    ASSERT_TRUE(waitFor([&] {
        return view->hasVerGifBrowerView() && view->verGifBrowerView()->superview() == view.get();
    }));
    VerGifBrowerView& preview = *view->verGifBrowerView();
    const QString gif = QDir(kit::AppPaths::library()).filePath(QStringLiteral("record.gif"));
    EXPECT_EQ(preview.gifPath(), gif);
    // The frames are counted from the file itself, independently of the preview. The loop ends at
    // the first frame that cannot be read. At least 120 frames over 4 s means 30 a second.
    QImageReader reader(gif);
    int frames = 0;
    while (reader.canRead() && !reader.read().isNull())
        ++frames;
    EXPECT_GE(frames, 120);
    // The clip is read and decoded off the main thread.
    EXPECT_TRUE(waitFor([&] { return preview.imageView().animatedImage().frames.size() >= 120u; }))
        << "shown animated: " << preview.imageView().animatedImage().frames.size() << " frames";
    EXPECT_FALSE(player()->isPlaying()) << "paused under the preview";

    window->view()->layoutIfNeeded();
    // The preview leaves at once, while the engine resumes in its own time, hence the wait. The
    // reference is used after the removal, so the player view has to keep the preview alive.
    window->tap(centreInWindow(preview.cancelBtn()));
    EXPECT_EQ(preview.superview(), nullptr);
    EXPECT_TRUE(waitFor([&] { return player()->isPlaying(); }));
}

} // namespace
