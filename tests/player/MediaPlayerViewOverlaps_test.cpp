// What the player view keeps apart on screen, on the real engine: the first-use tip of full
// screen and the replay view of an ended episode (closing the tip never restarts that episode),
// the next-episode tip and the corner advertisement, and the casting panel and that
// advertisement.
#include "EnginePlayerViewFixture.h"

#include "kit/ui/Button.h"
#include "promo/MediaPlayingAdSubview.h"
#include "support/Pixels.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace playertest;

class OverlapsOnEngine : public EnginePlayerViewTest {
protected:
    // A red corner advertisement due from the first second to the 60th.
    void serveCornerAdvertisement() {
        QImage red(80, 80, QImage::Format_RGB32);
        red.fill(QColor(220, 20, 20));
        std::filesystem::create_directories(media / "ad");
        ASSERT_TRUE(red.save(QString::fromStdString((media / "ad" / "bottom.png").string())));
        VazAvaVud& app = VazAvaVud::defaultObj();
        app.setBottomAdData(
            QJsonObject{{"id", "23"},
                        {"play_ad_type", "0"},
                        {"play_ad_url", served("/ad/bottom.png")},
                        {"ad_time", QJsonArray{QJsonObject{{"begin", 1}, {"end", 60}}}}});
        app.setHasBottomAd(true);
    }

    // Runs the playing episode to its end.
    void endEpisode() {
        player()->setCurrentPlaybackTime(player()->duration() - 0.3);
        ASSERT_TRUE(waitFor([&] { return view->isPlayEnd(); }));
    }
};

TEST_F(OverlapsOnEngine, TheFirstUseTipNeverCoversAnEndedEpisodeNorRestartsIt) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setIsFirstUseApp(true);
    loadEpisode(served("/plain/index.m3u8"));
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    endEpisode();
    ASSERT_TRUE(shown(view->centerReplaySUbview()));

    // Full screen over the ended episode (the replay view covers the full button: the device
    // turns): the replay view alone, the tip still due.
    enterFullScreen(true);
    const QImage ended = screenshot(QStringLiteral("ended-full-screen-first-use"));
    // The replay view's shade keeps the video below half its light (this fixture's pictures are
    // at one pixel per point): what is light in the button is its title, and the tip's orange
    // close button would be the only light thing in its place.
    const QRect replay = pixels::frameOf(view->centerReplayBtn(), ended, 1);
    EXPECT_GT(pixels::lightIn(ended, replay, 180), replay.width() * replay.height() / 100)
        << "the replay button's title is drawn";
    EXPECT_EQ(pixels::lightIn(ended, pixels::frameOf(view->firstTipCloseBtn(), ended, 1), 150), 0)
        << "the first-use tip's button is drawn over the replay view";
    EXPECT_TRUE(shown(view->centerReplaySUbview()));
    EXPECT_FALSE(shown(view->firstTipView()));
    EXPECT_TRUE(app.isFirstUseApp());
    EXPECT_FALSE(waitFor([&] { return player() && player()->isPlaying(); }, 1000));

    // Replayed, the tip shows at the playthrough; an end under it waits for the tip to close,
    // and closing it shows the replay view instead of starting the episode again.
    press(view->centerReplayBtn());
    ASSERT_TRUE(waitFor([&] { return shown(view->firstTipView()); }));
    EXPECT_FALSE(app.isFirstUseApp());
    endEpisode();
    EXPECT_FALSE(shown(view->centerReplaySUbview()));
    press(view->firstTipCloseBtn());
    EXPECT_FALSE(shown(view->firstTipView()));
    EXPECT_TRUE(shown(view->centerReplaySUbview()));
    EXPECT_FALSE(waitFor([&] { return player() && player()->isPlaying(); }, 1000))
        << "closing the tip restarted the ended episode";
}

