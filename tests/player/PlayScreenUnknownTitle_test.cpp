// The play screen against the local backend for a title it does not know: after the backend's
// "影片不存在" nothing keeps loading over the empty header.
#include "EnginePlayerViewFixture.h"

#include "kit/ui/ImageView.h"
#include "player/MediaPlayHeaderView.h"
#include "support/Pixels.h"

namespace {

using namespace playertest;

class UnknownTitle : public RealPlayScreenTest {
protected:
    void SetUp() override {
        resetController(QJsonObject{{"localServerPort", 0}});
        media = std::filesystem::path(folder.path().toStdString()) / "media";
        std::filesystem::create_directories(media);
        startPlayBackend(server, media);
        window = makePhoneWindow();
    }
    void TearDown() override {
        closeScreen();
        VazAvaVud::resetForTesting();
    }
};

TEST_F(UnknownTitle, AfterTheBackendsRefusalNothingKeepsLoading) {
    screen = std::make_shared<MediaPlaySubViewController>();
    screen->setMediaId("987654");
    kit::ui::ViewController::setRootViewController(*window, screen);
    window->view()->layoutIfNeeded();
    ASSERT_TRUE(waitFor([] { return toastText() == "影片不存在"; }));
    ASSERT_NE(screen->playView(), nullptr);
    EXPECT_FALSE(shown(screen->playView()->fullLoadingView()));
    EXPECT_FALSE(shown(screen->playView()->loadWebView()));
    const QImage shot = screenshot(QStringLiteral("unknown-title"));
    // Where the two loading animations play, the player is plain black.
    const MediaPlayerView& player = *screen->playView();
    for (const QRect& r : {pixels::frameOf(player.fullLoadingImageView(), shot),
                           pixels::frameOf(player.loadWebView(), shot)}) {
        EXPECT_FALSE(r.isEmpty());
        EXPECT_EQ(pixels::colourIn(shot, r, Qt::black), r.width() * r.height())
            << "no loading animation is drawn in the player";
    }
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(screen->mediaHeaderView()->commentBtn(), shot)),
              0)
        << "the empty header is still drawn under the player";
}

} // namespace
