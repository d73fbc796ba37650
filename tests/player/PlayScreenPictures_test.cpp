// Title 1011's play screen against the local backend with its uploader's avatar and its
// advertising pictures replaced by 4000 x 3999 photos: every picture is held at the size it is
// drawn (the avatar button at 26 points, a picture not yet laid out at a small box), so the
// screen takes about what it takes with the demo's pictures, and the avatar is drawn sharp.
#include "PlayScreenFixture.h"

#include "kit/ui/ImageView.h"
#include "kit/ui/Resources.h"
#include "player/MediaPlayHeaderView.h"
#include "user/PicturesAtSize.h"

#include <string>

namespace {

using namespace playertest;
using picturetest::kMiB;

// The pictures the play screen shows: the uploader's avatar (comments of other users show it
// too), the title's advertising strip under its name, and the player's pre-roll, pause and
// bottom advertising.
const char* const kPictures[] = {"avatar/2.png", "ad/play_1011.png", "ad/preroll.png",
                                 "ad/pause.png", "ad/bottom.png"};

class PlayScreenPicturesTest : public PlayScreenTest {
protected:
    void SetUp() override {
        PlayScreenTest::SetUp();
        // The demo's advertising on, and the pictures from a folder of the test's once it holds
        // them.
        backend->stop();
        backend = std::make_unique<backend::BackendServer>(m_pictures.options());
        ASSERT_GT(backend->start(0), 0);
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        kit::Settings::standard().setValue("hostUrls", QJsonArray{backend->baseUrl()});
        // Shown, the window lays itself out when it paints, as the program's does, not
        // whenever the test looks: a view may still be without a size at the next turn.
        window->show();
    }

    kit::ui::Button& avatar() { return screen->mediaHeaderView()->mediaUploaderHeader(); }

    // Opens 1011 on a fresh picture cache until its avatar is shown and every picture it asked
    // for has been decoded; the peak growth of resident memory meanwhile.
    qint64 openMeasured(const char* what) {
        SCOPED_TRACE(what);
        if (screen) {
            screen->goBack();
            advance(1000);
            screen.reset();
        }
        kit::ui::ImageCache::shared().clearMemory();
        kit::ui::ImageCache::shared().clearDisk();
        m_pictures.forget();
        picturetest::Growth growth;
        openLoaded("1011");
        const qint64 placeholder =
            kit::ui::Resources::image(QStringLiteral("pic_user_photo_default")).cacheKey();
        picturetest::expectArrived(
            m_pictures, *window->view(), backend->baseUrl(), kPictures,
            [&] { return avatar().backgroundImage().cacheKey() != placeholder; }, growth);
        return growth.peak();
    }

    picturetest::ServedPictures m_pictures;
};

TEST_F(PlayScreenPicturesTest, HugeAvatarAndAdvertisingPicturesCostAboutWhatTheDemosDo) {
    // Once for what any first showing loads, then the demo's pictures measured.
    openMeasured("first showing");
    // The demo's pictures served from the folder as the huge ones will be.
    m_pictures.putDemo(kPictures);
    const qint64 demo = openMeasured("demo pictures");

    const QByteArray photo = picturetest::hugePhoto();
    m_pictures.putEach(kPictures, photo);
    const qint64 huge = openMeasured("huge pictures");
    EXPECT_LT(huge - demo, picturetest::kGrowthBound)
        << "demo pictures " << demo / kMiB << " MiB, huge " << huge / kMiB << " MiB";

    // The avatar is drawn as sharp as the same stripes held at its drawn pixels.
    kit::ui::Button& button = avatar();
    ASSERT_EQ(button.bounds().size(), QSizeF(26, 26));
    screenshot(QStringLiteral("play-screen-huge-pictures"));
    EXPECT_LT(picturetest::differenceFromExact(
                  *window, button, [&](const QImage& p) { button.setBackgroundImage(p); }),
              6.0);
}

} // namespace
