// A page that a push opens over full-screen play, in the program itself on an X server of its own
// with the GL the server offers (GLX through Mesa's software driver), as on a user's desktop: the
// title plays, Ctrl+Right turns the device (full screen), a second start hands the push over, and
// the page, composited with GL in the window it remakes, fills the upright window. The program
// then ends as a user closes it, with nothing to report (under the address sanitizer also no
// leak, the driver's included).
#include "PlayingProgram.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using shelltest::PlayingProgram;
using shelltest::waitReally;

// The page's heading, below the page's buttons, in the upright 375 × 812 window.
const QRect kPageHeading(16, 96, 300, 34);

// Pixels of `area` dark enough to be the page's text (#333 on white).
int darkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            dark += QColor(image.pixel(x, y)).lightness() < 100;
    return dark;
}

// How many of the sampled pixels of `area` are light.
double lightShare(const QImage& picture, const QRect& area) {
    int light = 0, all = 0;
    for (int y = area.top(); y < area.bottom() && y < picture.height(); y += 6)
        for (int x = area.left(); x < area.right() && x < picture.width(); x += 6, ++all)
            light += QColor(picture.pixel(x, y)).lightness() >= 200;
    return all ? double(light) / all : 0;
}

TEST(PageOverFullScreenPlayOnOwnDisplay, ThePushedPageIsDrawnWithTheServersGlAndFillsTheWindow) {
    PlayingProgram p;
    // Qt's line for the GL it composites and draws pages with ("OpenGL VENDOR: ... RENDERER:").
    p.setEnvironment("QT_LOGGING_RULES", "qt.rhi.general=true");
    if (!p.start(true)) {
        if (p.failure() == "no Xvfb here")
            GTEST_SKIP() << p.failure();
        FAIL() << p.failure();
    }
    shelltest::XScreen screen(p.x().display());
    ASSERT_TRUE(screen.ok());
    QRect window = screen.windowTitled("velmora");
    ASSERT_FALSE(window.isEmpty());

    ASSERT_TRUE(screen.chord(window.center(), {XK_Control_L, XK_Right}));
    ASSERT_TRUE(waitReally(
        [&] {
            window = screen.windowTitled("velmora");
            return window.width() > window.height();
        },
        20'000))
        << "the window did not turn: " << window.width() << " x " << window.height();

    // The user taps the notification: a second start of the home hands its payload over.
    QTemporaryDir dir;
    const QString pushFile = dir.filePath("push.json");
    {
        QFile file(pushFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QJsonDocument(QJsonObject{{"type", 27}, {"web_url", p.server().baseUrl() + "/privacy"}})
                .toJson());
    }
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen"); // it hands over before any window
    env.remove("VELMORA_HOME");
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora",
                 {"--home", p.home(), "--backend", p.server().baseUrl(), "--push", pushFile});
    const bool handedOver = second.waitForFinished(60'000);
    const std::string said = second.readAll().toStdString();
    ASSERT_TRUE(handedOver) << said;
    ASSERT_EQ(second.exitCode(), 0) << said;

    // The window turns upright for the page: its heading's text, and white below its text down
    // to the foot.
    QImage seen;
    const bool whole = waitReally(
        [&] {
            window = screen.windowTitled("velmora");
            if (window.width() >= window.height())
                return false;
            seen = screen.grab(window);
            return darkPixels(seen, kPageHeading) > 100 &&
                   lightShare(seen, QRect(0, 420, window.width(), 380)) > 0.9;
        },
        60'000);
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
    QDir().mkpath(folder);
    seen.save(folder + "/pushed_page_over_full_screen_play_gl.png");
    EXPECT_TRUE(whole) << "the page does not fill the upright window: " << window.width() << " x "
                       << window.height();

    const auto took =
        p.end([&] { return shelltest::closeWindowTitled(p.x().display(), "velmora"); });
    ASSERT_TRUE(took) << "the program did not end";
    EXPECT_EQ(p.window().exitStatus(), QProcess::NormalExit) << p.errors();
    EXPECT_EQ(p.window().exitCode(), 0) << p.errors();
    EXPECT_NE(p.errors().find("RENDERER: "), std::string::npos) << "no GL in use\n" << p.errors();
    EXPECT_EQ(p.errors().find("web pages are drawn in software"), std::string::npos) << p.errors();
}

} // namespace
