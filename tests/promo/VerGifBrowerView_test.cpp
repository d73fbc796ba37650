// The capture preview in a host fake: a screenshot's three buttons, a GIF's two, chat and save
// on each, the share-service results, the authorisation table for a screenshot, and cancel.
#include "PromoFixture.h"

#include "app/ShareActions.h"
#include "kit/services/RecordingPhotoLibrary.h"
#include "kit/services/RecordingShareService.h"
#include "kit/services/RecordingWeChatService.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "promo/VerGifBrowerView.h"

namespace {

using namespace kit::ui;
using promotest::PromoTest;

// Places the capture preview in a bare black screen and watches what it sends out. The fixture
// installs recorders for photos, WeChat and the share service, and this host counts how often the
// preview reports that it was closed. Tests give the preview a screenshot or a GIF path, press its
// buttons and then read the recorders, the toasts and the rendered window. A screenshot goes out
// through WeChat, while a GIF goes through the share service as its file's bytes.
class PreviewHost : public VerGifBrowerViewDelegate {
public:
    void verGifBrowerViewDissmiss() override { ++dismissals; }
    int dismissals = 0;
};

class VerGifBrowerViewTest : public PromoTest {
protected:
    // The base must run first, as it makes the GIF that `gifPath` points to. The recorders follow
    // before the preview is built, so its calls have somewhere to land.
    void SetUp() override {
        PromoTest::SetUp();
        kit::PhotoLibrary::install(photos);
        kit::WeChatService::install(wechat);
        kit::ShareService::install(shares);
        ShareActions::setToastSink([this](const QString& t) { shareToasts << t; });
        makeWindow();
        root = std::make_shared<QRXBaseViewController>();
        ViewController::setRootViewController(*window, root);
        root->view()->setBackgroundColor(Qt::black);
        preview = View::make<VerGifBrowerView>(QRectF(0, 0, 375, 812));
        // The fixture holds the host in its own pointer, so the host is there for the whole test
        // whatever the preview keeps.
        preview->setDelegate(host);
        root->view()->addSubview(preview);
        gifPath = media.path() + "/static/ad/anim.gif";
        // A screenshot of a single colour lets the tests find it in the window by counting pixels
        // of that colour.
        QImage shot(640, 360, QImage::Format_RGB32);
        shot.fill(QColor(0x20, 0x60, 0xa0));
        screenshotImage = shot;
    }
    // The toast sink captures the fixture and must be gone before it is destroyed; the recorders
    // are taken out before the base stops the server.
    void TearDown() override {
        ShareActions::setToastSink(nullptr);
        kit::PhotoLibrary::install(nullptr);
        kit::WeChatService::install(nullptr);
        kit::ShareService::install(nullptr);
        PromoTest::TearDown();
    }
    // Saves the window as <build>/screenshots/share/NAME.png and returns the picture.
    QImage shareShot(const QString& name) {
        // The share tab's tests write to this folder too, so the picture names must stay different
        // between the two.
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/share";
        QDir().mkpath(folder);
        settle(10);
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }

