// The share tab and the face-to-face page against the local backend: the invitation link and its
// placeholder, the copied text, the codes read back with a real decoder, the poster's geometry,
// the tab's own share-data fetch, the photo authorisation table, WeChat, and the layout on two
// screen sizes. Screenshots go to <build>/screenshots/share/.
#include "PromoFixture.h"
#include "QrDecoder.h"

#include "app/ShareActions.h"
#include "kit/core/DispatchQueue.h"
#include "kit/services/RecordingPasteboard.h"
#include "kit/services/RecordingPhotoLibrary.h"
#include "kit/services/RecordingWeChatService.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "model/UserModel.h"
#include "promo/NewShareIndexViewController.h"
#include "promo/ShareFaceQRViewController.h"

#include <thread>

namespace {

using namespace kit::ui;
using promotest::decodeQr;
using promotest::PromoTest;

// Drives the real screens over a local server and swaps in recorders for the clipboard, the photo
// library and WeChat, so a test can read what the app handed to them. A test stores the link or
// the share reply first, then calls openTab, which returns once the tab's code picture exists,
// then presses buttons or calls their handlers. Results come back through the recorders, the toast
// list and rendered windows, whose codes are decoded again. The recorders live as long as the
// fixture, so tests that loop over cases must clear or overwrite them between rounds.
class ShareIndexTest : public PromoTest {
protected:
    // The base goes first because it brings up the backend and settings that the screens use. The
    // recorders must be in place before a tab is opened, as the tests expect their calls to land
    // there.
    void SetUp() override {
        PromoTest::SetUp();
        kit::Pasteboard::install(pasteboard);
        kit::PhotoLibrary::install(photos);
        kit::WeChatService::install(wechat);
        // The sink captures `this`, so it must not outlive the fixture; TearDown takes it out
        // again.
        ShareActions::setToastSink([this](const QString& t) { shareToasts << t; });
    }
    // Undoes SetUp in reverse: the sink and the recorders go first, then the base waits for
    // requests in flight and stops the server.
    void TearDown() override {
        ShareActions::setToastSink(nullptr);
        kit::Pasteboard::install(nullptr);
        kit::PhotoLibrary::install(nullptr);
        kit::WeChatService::install(nullptr);
        PromoTest::TearDown();
    }

    // The tab as a stack's root, or pushed over another screen; appeared, with its code made.
    NewShareIndexViewController& openTab(bool pushed = false, QSize size = QSize(375, 812)) {
        // A new window, stack and tab are built on each call, so a loop over cases starts from a
        // screen without an earlier alert. The returned reference is owned through `tab`, and the
        // next call replaces that pointer; do not use an earlier reference after it.
        makeWindow(size);
        tab = std::make_shared<NewShareIndexViewController>();
        if (pushed) {
            // The plain screen underneath gives the tab something to go back to, which is what
            // makes it a pushed screen rather than a root.
            nav = std::make_shared<NavigationController>(std::make_shared<QRXBaseViewController>());
            ViewController::setRootViewController(*window, nav);
            nav->pushViewController(tab, false);
        } else {
            nav = std::make_shared<NavigationController>(tab);
            ViewController::setRootViewController(*window, nav);
        }
        settle(10);
        // The code picture may not be there when the tab appears, so callers that decode it need
        // this wait.
        waitFor([&] { return !tab->codeImage().isNull(); });
        return *tab;
    }
    // The share reply stored, as the launch's first requests do (with the icon when asked).
    void loadShareData(bool withIcon) {
        // The callback marks the reply as stored. The icon is a picture with its own load, hence
        // the second wait when it was asked for.
        bool stored = false;
        VazAvaVud::defaultObj().requestShareData(withIcon, [&] { stored = true; });
        waitFor([&] { return stored; });
        if (withIcon)
            waitFor([] { return !VazAvaVud::defaultObj().shareIcon().isNull(); });
    }
    // Null when nothing is presented or when the presented screen is not an alert, so tests check
    // it before reading the title.
    AlertController* shownAlert() {
        return dynamic_cast<AlertController*>(nav->presentedViewController());
    }
    // Saves the window as <build>/screenshots/share/NAME.png and returns the picture.
    QImage shareShot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/share";
        QDir().mkpath(folder);
        // Gives layout and transitions time to finish before the window is drawn, since the tests
        // measure pixels in the returned picture.
        settle(400);
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }

