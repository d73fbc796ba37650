// An episode that cannot play and one that stalls, on the real engine against a test media
// server: after the error the loading covers stop and the centre play button, pressed in the
// window, loads the episode again; a stalled segment shows the loading indicator until the
// picture moves again.
#include "EnginePlayerViewFixture.h"

#include "kit/ui/ImageView.h"
#include "support/Pixels.h"

#include <chrono>

namespace {

using namespace playertest;

class FailuresOnEngine : public EnginePlayerViewTest {};

TEST_F(FailuresOnEngine, AnEpisodeThatCannotPlayOffersItsPlayButtonWhichLoadsItAgain) {
    writeServed("/empty/index.m3u8", "");
    writeServed("/garbage/index.m3u8", "<html><body>502 Bad Gateway</body></html>\n");
    struct Case {
        const char* name;
        QString url;
        const char* toast;
    };
    const Case cases[] = {
        {"unreachable address", QStringLiteral("http://127.0.0.1:1/gone/index.m3u8"), "播放错误"},
        {"missing playlist", served("/missing/index.m3u8"), "播放错误"},
        {"empty playlist", served("/empty/index.m3u8"), "播放错误"},
        {"garbage playlist", served("/garbage/index.m3u8"), "播放错误"},
        {"not a web address", QStringLiteral("/sdcard/movie.m3u8"), "资源错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearToast();
        loadEpisode(c.url);
        ASSERT_TRUE(waitFor([&] { return toastText() == QString::fromUtf8(c.toast); }));
        window->view()->layoutIfNeeded();
        EXPECT_FALSE(shown(view->fullLoadingView())) << "the loading cover stops";
        EXPECT_FALSE(shown(view->loadWebView()));
        EXPECT_TRUE(shown(view->centerPlayBtn()));
        EXPECT_FALSE(view->centerPlayBtn().isSelected());
        // This fixture's pictures are at one pixel per point.
        const QImage failed = screenshot(QStringLiteral("failure-%1").arg(&c - cases));
        const QRect button = pixels::frameOf(view->centerPlayBtn(), failed, 1);
        EXPECT_GT(pixels::lightIn(failed, button, 180), button.width() * button.height() / 100)
            << "the centre play button is drawn";
        EXPECT_EQ(pixels::colourIn(failed, pixels::frameOf(view->loadWebView(), failed, 1),
                                   QColor("#ffad43"), 24),
                  0)
            << "the loading indicator still turns";

        // The press loads the episode again: a new player for the same episode, or the same
        // refusal for an address that is none.
        const auto before = view->player(); // kept, so that no new player takes its address
        const int requests = server->requestCount();
        press(view->centerPlayBtn());
        if (QString::fromUtf8(c.toast) == QStringLiteral("资源错误")) {
            EXPECT_EQ(player(), nullptr);
            EXPECT_TRUE(shown(view->centerPlayBtn()));
        } else {
            ASSERT_TRUE(waitFor([&] { return player() && player() != before.get(); }));
            if (c.url.startsWith(served("/"))) {
                EXPECT_TRUE(waitFor([&] { return server->requestCount() > requests; }));
            }
        }
        view->shutDownMedia();
    }

    // Once the playlist is there, the press plays it.
    clearToast();
    loadEpisode(served("/late/index.m3u8"));
    ASSERT_TRUE(waitFor([&] { return toastText() == QStringLiteral("播放错误"); }));
    copyFolder(testsupport::HlsFixture::plain().dir, media / "late");
    press(view->centerPlayBtn());
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_TRUE(waitFor([&] { return !shown(view->fullLoadingView()); }));
}

TEST_F(FailuresOnEngine, AStallShowsTheLoadingIndicatorUntilThePictureMovesAgain) {
    // Each 0.2 s segment takes longer than that to arrive: playback keeps running dry.
    copyFolder(testsupport::HlsFixture::hundredSegments().dir, media / "slow");
    server->setResponseDelay(std::chrono::milliseconds(300));
    loadEpisode(served("/slow/index.m3u8"));
    ASSERT_TRUE(waitFor([&] { return playing(); }, 30'000));
    const auto stalled = [&] {
        return player() && (player()->loadState() & kit::MovieLoadStateStalled);
    };
    ASSERT_TRUE(waitFor(stalled, 30'000));
    const double at = player()->currentPlaybackTime();
    EXPECT_TRUE(shown(view->loadWebView()));
    view->updateTaskInfo(); // the progress tick leaves it while the picture stands still
    EXPECT_TRUE(shown(view->loadWebView()));
    // Over the video's many colours, the indicator is what changes when it is hidden.
    const QImage stalledShot = screenshot(QStringLiteral("stalled"));
    view->loadWebView().setHidden(true);
    const QImage withoutIndicator = window->renderImage(1);
    view->loadWebView().setHidden(false);
    const QRect indicator = pixels::frameOf(view->loadWebView(), stalledShot, 1);
    EXPECT_GT(pixels::differIn(stalledShot, withoutIndicator, indicator),
              indicator.width() * indicator.height() / 10)
        << "the loading indicator is drawn over the video";
    ASSERT_TRUE(waitFor([&] { return !stalled() && player()->currentPlaybackTime() > at; }, 30'000));
    EXPECT_FALSE(shown(view->loadWebView()));
}

} // namespace
