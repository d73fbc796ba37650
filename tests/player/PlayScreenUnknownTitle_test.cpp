// The play screen against the local backend for a title it does not know: after the backend's
// "影片不存在" nothing keeps loading over the empty header.
#include "EnginePlayerViewFixture.h"

#include "kit/ui/ImageView.h"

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
    screenshot(QStringLiteral("unknown-title"));
}

} // namespace