    std::shared_ptr<NewShareIndexViewController> tab;
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<kit::RecordingPasteboard> pasteboard =
        std::make_shared<kit::RecordingPasteboard>();
    std::shared_ptr<kit::RecordingPhotoLibrary> photos =
        std::make_shared<kit::RecordingPhotoLibrary>();
    std::shared_ptr<kit::RecordingWeChatService> wechat =
        std::make_shared<kit::RecordingWeChatService>();
    QStringList shareToasts;
};

// One link must leave the tab by four ways unchanged: its own address, the drawn code, the copied
// text and the WeChat message. An empty user link stands for a user without one and must give the
// placeholder in all four.
TEST_F(ShareIndexTest, TheLinkOrItsPlaceholderGoesIntoTheCodeTheCopyAndTheShare) {
    const QString sentence = QStringLiteral("Velmora影视APP给你好看，永久免费在线观看，支持投屏、离"
                                            "线观影，网罗海内外影视资源！下载用戳↓↓↓");
    struct Case {
        const char* name;
        QString userLink;
        QString expected;
    };
    const Case cases[] = {
        {"no link: the placeholder", "", ShareActions::placeholderLink()},
        {"the user's link", "https://velmora.app/i/abc123", "https://velmora.app/i/abc123"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before openTab, because that call returns with the code already drawn from the link.
        model::UserModel::current()->setShareURL(c.userLink);
        NewShareIndexViewController& screen = openTab();
        EXPECT_EQ(screen.shareUrl(), c.expected);
        EXPECT_EQ(decodeQr(screen.codeImage()), c.expected);

        // A real tap at a point inside the button, converted to window coordinates, so that hit
        // testing and the button's wiring are tested along with the copying.
        window->tap(screen.actionButton(2).convertPointTo(QPointF(32, 32), nullptr));
        EXPECT_EQ(pasteboard->text, sentence + "\n" + c.expected);
        EXPECT_EQ(shareToasts.last(), "复制成功！");

        wechat->installed = true;
        // The recorder is shared by both cases. Without this the second case would find four
        // messages instead of two, and index 0 would hold the first case's link.
        wechat->sent.clear();
        screen.wxShareBtnClick();
        screen.pyqShareBtnClick();
        ASSERT_EQ(wechat->sent.size(), 2u);
        EXPECT_EQ(wechat->sent[0].webpageUrl, c.expected);
        EXPECT_EQ(wechat->sent[0].scene, kit::WeChatMessage::Scene::Session);
        EXPECT_EQ(wechat->sent[1].scene, kit::WeChatMessage::Scene::Timeline);
        // With WeChat gone the button must give the toast and send nothing, so the count stays at
        // the two messages from above.
        wechat->installed = false;
        screen.wxShareBtnClick();
        EXPECT_EQ(shareToasts.last(), "您还未安装微信");
        EXPECT_EQ(wechat->sent.size(), 2u);
    }
}

// Nothing is loaded beforehand, so the single request counted here comes from the tab itself. That
// fetch leaves the icon out, and the saved poster is then compared with a badge built without an
// icon.
TEST_F(ShareIndexTest, OpenedBeforeTheShareReplyTheTabFetchesItAndItsPosterHasNoIcon) {
    photos->status = kit::PhotoAuthorization::Authorized;
    NewShareIndexViewController& screen = openTab();
    EXPECT_EQ(requestsTo("/App/UserInfo/newShareInfo"), 1);
    // The background is loaded separately from the reply, and saving without it ends in an error
    // toast, so the test waits for it before pressing save.
    waitFor([] { return !VazAvaVud::defaultObj().shareBgImage().isNull(); });
    EXPECT_TRUE(VazAvaVud::defaultObj().shareIcon().isNull()) << "the tab's fetch skips the icon";
    screen.saveLocalBtnClick();
    ASSERT_EQ(photos->savedImages.size(), 1u);
    const QImage poster = photos->savedImages[0];
    // The poster takes the size of the background picture that the fixture put in the media
    // folder, 750 by 1040.
    EXPECT_EQ(poster.deviceIndependentSize(), QSizeF(750, 1040));
    // The badge is a square of 192 with its top left corner at (102, 714), so it spans x 102 to
    // 293 and y 714 to 905.
    const QImage badgeArea = poster.copy(102, 714, 192, 192);
    EXPECT_EQ(decodeQr(badgeArea), screen.shareUrl());
    // The badge's corner modules sit at (102, 714); outside it the background shows.
    EXPECT_EQ(poster.pixelColor(101, 713), QColor(0xff, 0x8a, 0x3d));
    // The centre of the badge is half of 192 from its corner, at (198, 810) on the poster. It must
    // match the same point of a badge made with a null icon, which shows that nothing was laid
    // over the code.
    EXPECT_EQ(
        poster.pixelColor(102 + 96, 714 + 96).rgb(),
        NewShareIndexViewController::badge(screen.codeImage(), QImage()).pixelColor(96, 96).rgb());
    EXPECT_EQ(shareToasts.last(), "已保存至相册");
}

// The icon covers modules in the middle of the code, and the reader has to make up for them
// through the code's error correction. The badge is checked alone first and then as part of the
// saved poster, so a failure tells which step spoilt it.
TEST_F(ShareIndexTest, ThePosterBadgeWithTheIconStillReadsAsTheLink) {
    // A signed-in user's link as the backend hands it out.
    model::UserModel::current()->setShareURL(server->baseUrl() + "/share?uid=10001");
    // Done before the tab opens. This call makes the one request counted below; a second one would
    // mean that the tab ignored the stored data.
    loadShareData(true);
    photos->status = kit::PhotoAuthorization::Authorized;
    NewShareIndexViewController& screen = openTab();
    EXPECT_EQ(requestsTo("/App/UserInfo/newShareInfo"), 1) << "the stored data serve the tab";
    const QImage badge =
        NewShareIndexViewController::badge(screen.codeImage(), VazAvaVud::defaultObj().shareIcon());
    // The fixture's icon is one flat colour, so a single pixel at the centre is enough to
    // recognise it. Here the match is exact, while on the poster it has a tolerance.
    EXPECT_EQ(badge.pixelColor(96, 96), QColor(0x22, 0x88, 0xee)) << "the icon in the centre";
    badge.save(QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/share/badge.png");
    EXPECT_EQ(decodeQr(badge), screen.shareUrl());
    screen.saveLocalBtnClick();
    ASSERT_EQ(photos->savedImages.size(), 1u);
    const QImage poster = photos->savedImages[0];
    poster.save(QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/share/saved-poster.png");
    // The saved poster carries the badge with the icon, and the badge still reads as the link.
    EXPECT_EQ(decodeQr(poster.copy(102, 714, 192, 192)), screen.shareUrl())
        << "the poster's badge reads as the link";
    EXPECT_TRUE(pixels::near(poster.pixelColor(102 + 96, 714 + 96), QColor(0x22, 0x88, 0xee)))
        << "the icon sits in the middle of the poster's badge";
}

// Full authorisation alone lets the poster be saved; limited access counts as a refusal. An
// undecided status makes the tab ask, and the answer then decides as if it had been the status
// from the start.
TEST_F(ShareIndexTest, SavingThePosterFollowsThePhotoAuthorisation) {
    using kit::PhotoAuthorization;
    struct Case {
        const char* name;
        PhotoAuthorization status;
        std::optional<PhotoAuthorization> answer; // answered on another thread
        bool saved;
    };
    const Case cases[] = {
        {"authorised", PhotoAuthorization::Authorized, {}, true},
        {"denied", PhotoAuthorization::Denied, {}, false},
        {"restricted", PhotoAuthorization::Restricted, {}, false},
        {"limited", PhotoAuthorization::Limited, {}, false},
        {"asked, then allowed", PhotoAuthorization::NotDetermined, PhotoAuthorization::Authorized,
         true},
        {"asked, then denied", PhotoAuthorization::NotDetermined, PhotoAuthorization::Denied,
         false},
    };
    // Once is enough for the whole table, since the stored share data outlive the tabs. Saving
    // needs the background from it.
    loadShareData(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pictures and toasts from the round before would otherwise be counted in this one.
        photos->savedImages.clear();
        photos->status = c.status;
        shareToasts.clear();
        NewShareIndexViewController& screen = openTab();
        screen.saveLocalBtnClick();
        if (c.answer) {
            // The recorder holds the request's handler until the test answers, so the undecided
            // state can be seen first.
            ASSERT_TRUE(photos->pending);
            // The status changes before the handler runs, so code that reads it again sees the
            // same answer as the one passed in.
            photos->status = *c.answer;
            // The answer comes from a different thread, so the tab has to bring its work back to
            // the main one. After the join the handler has returned, and settle lets the work it
            // queued run before the checks.
            std::thread([handler = photos->pending, answer = *c.answer] {
                handler(answer);
            }).join();
            settle(10);
        }
        EXPECT_EQ(photos->savedImages.size(), c.saved ? 1u : 0u);
        // The two outcomes exclude each other: a save gives exactly one toast, a refusal gives
        // none and shows the alert instead.
        EXPECT_EQ(shareToasts, c.saved ? QStringList{"已保存至相册"} : QStringList{});
        if (!c.saved) {
            ASSERT_NE(shownAlert(), nullptr);
            EXPECT_EQ(shownAlert()->title(), "无法访问相册");
        }
    }
    // Without the share picture: "配置出错"; a failed save says nothing.
    VazAvaVud::defaultObj().setShareBgImage(QImage());
    photos->status = PhotoAuthorization::Authorized;
    openTab().saveLocalBtnClick();
    EXPECT_EQ(shareToasts.last(), "配置出错");
    // Brings back the share data whose picture was removed above; otherwise the next save would
    // stop at the configuration error and never reach the failing write.
    loadShareData(false);
    photos->failSaves = true;
    shareToasts.clear();
    openTab().saveLocalBtnClick();
    EXPECT_TRUE(shareToasts.isEmpty());
}

// Numbers read from the tab are checked together with the drawn window, since a view can report
// the right frame and still be covered or cut off.
TEST_F(ShareIndexTest, LayoutOnTwoSizesTheBackButtonOnlyWhenPushedAndTheFacePage) {
    struct Case {
        QSize size;
        // The header's height follows its top space: 440 - 88 and 416 - 64 both leave 352.
        double top, height;
        const char* shot;
    };
    const Case cases[] = {{QSize(414, 896), 88, 440, "share-tab-414x896"},
                          {QSize(375, 667), 64, 416, "share-tab-375x667"}};
    loadShareData(true);
    for (const Case& c : cases) {
        NewShareIndexViewController& screen = openTab(false, c.size);
        EXPECT_EQ(screen.topSpace(), c.top);
        EXPECT_EQ(screen.bgviewHeight(), c.height);
        EXPECT_TRUE(screen.shareLeftBtn().isHidden());
        const QImage image = shareShot(c.shot);
        // Decodes the code as it appears in the window, cropped to its view, so a clipped or
        // covered code fails even if the picture behind it is fine.
        EXPECT_EQ(decodeQr(image.copy(pixels::frameOf(screen.codeImageView(), image))),
                  screen.shareUrl())
            << "the code on the tab is drawn whole and reads as the link";
        // The orange header ends at its height, where the white page with the buttons begins.
        const double middle = c.size.width() / 2.0;
        // The two probes lie 2 above and 2 below the header's edge, for example at 438 and 442 on
        // the larger screen, which keeps them off the edge itself.
        EXPECT_FALSE(pixels::near(pixels::at(image, {middle, c.height - 2}), Qt::white))
            << "the header is drawn down to its height";
        EXPECT_TRUE(pixels::near(pixels::at(image, {middle, c.height + 2}), Qt::white))
            << "the page below the header is white";
        for (int i = 0; i < 4; ++i) {
            const QRect button = pixels::frameOf(screen.actionButton(i), image);
            // A round button covers more than half of its square frame.
            EXPECT_GT(pixels::inkIn(image, button, Qt::white), pixels::areaOf(button) / 2)
                << "share button " << i << " is drawn in its place";
        }
    }
    NewShareIndexViewController& pushedTab = openTab(true);
    EXPECT_FALSE(pushedTab.shareLeftBtn().isHidden());

    pushedTab.faceQRBtnClick();
    settle(600);
    // The cast gives null if another screen is on top, and the assertion then stops the test
    // before the page is used.
    auto* face = dynamic_cast<ShareFaceQRViewController*>(nav->topViewController());
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->hidesBottomBarWhenPushed());
    EXPECT_EQ(face->tipLabel().text(), "扫码下载Velmora影视");
    EXPECT_EQ(face->tipLabel().textColor(), QColor(0xf6, 0xaf, 0x37));
    // First the picture that the page holds, then below the same code as drawn in the window.
    EXPECT_EQ(decodeQr(face->codeImageView().image()), pushedTab.shareUrl());
    const QImage image = shareShot("face-to-face");
    EXPECT_EQ(decodeQr(image.copy(pixels::frameOf(face->codeImageView(), image))),
              pushedTab.shareUrl())
        << "the face-to-face code is drawn whole and reads as the link";
    const QRect tip = pixels::frameOf(face->tipLabel(), image);
    // The threshold is one percent of the label's frame: a frame of 8000 pixels needs more than 80
    // in the text colour.
    EXPECT_GT(pixels::colourIn(image, tip, face->tipLabel().textColor(), 40),
              promotest::textInk(tip))
        << "the tip under the code is written in orange";
    face->shareLeftBtnClick();
    settle(600);
    // Compares addresses: going back must return to the very same tab, not to a new one.
    EXPECT_EQ(nav->topViewController(), &pushedTab);
}

} // namespace
