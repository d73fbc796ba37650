// A web page shown by the program itself on an X server of its own, where Qt has no GL (no GL
// integration for the display): 我的 → the user centre's banner opens its page, which is drawn in
// the window, and the program then ends as a user closes it, with nothing to report.
#include "BackendServer.h"
#include "OwnXServer.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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

class WebPageOnOwnDisplay : public testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<backend::BackendServer>();
        ASSERT_GT(m_server->start(0), 0);
        // No launch advertising: it waits on its skip button where the clicks go to the tabs.
        for (const char* path : {"/App/Config/splashInfo", "/App/Config/splashInfo/"})
            m_server->replaceData(QString::fromLatin1(path), QJsonObject{});
        if (!m_x.start())
            GTEST_SKIP() << "no Xvfb here";
    }
    void TearDown() override {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished(5000);
        }
        if (m_server)
            m_server->stop();
    }

    QImage picture() {
        const QRect window = m_screen->windowTitled("velmora");
        return window.isEmpty() ? QImage() : m_screen->grab(window);
    }
    // Saves the window as <build>/screenshots/shell/web_page_<what>.png, and returns it.
    QImage shot(const QString& what) { return keep(what, picture()); }
    QImage keep(const QString& what, const QImage& image) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
        QDir().mkpath(folder);
        image.save(folder + "/web_page_" + what + ".png");
        return image;
    }
    // Until the window's picture stays the same for half a second (a screen pushed, its replies
    // shown), or the program is gone.
    void settle() {
        QImage last = picture();
        QElapsedTimer still;
        still.start();
        waitReally(
            [&] {
                const QImage now = picture();
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() >= 500 || m_window.state() != QProcess::Running;
            },
            30'000);
    }
    void click(QPoint at) {
        const QRect window = m_screen->windowTitled("velmora");
        ASSERT_FALSE(window.isEmpty()) << "no window: " << output();
        ASSERT_TRUE(m_screen->click(window.topLeft() + at));
        settle();
    }
    std::string output() { return (m_log += m_window.readAll()).toStdString(); }

    QTemporaryDir m_dir;
    std::unique_ptr<backend::BackendServer> m_server;
    shelltest::OwnXServer m_x;
    std::unique_ptr<shelltest::XScreen> m_screen;
    QProcess m_window;
    QByteArray m_log;
};

TEST_F(WebPageOnOwnDisplay, TheBannersPageIsDrawnWithoutGlAndTheProgramEndsCleanly) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    m_x.placeOn(env);
    env.insert("QT_XCB_GL_INTEGRATION", "none");
    env.remove("VELMORA_HOME");
    m_window.setProcessEnvironment(env);
    m_window.setProcessChannelMode(QProcess::MergedChannels);
    m_window.start(QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/src/velmora",
                   {"--home", m_dir.filePath("home"), "--backend", m_server->baseUrl()});
    ASSERT_TRUE(m_window.waitForStarted(5000));
    m_screen = std::make_unique<shelltest::XScreen>(m_x.display());
    ASSERT_TRUE(waitReally([&] { return !m_screen->windowTitled("velmora").isEmpty(); }, 60'000))
        << output();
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
