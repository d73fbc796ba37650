// A page that a push opens over full-screen play: the program launched as main launches it, its
// local backend on 127.0.0.1, the real movie player and the real browser engine. 锦绣山河 plays,
// the device turns to the right (812 × 375, full screen), and a push of a full-screen web page
// comes: the window turns upright for the page, which fills it, not the landscape frame it was
// made in; closed, the play screen is upright.
#include "PlayScreenShellFixture.h"

#include "app/APPHViewController.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"
#include "kit/web/EngineWebView.h"
#include "player/MediaPlaySubViewController.h"
#include "support/WaitFor.h"
#include "support/WindowClick.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QRect>

namespace {

using PageOverFullScreenPlayTest = shelltest::PlayScreenShellTest;

// How many of the sampled pixels of `area` (in points, the picture @2x) are light.
double lightShare(const QImage& picture, const QRect& area) {
    int light = 0, all = 0;
    for (int y = area.top() * 2; y < area.bottom() * 2; y += 6)
        for (int x = area.left() * 2; x < area.right() * 2; x += 6, ++all)
            light += QColor(picture.pixel(x, y)).lightness() >= 200 ? 1 : 0;
    return all ? double(light) / all : 0;
}

TEST_F(PageOverFullScreenPlayTest, APushedFullScreenPageFillsTheUprightWindow) {
    MediaPlaySubViewController* s = openTitle();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(playsOn(*s));
    press(Qt::Key_Right);
    ASSERT_TRUE(s->fullScreen());
    ASSERT_EQ(shown().screenSize(), QSize(812, 375));

    m_delegate->notificationOpened(
        QJsonObject{{"type", 27}, {"web_url", m_server->baseUrl() + "/privacy"}});
    settleWhile([&] { return !currentAs<APPHViewController>(); });
    auto* page = currentAs<APPHViewController>();
    ASSERT_NE(page, nullptr) << "the page is shown";
    EXPECT_EQ(shown().screenSize(), QSize(375, 812)) << "the window turns upright for it";
    auto& web = dynamic_cast<kit::web::EngineWebView&>(page->webView());
    ASSERT_TRUE(
        testsupport::waitFor([&] { return web.isLive() && !web.title().isEmpty(); }, 30'000));
    const QRectF window(0, 0, 375, 812);
    EXPECT_EQ(web.convertRectTo(web.bounds(), nullptr), window) << "the page fills the window";
    const QRectF capsule = page->capsule()->convertRectTo(page->capsule()->bounds(), nullptr);
    EXPECT_TRUE(window.contains(capsule)) << "its buttons lie in the window";

    // The page is white below its text: drawn down to the window's foot, not into the top 375
    // rows with the rest left black.
    const auto drawnWhole = [&] {
        shown().view()->layoutIfNeeded();
        return lightShare(shown().renderImage(2), QRect(0, 420, 375, 380)) > 0.9;
    };
    EXPECT_TRUE(testsupport::waitFor(drawnWhole, 20'000));
    settle(3000);
    EXPECT_TRUE(drawnWhole()) << "still whole 3 s later";
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
    QDir().mkpath(folder);
    EXPECT_TRUE(shown().renderImage(2).save(folder + "/pushed_page_over_full_screen_play.png"));

    // The capsule's close button, clicked through the window as a user's click reaches it.
    testsupport::clickWindow(
        shown(), page->capsule()->convertRectTo(QRectF(47, 0, 40, 32), nullptr).center());
    settleWhile([&] { return currentAs<APPHViewController>() != nullptr; });
    EXPECT_EQ(current(), s);
    EXPECT_EQ(shown().screenSize(), QSize(375, 812));
    EXPECT_FALSE(s->fullScreen()) << "the play screen is upright again";
}

} // namespace