TEST_F(OverlapsOnEngine, TheNextEpisodeTipStandsClearOfTheCornerAdvertisement) {
    QImage red(80, 80, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    std::filesystem::create_directories(media / "ad");
    ASSERT_TRUE(red.save(QString::fromStdString((media / "ad" / "bottom.png").string())));
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setBottomAdData(QJsonObject{{"id", "23"},
                                    {"play_ad_type", "0"},
                                    {"play_ad_url", served("/ad/bottom.png")},
                                    // Two windows: entering full screen closes the one showing.
                                    {"ad_time", QJsonArray{QJsonObject{{"begin", 1}, {"end", 3}},
                                                           QJsonObject{{"begin", 3}, {"end", 60}}}}});
    app.setHasBottomAd(true);

    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full screen" : "embedded");
        loadEpisode(served("/plain/index.m3u8"), 2); // 6 s: the next episode is always near
        ASSERT_TRUE(waitFor([&] { return playing(); }));
        if (full)
            enterFullScreen();
        ASSERT_TRUE(waitFor([&] {
            return view->adBottomSubview() && shown(*view->adBottomSubview()) &&
                   shown(view->playNextMediaView());
        }));
        view->pasueMedia();
        window->view()->layoutIfNeeded();
        const QRectF tip = view->playNextMediaView().superview()->convertRectTo(
            view->playNextMediaView().frame(), nullptr);
        const QRectF ad = view->convertRectTo(view->adBottomSubview()->frame(), nullptr);
        EXPECT_FALSE(tip.intersects(ad)) << "tip " << tip.x() << "," << tip.y() << " ad " << ad.x()
                                         << "," << ad.y();

        // What the tip's place shows is the same with the advertisement gone: nothing of it
        // is drawn over the tip.
        const QImage with = screenshot(QStringLiteral("next-tip-and-ad-%1").arg(full));
        view->adBottomSubview()->setHidden(true);
        const QImage without = window->renderImage(1);
        const QRect place = tip.toAlignedRect().intersected(with.rect());
        ASSERT_FALSE(place.isEmpty());
        EXPECT_EQ(with.copy(place), without.copy(place));
        view->shutDownMedia();
    }
}

TEST_F(OverlapsOnEngine, TheCornerAdvertisementLeavesTheCastingPanelsButtonsFree) {
    ASSERT_NO_FATAL_FAILURE(serveCornerAdvertisement());
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full screen" : "embedded");
        loadEpisode(served("/plain/index.m3u8"));
        ASSERT_TRUE(waitFor([&] { return playing(); }));
        if (full)
            enterFullScreen();
        ASSERT_TRUE(
            waitFor([&] { return view->adBottomSubview() && shown(*view->adBottomSubview()); }));
        view->pasueMedia();
        view->lblinkServerConnectionSuccess(); // a receiver plays: the casting panel is up
        window->view()->layoutIfNeeded();

        // Each of the panel's buttons takes the taps at its middle and looks the same with the
        // card gone: nothing of the card lies over it.
        const QImage with = screenshot(QStringLiteral("casting-panel-and-corner-ad-%1").arg(full));
        view->adBottomSubview()->setHidden(true);
        const QImage without = window->renderImage(1);
        view->adBottomSubview()->setHidden(false);
        for (kit::ui::View* button : std::initializer_list<kit::ui::View*>{
                 &view->heightVolumeBtn(), &view->lowerVolumeBtn(), &view->linkPlayBtn(),
                 &view->linkSlectionBtn(), &view->linkBackBtn()}) {
            if (!shown(*button))
                continue;
            const QRectF place = button->convertRectTo(button->bounds(), nullptr);
            EXPECT_EQ(window->view()->hitTest(place.center()), button)
                << "a tap on the button at " << place.x() << "," << place.y();
            const QRect pixels = place.toAlignedRect().intersected(with.rect());
            EXPECT_EQ(with.copy(pixels), without.copy(pixels))
                << "the card is drawn over the button at " << place.x() << "," << place.y();
        }
        view->stopLinkPlayBtnClick();
        window->view()->layoutIfNeeded();
        const kit::ui::View* hit = window->view()->hitTest(
            view->convertRectTo(view->adBottomSubview()->frame(), nullptr).center());
        while (hit && hit != view->adBottomSubview())
            hit = hit->superview();
        EXPECT_TRUE(hit) << "the card takes taps again once casting stops";
        view->shutDownMedia();
    }
}

} // namespace
