// The user centre ("我的") against the local backend with the user's avatar and the advertising
// strip replaced by 4000 x 3999 photos: the avatar button (60 points) and the strip hold their
// pictures at the size they are drawn, so the screen takes about what it takes with the demo's
// pictures, and the avatar is drawn sharp.
#include "PicturesAtSize.h"
#include "UserCentreFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/Resources.h"
#include "user/UserCenterHeaderView.h"
#include "user/UserCenterViewController.h"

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

} // namespace
} // namespace usertest
