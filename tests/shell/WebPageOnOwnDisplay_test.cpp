// A web page shown by the program itself on an X server of its own, with the GL the server offers
// and where Qt has no GL (no GL integration for the display): 我的 → the user centre's banner
// opens its page, which is drawn in the window, and the program then ends as a user closes it,
// with nothing to report.
#include "ProgramWindow.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using shelltest::waitReally;

// Where a finger goes in the 375 × 812 window, in points (the window's pixels).
const QPoint kMineTab(337, 755); // 我的, the last of the tab bar's items
const QPoint kBanner(187, 248);  // the user centre's banner
// The page's heading right of the back button (which reaches down to its top), below the
// screen's bar and the page's own top margin.
const QRect kPageHeading(70, 104, 289, 28);

// Where the user centre shows its banner (purple) and the page is white.
const QPoint kBannerPlace(300, 260);

// Whether `image` shows the page: its heading's text, and white where the banner was.
bool showsPage(const QImage& image);

// Pixels of `area` dark enough to be the page's text (#333 on white).
int darkPixels(const QImage& image, QRect area) {
    int dark = 0;
    for (int y = area.top(); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = area.left(); x <= std::min(area.right(), image.width() - 1); ++x)
            dark += QColor(image.pixel(x, y)).lightness() < 100;
    return dark;
}

bool showsPage(const QImage& image) {
    return image.width() > kBannerPlace.x() && image.height() > kBannerPlace.y() &&
           QColor(image.pixel(kBannerPlace)).lightness() > 240 &&
           darkPixels(image, kPageHeading) > 100;
}

class WebPageOnOwnDisplay : public shelltest::ProgramWindow {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startBackend());
        if (!m_x.start())
            GTEST_SKIP() << "no Xvfb here";
    }
    QString shotPrefix() const override { return QStringLiteral("web_page_"); }

    // The program on this display with `gl` as its GL integration (empty: as the server offers
    // it): 我的 → the banner's page, seen drawn, then the window closed as a user closes it. What
    // the program printed, with the renderer it drew with.
    std::string showThePageAndClose(const QString& gl) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_x.placeOn(env);
        if (!gl.isEmpty())
            env.insert("QT_XCB_GL_INTEGRATION", gl);
        env.insert("QT_LOGGING_RULES", "qt.rhi.general=true");
        env.remove("VELMORA_HOME");
        if (!launch(env)) {
            ADD_FAILURE() << "no window\n" << output();
            return {};
        }
        settle();

        // 我的 until the user centre has begun: a tap that comes while the home is still being
        // laid out on a busy machine can go unanswered, as a user's would.
        const auto inUserCentre = [&] {
            return output().find("page begin \"UserCenterViewController\"") != std::string::npos;
        };
        for (int tap = 0; tap < 3 && !inUserCentre(); ++tap) {
            click(kMineTab);
            waitReally(inUserCentre, 10'000);
        }
        if (!inUserCentre()) {
            ADD_FAILURE() << "我的 never answered\n" << output();
            return {};
        }
        click(kBanner);
        // The heading's text on screen, or the program gone. The look that saw it is the
        // answer: the software renderer may show the page's white alone for a frame while it
        // draws it again.
        QImage seen;
        bool shown = false;
        waitReally(
            [&] {
                if (!shown && m_window.state() == QProcess::Running)
                    shown = showsPage(seen = picture());
                return shown || m_window.state() != QProcess::Running;
            },
            60'000);
        if (m_window.state() != QProcess::Running) {
            ADD_FAILURE() << "the program ended\n" << output();
            return {};
        }
        EXPECT_TRUE(showsPage(keep(gl.isEmpty() ? "banner_page_gl" : "banner_page", seen)))
            << "no page drawn";

        EXPECT_TRUE(shelltest::closeWindowTitled(m_x.display(), "velmora"));
        EXPECT_TRUE(m_window.waitForFinished(30'000)) << output();
        const std::string all = output();
        EXPECT_EQ(m_window.exitStatus(), QProcess::NormalExit) << all;
        EXPECT_EQ(m_window.exitCode(), 0) << all;
        return all;
    }
};

// Qt's line for the GL it composites and draws pages with ("OpenGL VENDOR: ... RENDERER: ...").
constexpr const char* kGlRenderer = "RENDERER: ";
constexpr const char* kDrawnInSoftware = "web pages are drawn in software";

TEST_F(WebPageOnOwnDisplay, TheBannersPageIsDrawnWithoutGlAndTheProgramEndsCleanly) {
    const std::string all = showThePageAndClose("none");
    EXPECT_NE(all.find(kDrawnInSoftware), std::string::npos) << all;
    EXPECT_EQ(all.find(kGlRenderer), std::string::npos) << all;
}

// The path of every user with GLX: the page's widget remakes the window as one composited with
// GL. Under the address sanitizer this is also where the GL driver's own memory meets the leak
// check at the end.
TEST_F(WebPageOnOwnDisplay, TheBannersPageIsDrawnWithTheServersGlAndTheProgramEndsCleanly) {
    const std::string all = showThePageAndClose({});
    EXPECT_NE(all.find(kGlRenderer), std::string::npos) << "no GL in use\n" << all;
    EXPECT_EQ(all.find(kDrawnInSoftware), std::string::npos) << all;
}

} // namespace
