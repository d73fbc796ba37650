// Casting end to end: the thin play screen plays a title from the local backend with libmpv,
// and a real renderer (gmediarender) waits in the test's network namespace. The full-screen cast
// button lists it, a tap connects, and the overlay follows what the renderer reports (its name,
// "投屏播放中", advancing times); pause, resume, the slider and the volume reach it, the next
// episode goes to it, and stop hides the overlay. Then the portrait path through the screen's
// receiver list does the same.
#include "CastTestNet.h"
#include "player/RealPlayFixture.h"

#include "BackendServer.h"
#include "app/ApplicationHooks.h"
#include "app/ScreenRouter.h"
#include "app/VazAvaVud.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/SecretStore.h"
#include "kit/core/Settings.h"
#include "kit/media/MoviePlayer.h"
#include "kit/media/MoviePlayerFactory.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "player/AlertListView.h"
#include "player/LBLinkManager.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "player/QZSlider.h"
#include "player/VerLinkOptionView.h"
#include "store/QRXDao.h"
#include "support/HlsFixture.h"
#include "support/Pixels.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace playertest;
using cast_test::spinUntil;
using testsupport::HlsFixture;

constexpr int kWait = 20'000;
const QString kRenderer = QStringLiteral("Velmora demo TV");

// Seconds of a "mm:ss" or "hh:mm:ss" label.
int seconds(const QString& text) {
    int total = 0;
    for (const QString& part : text.split(':'))
        total = total * 60 + part.toInt();
    return total;
}

// The casting overlay in a picture: its own grey over the whole player, so no video shows,
// and the renderer's name in light letters.
void expectOverlayDrawn(MediaPlayerView& player, const QImage& shot) {
    const QRect overlay = pixels::frameOf(player.lblinkSubView(), shot);
    EXPECT_GT(pixels::colourIn(shot, overlay, QColor("#333333")),
              overlay.width() * overlay.height() / 2)
        << "the casting overlay covers the video";
    const QRect name = pixels::frameOf(player.linServerTitleLabel(), shot);
    EXPECT_GT(pixels::lightIn(shot, name, 180), name.width() * name.height() / 100)
        << "the renderer's name is drawn";
}

