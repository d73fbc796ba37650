// A web page shown by the program itself on an X server of its own, where Qt has no GL (no GL
// integration for the display): 我的 → the user centre's banner opens its page, which is drawn in
// the window, and the program then ends as a user closes it, with nothing to report.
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
// The top of the page's heading, below the screen's bar and the page's own top margin.
const QRect kPageHeading(16, 100, 343, 32);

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
};

TEST_F(WebPageOnOwnDisplay, TheBannersPageIsDrawnWithoutGlAndTheProgramEndsCleanly) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    m_x.placeOn(env);
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    env.remove("VELMORA_HOME");
    ASSERT_TRUE(launch(env)) << output();
    settle();

    click(kMineTab);
    click(kBanner);
    // The heading's text on screen, or the program gone. The look that saw it is the answer: the
    // software renderer may show the page's white alone for a frame while it draws it again.
    QImage seen;
    bool shown = false;
    waitReally(
        [&] {
            if (!shown && m_window.state() == QProcess::Running)
                shown = showsPage(seen = picture());
            return shown || m_window.state() != QProcess::Running;
        },
        60'000);
    ASSERT_EQ(m_window.state(), QProcess::Running) << "the program ended\n" << output();
    EXPECT_TRUE(showsPage(keep("banner_page", seen))) << "no page drawn";

    ASSERT_TRUE(shelltest::closeWindowTitled(m_x.display(), "velmora"));
    ASSERT_TRUE(m_window.waitForFinished(30'000)) << output();
    const std::string all = output();
    EXPECT_EQ(m_window.exitStatus(), QProcess::NormalExit) << all;
    EXPECT_EQ(m_window.exitCode(), 0) << all;
}

} // namespace
