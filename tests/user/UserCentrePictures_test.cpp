// The user centre ("我的") against the local backend with the user's avatar and the advertising
// strip replaced by 4000 x 3999 photos: the avatar button (60 points) and the strip hold their
// pictures at the size they are drawn, so the screen takes about what it takes with the demo's
// pictures, and the avatar is drawn sharp. And the cache size its settings show after a clear.
#include "PicturesAtSize.h"
#include "UserCentreFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Resources.h"
#include "kit/ui/TabBar.h"
#include "kit/ui/TabBarController.h"
#include "kit/ui/Window.h"
#include "support/Pixels.h"
#include "user/SettingViewController.h"
#include "user/UserCenterHeaderView.h"
#include "user/UserCenterViewController.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <string>

namespace usertest {
namespace {

using picturetest::kMiB;

// The user's avatar and the strip under the header.
const char* const kPictures[] = {"avatar/2.png", "strip/mine.png"};

class UserCentrePicturesTest : public UserCentreTest {
protected:
    void SetUp() override {
        // The user centre's set-up, with the pictures from a folder of the test's once it holds
        // them.
        BackendShellTest::SetUp();
        restartServer(m_pictures.options());
        makeWindow();
        signIn();
        server->replaceData("/App/UserInfo/userInfo",
                            QJsonObject{{"username", QStringLiteral("追剧达人")},
                                        {"vip_time", "2027-12-31"},
                                        {"pic", "{base}/static/avatar/2.png"}});
        server->replaceData(
            "/App/UserInfo/backUserAd",
            QJsonObject{{"is_ad", 1},
                        {"ad_info", QJsonObject{{"ad_pic", "{base}/static/strip/mine.png"},
                                                {"type", 98},
                                                {"ad_url", "{base}/privacy"}}}});
        // Shown, the window lays itself out when it paints, as the program's does, not
        // whenever the test looks: a view may still be without a size at the next turn.
        window->show();
    }

    // Shows a new user centre on a fresh picture cache until its avatar is shown and every
    // picture it asked for has been decoded; the peak growth of resident memory meanwhile.
    qint64 showMeasured(const char* what) {
        SCOPED_TRACE(what);
        if (nav) {
            kit::ui::ViewController::setRootViewController(*window, nullptr);
            nav.reset();
            m_mine.reset();
            settle(1000);
        }
        kit::ui::ImageCache::shared().clearMemory();
        kit::ui::ImageCache::shared().clearDisk();
        m_pictures.forget();
        picturetest::Growth growth;
        m_mine = std::make_shared<UserCenterViewController>();
        showScreen(m_mine);
        const qint64 placeholder =
            kit::ui::Resources::image(QStringLiteral("pic_user_photo_default")).cacheKey();
        picturetest::expectArrived(
            m_pictures, *window->view(), server->baseUrl(), kPictures,
            [&] { return avatar().currentBackgroundImage().cacheKey() != placeholder; }, growth);
        return growth.peak();
    }

    kit::ui::Button& avatar() { return m_mine->headerView().userHeaderImageBtn(); }

    picturetest::ServedPictures m_pictures;
    std::shared_ptr<UserCenterViewController> m_mine;
};

TEST_F(UserCentrePicturesTest, HugeAvatarAndAdvertisingPictureCostAboutWhatTheDemosDo) {
    // Once for what any first showing loads, then the demo's pictures measured, served from the
    // folder as the huge ones will be.
    showMeasured("first showing");
    m_pictures.putDemo(kPictures);
    const qint64 demo = showMeasured("demo pictures");

    const QByteArray photo = picturetest::hugePhoto();
    m_pictures.putEach(kPictures, photo);
    const qint64 huge = showMeasured("huge pictures");
    EXPECT_LT(huge - demo, picturetest::kGrowthBound)
        << "demo pictures " << demo / kMiB << " MiB, huge " << huge / kMiB << " MiB";

    // The avatar is drawn as sharp as the same stripes held at its drawn pixels.
    kit::ui::Button& button = avatar();
    ASSERT_EQ(button.bounds().size(), QSizeF(60, 60));
    userShot(QStringLiteral("mine_tab_huge_pictures"));
    EXPECT_LT(picturetest::differenceFromExact(
                  *window, button, [&](const QImage& p) { button.setBackgroundImage(p); }),
              6.0);
}

// A click of the user's mouse on the window at `at` (window points), and what it started settled.
void clickWindow(kit::ui::Window& window, const QPointF& at) {
    window.view()->layoutIfNeeded();
    QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

QPointF centreOf(kit::ui::View& view) {
    return view.convertRectTo(view.bounds(), nullptr).center();
}

// The home browsed, then "我的", its gear and 清理缓存, each a click of the mouse: the row then
// shows what the image cache keeps for reuse (its files and the pictures no view holds, none of
// either here), not the posters and the avatar the open screens still draw.
TEST_F(UserCentreTest, AfterClearingTheCacheRowShowsWhatTheCacheKeeps) {
    showShell();
    const auto arrived = [&] {
        advance(50);
        return picturesLoaded(*window->view()) && kit::ui::ImageCache::shared().decodedBytes() > 0;
    };
    ASSERT_TRUE(waitFor(arrived)) << "the home's pictures";
    kit::ui::TabBar& bar = tabs().tabBar();
    clickWindow(*window, bar.convertRectTo(bar.itemRect(3), nullptr).center());
    advance(600);
    drainRequests();
    auto* mine =
        dynamic_cast<UserCenterViewController*>(selectedNav().viewControllers().front().get());
    ASSERT_NE(mine, nullptr);
    // Its avatar, cards and strip are fetched and decoded as it opens: on a machine kept busy
    // that has taken past the default wait.
    ASSERT_TRUE(testsupport::waitFor(arrived, 30000)) << "the user centre's pictures";
    clickWindow(*window, centreOf(mine->headerView().setBtn()));
    advance(600);
    auto* settings = dynamic_cast<SettingViewController*>(selectedNav().topViewController());
    ASSERT_NE(settings, nullptr);
    drainRequests();
    EXPECT_NE(settings->systemCacheLabel().text(), "0B") << "the pictures' files";

    clickWindow(*window, centreOf(settings->systemCacheLabel())); // the 清理缓存 row under it
    advance(600);
    // The row is measured again once the files are gone.
    waitFor([&] {
        advance(10);
        return settings->systemCacheLabel().text() == "0B";
    });
    EXPECT_EQ(settings->systemCacheLabel().text(), "0B");
    EXPECT_GT(kit::ui::ImageCache::shared().decodedBytes(), 0) << "the screens' pictures";
    const QImage shot = userShot(QStringLiteral("settings_after_clearing"));
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(settings->systemCacheLabel(), shot), 200), 20)
        << "the size shown";
}

} // namespace
} // namespace usertest
