// A web page closed as it opens, the first page of a run, in the program itself on an X server of
// its own with the GL the server offers: the first page's browser makes the window again for GL,
// and a back tapped while that happens, or as the page starts to slide in, must still close the
// page, after which the window must draw and answer: 我的 → the banner's page → its back as the
// page began, and again 0.3 s after → the user centre is drawn again, and 首页 then brings the home.
#include "ProgramWindow.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QProcessEnvironment>
#include <QRect>

#include <gtest/gtest.h>

#include <string>

namespace {

using shelltest::waitReally;

// Where a finger goes in the 375 × 812 window, in points (the window's pixels).
const QPoint kMineTab(337, 755); // 我的
const QPoint kHomeTab(40, 755);  // 首页
const QPoint kBanner(187, 248);  // the user centre's banner
const QPoint kPageBack(39, 83);  // the page's floating back button
const QPoint kPreRoll(187, 150); // the play screen's pre-roll advertising (the player's middle)
const QPoint kPlayBack(25, 66);  // the play screen's back corner
// Where the user centre shows its banner (purple) and the page is white.
const QPoint kBannerPlace(300, 260);
// The top of the window below the status bar: the user centre's header, or the home's tabs.
const QRect kTop(0, 44, 375, 100);
// Below the player: the play screen's title and its details, or the home.
const QRect kDetails(0, 260, 375, 150);

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool showsBanner(const QImage& image) {
    if (image.width() <= kBannerPlace.x() || image.height() <= kBannerPlace.y())
        return false;
    const QColor c(image.pixel(kBannerPlace));
    return c.lightness() < 200 && c.saturation() > 60;
}

class PageClosedAtOnceOnOwnDisplay : public shelltest::ProgramWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startBackend());
        if (!m_x.start())
            GTEST_SKIP() << "no Xvfb here";
    }
    // A click at `at` in the window as it is now on screen (the window may just have been made
    // again), without waiting for anything.
    void clickNow(QPoint at) {
        const QRect shown = shownWindow();
        ASSERT_FALSE(shown.isEmpty()) << "no window: " << output();
        ASSERT_TRUE(m_screen->click(shown.topLeft() + at));
    }
};

TEST_F(PageClosedAtOnceOnOwnDisplay, TheBannersPageClosedAsItOpensLeavesAWindowThatAnswers) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    m_x.placeOn(env);
    env.remove("VELMORA_HOME");
    ASSERT_TRUE(launch(env)) << "no window\n" << output();
    settle();

    const auto begun = [&](const char* screen) {
        return occurrences(output(), std::string("page begin \"") + screen + "\"");
    };
    for (int tap = 0; tap < 3 && begun("UserCenterViewController") == 0; ++tap) {
        click(kMineTab);
        waitReally([&] { return begun("UserCenterViewController") > 0; }, 10'000);
    }
    ASSERT_GT(begun("UserCenterViewController"), 0) << "我的 never answered\n" << output();

    // The user's back as the page begins to slide in, and 0.3 s later: the first of these is the
    // first page of the run, whose browser makes the window again for GL.
    QImage seen;
    for (const int afterMs : {0, 300}) {
        const int pages = begun("EventViewController");
        const int centres = begun("UserCenterViewController");
        // A tap on the carousel while it slides to its next picture only stops it.
        for (int tap = 0; tap < 3 && begun("EventViewController") == pages; ++tap) {
            clickNow(kBanner);
            waitReally([&] { return begun("EventViewController") > pages; }, 10'000);
        }
        ASSERT_GT(begun("EventViewController"), pages) << "no page\n" << output();
        if (afterMs > 0)
            waitReally([] { return false; }, afterMs);
        clickNow(kPageBack);

        // The page closes and the user centre is drawn again.
        const bool back = waitReally(
            [&] {
                return begun("UserCenterViewController") > centres &&
                       showsBanner(seen = picture());
            },
            30'000);
        keep(QStringLiteral("after_back_%1ms").arg(afterMs), seen);
        ASSERT_TRUE(back) << "the page's back " << afterMs
                          << " ms after the page began did not bring the user centre\n"
                          << output();
    }

    // The window still answers: 首页 brings the home, drawn in place of the user centre's top.
    const QImage userCentre = seen;
    const int homes = begun("HomeViewController");
    clickNow(kHomeTab);
    const bool home = waitReally(
        [&] {
            return begun("HomeViewController") > homes &&
                   (seen = picture()).copy(kTop) != userCentre.copy(kTop);
        },
        30'000);
    keep("after_home", seen);
    EXPECT_TRUE(home) << "首页 did not bring the home\n" << output();
}

// The issue's own path: a title opened by a link, a tap on its pre-roll while it counts down opens
// the advertiser's page, the first of the run, and its back 0.3 s after the page began. The play
// screen must then be drawn and answer: its back corner brings the home, drawn.
TEST_F(PageClosedAtOnceOnOwnDisplay, ThePreRollsPageClosedAsItOpensLeavesAPlayScreenThatAnswers) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    m_x.placeOn(env);
    env.remove("VELMORA_HOME");
    env.insert("VELMORA_MPV_AO", "null");
    ASSERT_TRUE(launch(env, {"--open-url", "qevideo://video?vodId=1012"})) << "no window\n"
                                                                           << output();
    const auto begun = [&](const char* screen) {
        return occurrences(output(), std::string("page begin \"") + screen + "\"");
    };
    ASSERT_TRUE(waitReally([&] { return begun("MediaPlaySubViewController") > 0; }, 60'000))
        << "no play screen\n" << output();
    // The pre-roll comes once the title's details have arrived: until then a tap reaches the player.
    for (int tap = 0; tap < 20 && begun("EventViewController") == 0; ++tap) {
        clickNow(kPreRoll);
        waitReally([&] { return begun("EventViewController") > 0; }, 1'500);
    }
    ASSERT_GT(begun("EventViewController"), 0) << "the pre-roll opened no page\n" << output();
    waitReally([] { return false; }, 300); // the user's back, 0.3 s after the page began
    clickNow(kPageBack);

    ASSERT_TRUE(waitReally([&] { return begun("MediaPlaySubViewController") > 1; }, 30'000))
        << "the page's back did not bring the play screen\n" << output();
    // The title's details below the player, once the page has slid away (the player may play).
    QImage playScreen = picture().copy(kDetails);
    QElapsedTimer still;
    still.start();
    waitReally(
        [&] {
            const QImage now = picture().copy(kDetails);
            if (now != playScreen) {
                playScreen = now;
                still.restart();
            }
            return still.elapsed() >= 500;
        },
        15'000);
    shot("after_back");

    // The back corner brings the home, and the window draws it in place of the details.
    QImage seen;
    // The first tap may only bring the player's controls, the corner among them.
    for (int tap = 0; tap < 3 && begun("HomeViewController") < 2; ++tap) {
        clickNow(kPlayBack);
        waitReally([&] { return begun("HomeViewController") > 1; }, 5'000);
    }
    const bool home = waitReally(
        [&] {
            return begun("HomeViewController") > 1 &&
                   (seen = picture()).copy(kDetails) != playScreen;
        },
        30'000);
    keep("after_corner", seen);
    EXPECT_TRUE(home) << "the play screen's back corner did not bring the home, drawn\n"
                      << output();
}

} // namespace