    std::shared_ptr<QRXBaseViewController> root;
    std::shared_ptr<VerGifBrowerView> preview;
    std::shared_ptr<PreviewHost> host = std::make_shared<PreviewHost>();
    std::shared_ptr<kit::RecordingPhotoLibrary> photos =
        std::make_shared<kit::RecordingPhotoLibrary>();
    std::shared_ptr<kit::RecordingWeChatService> wechat =
        std::make_shared<kit::RecordingWeChatService>();
    std::shared_ptr<kit::RecordingShareService> shares =
        std::make_shared<kit::RecordingShareService>();
    QString gifPath;
    QImage screenshotImage;
    QStringList shareToasts;
};

// Both kinds go through the same preview one after the other, so the second half also shows that
// nothing of the screenshot stays behind once a GIF is set.
TEST_F(VerGifBrowerViewTest, AScreenshotShowsThreeButtonsAndAGifAfterItTwoThatActOnTheGif) {
    // The picture sits 1 from the left, top and right of its container and 2 from the bottom. In a
    // container of 300 by 200 it would measure 298 by 197.
    EXPECT_EQ(preview->imageView().frame(),
              QRectF(1, 1, preview->leftContSubview().frame().width() - 2,
                     preview->leftContSubview().frame().height() - 3));
    preview->setCurImage(screenshotImage);
    EXPECT_FALSE(preview->wxTimeBtn().isHidden());
    // With three buttons the outer two stand 37 away from the middle one; for a GIF the space
    // falls to 0.
    EXPECT_EQ(preview->wxBtnRightSpace(), 37);
    EXPECT_EQ(preview->saveLocalBtnLeftSpace(), 37);
    const QImage still = shareShot("preview-screenshot");
    const QRect picture = pixels::frameOf(preview->imageView(), still);
    const int pictureArea = pixels::areaOf(picture);
    EXPECT_GE(pixels::colourIn(still, picture, screenshotImage.pixelColor(0, 0)),
              pictureArea * 3 / 4)
        << "the screenshot fills the preview's picture area";
    // The backdrop is black: a drawn round button covers more than half of its square frame.
    const QRect timeline = pixels::frameOf(preview->wxTimeBtn(), still);
    EXPECT_GT(pixels::inkIn(still, timeline, Qt::black), pixels::areaOf(timeline) / 2)
        << "the moments button is drawn for a screenshot";
    wechat->installed = true;
    preview->wxBtnClick();
    preview->wxTimeBtnClick();
    ASSERT_EQ(wechat->sent.size(), 2u);
    EXPECT_EQ(wechat->sent[0].kind, kit::WeChatMessage::Kind::Image);
    EXPECT_EQ(wechat->sent[1].scene, kit::WeChatMessage::Scene::Timeline);
    // Decoding the sent bytes as JPEG shows both the format and that the screenshot went out in
    // its full size.
    EXPECT_TRUE(QImage::fromData(wechat->sent[0].imageData, "JPEG").size() == QSize(640, 360));

    // Setting a GIF must drop the current screenshot, because the chat and save buttons act on
    // whichever of the two is set.
    preview->setGifPath(gifPath);
    EXPECT_TRUE(preview->wxTimeBtn().isHidden());
    EXPECT_TRUE(preview->wxTimeLabel().isHidden());
    EXPECT_EQ(preview->wxBtnRightSpace(), 0);
    EXPECT_TRUE(preview->curImage().isNull());
    // Read and decoded off the main thread, held in the pictures' budget while shown.
    ASSERT_TRUE(testsupport::waitFor([&] { return preview->imageView().isAnimating(); }));
    // The cache's total may include other pictures, so it is checked to be at least the cost of
    // this animation, not equal to it.
    EXPECT_GE(ImageCache::shared().decodedBytes(), preview->imageView().animatedImage().byteCost());
    const QImage clip = shareShot("preview-gif");
    // Both areas were measured in the screenshot's window and are used again here, so the two
    // pictures are compared at the same places.
    EXPECT_GT(pixels::differIn(still, clip, picture), pictureArea / 2)
        << "the GIF's frame replaced the screenshot in the picture area";
    EXPECT_LT(pixels::inkIn(clip, timeline, Qt::black), pixels::areaOf(timeline) / 10)
        << "the moments button is gone for a GIF";

    // Chat sends the GIF through the share service, with each result as a toast.
    struct Result {
        int state;
        QString error, toast;
    };
    // States 1 to 3 have their own toasts and 4 falls through to "Unknown". A failure with an
    // error text adds that text to its toast, as the last row shows.
    const Result results[] = {{1, "", "分享成功"},
                              {2, "", "分享失败"},
                              {3, "", "分享取消"},
                              {4, "", "Unknown"},
                              {2, "网络不可用", "分享失败,error:网络不可用"}};
    for (const Result& r : results) {
        shares->state = r.state;
        shares->error = r.error;
        preview->wxBtnClick();
        EXPECT_EQ(shareToasts.last(), r.toast);
    }
    QFile gif(gifPath);
    ASSERT_TRUE(gif.open(QIODevice::ReadOnly));
    // The message must hold the file's exact bytes; encoding the GIF again could change its frames
    // or timing.
    EXPECT_EQ(shares->messages.back().emoticonData, gif.readAll());
    EXPECT_EQ(wechat->sent.size(), 2u) << "nothing more went to WeChat";

    // Save keeps the GIF's bytes, without asking for access first.
    photos->status = kit::PhotoAuthorization::Authorized;
    preview->saveLocalBtnClick();
    ASSERT_EQ(photos->savedData.size(), 1u);
    // The earlier readAll left the file at its end, so without going back this read would be empty
    // and the comparison would fail.
    gif.seek(0);
    EXPECT_EQ(photos->savedData[0], gif.readAll());
    EXPECT_EQ(photos->requests, 0);
    EXPECT_EQ(shareToasts.last(), "已保存至相册");
    // A GIF is written without looking at the status first, so a refusal shows up as a failed save
    // with a toast, not as the permission alert that a screenshot gets.
    photos->status = kit::PhotoAuthorization::Denied;
    preview->saveLocalBtnClick();
    EXPECT_EQ(shareToasts.last(), "保存失败");
}

// The saves share one preview, which keeps its screenshot from case to case. The cancel part comes
// after them because it takes the preview off the screen.
TEST_F(VerGifBrowerViewTest, SavingAScreenshotFollowsTheAuthorisationAndCancelTellsTheHostOnce) {
    using kit::PhotoAuthorization;
    struct Case {
        const char* name;
        PhotoAuthorization status;
        bool failSave;
        QString toast; // empty: the permission alert instead
    };
    const Case cases[] = {
        {"authorised", PhotoAuthorization::Authorized, false, "已保存至相册"},
        {"authorised, the write fails", PhotoAuthorization::Authorized, true, "保存失败"},
        {"denied", PhotoAuthorization::Denied, false, ""},
        {"limited", PhotoAuthorization::Limited, false, ""}};
    preview->setCurImage(screenshotImage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The checks compare the whole list, so a toast left from the case before would fail this
        // one.
        shareToasts.clear();
        photos->status = c.status;
        photos->failSaves = c.failSave;
        preview->saveLocalBtnClick();
        if (c.toast.isEmpty()) {
            EXPECT_TRUE(shareToasts.isEmpty());
            auto* alert = dynamic_cast<AlertController*>(root->presentedViewController());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "无法访问相册");
            // Takes the alert away so that the next refused case must show its own; otherwise
            // "limited" could pass on the alert left by "denied".
            root->dismissViewControllerAnimated(false);
        } else {
            EXPECT_EQ(shareToasts, QStringList{c.toast});
        }
    }
    // Without WeChat: the toast and nothing sent.
    preview->wxBtnClick();
    EXPECT_EQ(shareToasts.last(), "您还未安装微信");
    EXPECT_TRUE(wechat->sent.empty());

    // Taps the middle of the button through the window, so the button's wiring is tested as well.
    // The preview must leave its parent and tell the host exactly once.
    window->tap(
        preview->cancelBtn().convertPointTo(preview->cancelBtn().bounds().center(), nullptr));
    EXPECT_EQ(preview->superview(), nullptr);
    EXPECT_EQ(host->dismissals, 1);

    // An unreadable GIF shows no picture.
    preview->setGifPath(media.path() + "/missing.gif");
    EXPECT_TRUE(preview->imageView().image().isNull());
    bool failed = false;
    // Loading is asynchronous, so an empty picture right after setGifPath does not yet prove a
    // failure. This second load reports its end through a callback, and the picture is checked
    // again once the failure is known.
    preview->imageView().setImageWithFile(media.path() + "/missing.gif",
                                          [&](bool ok) { failed = !ok; });
    ASSERT_TRUE(testsupport::waitFor([&] { return failed; }));
    EXPECT_TRUE(preview->imageView().image().isNull());
}

} // namespace