class PlayerCastEndToEnd : public RealPlayScreenTest {
protected:
    void SetUp() override {
        const QString reason = cast_test::unavailableReason();
        if (!reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        resetController(QJsonObject{{"localServerPort", 0},
                                    {"cast.interfaces", QJsonArray{cast_test::netInterface()}}});
        LBLinkManager::installSender(nullptr); // the real sender

        // Title 1011: a 20 s first episode, a 6 s second one.
        media = fs::path(folder.path().toStdString()) / "media";
        copyFolder(HlsFixture::hundredSegments().dir, media / "demo05");
        copyFolder(HlsFixture::plain().dir, media / "demo06");
        startPlayBackend(server, media, kWait);

        renderer = std::make_unique<cast_test::Renderer>(kRenderer);
        ASSERT_TRUE(renderer->started()) << renderer->log().toStdString();

        window = makePhoneWindow();
        screen = std::make_shared<MediaPlaySubViewController>();
        screen->setMediaId("1011");
        kit::ui::ViewController::setRootViewController(*window, screen);
        window->view()->layoutIfNeeded();
        ASSERT_TRUE(spinUntil([&] { return playing(); }, kWait));
    }

    void TearDown() override {
        if (!server)
            return;
        LBLinkManager::manager().stop();
        LBLinkManager::installSender(nullptr);
        if (screen && screen->playView())
            screen->goBack();
        if (window)
            kit::ui::ViewController::setRootViewController(*window, nullptr);
        screen.reset();
        window.reset();
        renderer.reset();
        stopPlayBackend(*server, 5000);
        kit::Settings::standard().remove("cast.interfaces");
        VazAvaVud::resetForTesting();
    }

    MediaPlayerView& player() { return *screen->playView(); }
    // Taps the row of the renderer once the list shows it.
    bool tapRenderer(kit::ui::TableView& table, const std::vector<kit::CastReceiverPtr>& found) {
        int row = -1;
        if (!spinUntil(
                [&] {
                    for (std::size_t i = 0; i < found.size(); ++i)
                        if (found[i]->displayName() == kRenderer)
                            row = int(i);
                    return row >= 0;
                },
                kWait))
            return false;
        window->view()->layoutIfNeeded();
        const QRectF r = table.rectForRowAtIndexPath({0, row});
        window->tap(table.convertPointTo(r.center(), nullptr));
        return true;
    }
    bool statusIs(const char* text) {
        return spinUntil([&] { return player().linkPlayStatusLabel().text() == text; }, kWait);
    }
    // Waits for the position label to pass `at` seconds.
    bool positionPasses(int at) {
        return spinUntil([&] { return seconds(player().curPlayTimeLabel().text()) > at; }, kWait);
    }
    unsigned rendererVolume() {
        auto* r =
            dynamic_cast<kit::UpnpCastReceiver*>(LBLinkManager::manager().lelinkService().get());
        if (!r)
            return 0;
        unsigned volume = 0;
        bool done = false;
        kit::upnp::callAction(
            r->rendering.get(),
            gupnp_service_proxy_action_new("GetVolume", "InstanceID", G_TYPE_UINT, 0u, "Channel",
                                           G_TYPE_STRING, "Master", nullptr),
            nullptr, [&](const kit::upnp::ActionResult& result) {
                if (result.error.isEmpty())
                    gupnp_service_proxy_action_get_result(result.action, nullptr, "CurrentVolume",
                                                          G_TYPE_UINT, &volume, nullptr);
                done = true;
            });
        spinUntil([&] { return done; }, 5000);
        return volume;
    }
    std::unique_ptr<cast_test::Renderer> renderer;
};

TEST_F(PlayerCastEndToEnd, FullScreenCastsControlsTheRendererAndStops) {
    window->setLandscape(true);
    player().fullBtnClick(&player().fullBtn());
    ASSERT_TRUE(spinUntil([&] { return player().fullScreen(); }, kWait));
    player().verLinkBtnClicknew();
    VerLinkOptionView& panel = player().verLinkView();
    ASSERT_TRUE(tapRenderer(panel.tableView(), panel.linkServices()));

    ASSERT_TRUE(statusIs("投屏播放中")) << player().linkPlayStatusLabel().text().toStdString();
    EXPECT_EQ(player().linServerTitleLabel().text(), kRenderer);
    EXPECT_FALSE(player().lblinkSubView().isHidden());
    EXPECT_TRUE(VazAvaVud::defaultObj().mediaIslinking());
    EXPECT_FALSE(playing()); // the local player waits while the television plays
    EXPECT_EQ(panel.superview(), nullptr);
    ASSERT_TRUE(positionPasses(1));
    EXPECT_EQ(seconds(player().totalPlayTimeLabel().text()), 20);
    expectOverlayDrawn(player(), screenshot("cast_end_to_end_full"));

    player().linkPlayBtnClick(&player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏暂停"));
    player().linkPlayBtnClick(&player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏播放中"));

    player().linkSlider().setValue(0.6);
    player().linSliderValueChanged();
    ASSERT_TRUE(positionPasses(11));

    player().setLbVolume(35);
    player().heightVolumeBtnClick();
    EXPECT_TRUE(spinUntil([&] { return rendererVolume() == 40; }, kWait));

    // The next episode (6 s) goes to the television.
    player().netxMediaBtnClick();
    ASSERT_TRUE(
        spinUntil([&] { return seconds(player().totalPlayTimeLabel().text()) == 6; }, kWait));

    player().stopLinkPlayBtnClick();
    EXPECT_TRUE(player().lblinkSubView().isHidden());
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
    window->setLandscape(false);
}

TEST_F(PlayerCastEndToEnd, ThePortraitListConnectsAndTheOverlayFollows) {
    player().lbLinkBtnClick();
    AlertListView& list = screen->linkView();
    ASSERT_TRUE(tapRenderer(list.tableView(), list.linkServices()));
    ASSERT_TRUE(statusIs("投屏播放中")) << player().linkPlayStatusLabel().text().toStdString();
    EXPECT_EQ(player().linServerTitleLabel().text(), kRenderer);
    ASSERT_TRUE(spinUntil([&] { return list.superview() == nullptr; }, kWait));
    ASSERT_TRUE(positionPasses(1));
    expectOverlayDrawn(player(), screenshot("cast_end_to_end_embedded"));
    player().linkPlayBtnClick(&player().linkPlayBtn());
    ASSERT_TRUE(statusIs("投屏暂停"));
    player().stopLinkPlayBtnClick();
    EXPECT_TRUE(player().lblinkSubView().isHidden());
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
}

} // namespace
