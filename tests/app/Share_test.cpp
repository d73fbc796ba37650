// The share operations: web-page and image messages to the WeChat fake, GIF files to the share
// service fake, the texts and targets, the result toasts and the share sheet's buttons.
#include "ControllerFixture.h"
#include "RecordingPresenter.h"

#include "app/ShareActions.h"
#include "kit/services/RecordingShareService.h"
#include "kit/services/RecordingWeChatService.h"
#include "kit/services/WeChatService.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

namespace {

using apptest::ControllerTest;
using Scene = kit::WeChatMessage::Scene;

// Puts recording fakes behind both share services, the toast sink and the overlay presenter, so
// each share can be read back as data.
class ShareTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The fixture keeps its own pointer to each fake, so a test can set it up and inspect it
        // after installing it.
        wechat = std::make_shared<kit::RecordingWeChatService>();
        kit::WeChatService::install(wechat);
        shareService = std::make_shared<kit::RecordingShareService>();
        kit::ShareService::install(shareService);
        ShareActions::setToastSink([this](const QString& text) { toasts << text; });
        presenter = std::make_shared<apptest::RecordingPresenter>();
        controller().setOverlayPresenter(presenter);
        // Shared messages take their title from the application's display name, so it is fixed
        // here.
        QGuiApplication::setApplicationDisplayName("影视");
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be cleared before the fixture goes away. The
        // services are uninstalled too, so the next test does not meet these fakes.
        ShareActions::setToastSink(nullptr);
        kit::WeChatService::install(nullptr);
        kit::ShareService::install(nullptr);
        ControllerTest::TearDown();
    }
    // The file object closes on return, which flushes the bytes before the share code opens the
    // path.
    QString writeGif(const QByteArray& bytes) {
        const QString path = dir.filePath("clip.gif");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::shared_ptr<kit::RecordingWeChatService> wechat;
    std::shared_ptr<kit::RecordingShareService> shareService;
    std::shared_ptr<apptest::RecordingPresenter> presenter;
    QStringList toasts;
    QTemporaryDir dir;
};

// The link comes from the current user's share URL, not from the address passed in.
TEST_F(ShareTest, WebPageMessageCarriesTheInvitationLinkToTheChosenScene) {
    struct Case {
        const char* name;
        unsigned type;
        QString userLink;
        Scene scene;
        QString link;
    };
    const QString placeholder = ShareActions::placeholderLink();
    // Types 1 and 4 both go to a chat and only 2 goes to the timeline. The last row has an empty
    // user link, which must be replaced by the placeholder.
    const Case cases[] = {
        {"chat with the user's link", 1, "https://inv.example/u/42", Scene::Session,
         "https://inv.example/u/42"},
        {"moments", 2, "https://inv.example/u/42", Scene::Timeline, "https://inv.example/u/42"},
        {"the sheet's third button goes to a chat", 4, "https://inv.example/u/42",
         Scene::Session, "https://inv.example/u/42"},
        {"no invitation link yet: the placeholder", 1, "", Scene::Session, placeholder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake collects messages across cases; emptying it makes sent[0] this case's message.
        wechat->sent.clear();
        model::UserModel::current()->setShareURL(c.userLink);
        // The address differs from every expected link, so a message carrying it would fail the
        // link check.
        controller().shareWithType(c.type, QStringLiteral("https://ignored.example/page"));
        ASSERT_EQ(wechat->sent.size(), 1u);
        const kit::WeChatMessage& m = wechat->sent[0];
        EXPECT_EQ(m.kind, kit::WeChatMessage::Kind::WebPage);
        EXPECT_FALSE(m.bText);
        EXPECT_EQ(m.scene, c.scene);
        EXPECT_EQ(m.webpageUrl, c.link);
        EXPECT_EQ(m.title, "影视");
        EXPECT_EQ(m.description, "邀请小伙伴 特权会员月卡等您来拿!");
        EXPECT_FALSE(m.thumbnail.isNull()) << "pic_logo_about";
    }
    EXPECT_TRUE(toasts.isEmpty()) << "the delegate reports the outcome, not the share";
}

TEST_F(ShareTest, ImageGoesAsJpegImageMessage) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // A picture that is not null selects the image message; the text may then be empty.
    controller().shareWithType(2, QString(), picture);
    ASSERT_EQ(wechat->sent.size(), 1u);
    const kit::WeChatMessage& m = wechat->sent[0];
    EXPECT_EQ(m.kind, kit::WeChatMessage::Kind::Image);
    EXPECT_EQ(m.scene, Scene::Timeline);
    EXPECT_FALSE(m.bText);
    QImage decoded;
    // Naming the format makes the load fail for other encodings. JPEG is lossy, so only the size
    // is compared, not the pixels.
    ASSERT_TRUE(decoded.loadFromData(m.imageData, "JPEG"));
    EXPECT_EQ(decoded.size(), picture.size());
    EXPECT_TRUE(shareService->messages.empty());
}

TEST_F(ShareTest, GifGoesToTheShareServiceAndItsResultIsToasted) {
    model::UserModel::current()->setShareURL("https://inv.example/u/7");
    const QByteArray gif("GIF89a\x01\x00\x01\x00 fake frames", 24);
    const QString path = writeGif(gif);
    struct Case {
        const char* name;
        int state;
        QString error;
        QStringList toasts;
    };
    // State 2 appears twice: without an error text it gives the plain failure toast, with one the
    // text is appended. State 0 must leave the toast list empty.
    const Case cases[] = {
        {"success", 1, "", {"分享成功"}},
        {"failure", 2, "", {"分享失败"}},
        {"cancelled by the user", 3, "", {"分享取消"}},
        {"unknown", 4, "", {"Unknown"}},
        {"an error wins over the state", 2, "network down", {"分享失败,error:network down"}},
        {"other states say nothing", 0, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        shareService->messages.clear();
        // The fake replies with the state and error stored here, so both must be set before the
        // share starts.
        shareService->state = c.state;
        shareService->error = c.error;
        // With a null picture the string is taken as the path of a GIF file, whose bytes travel as
        // emoticon data.
        controller().shareWithType(1, path, QImage());
        ASSERT_EQ(shareService->messages.size(), 1u);
        const kit::ShareMessage& m = shareService->messages[0];
        EXPECT_EQ(m.url, "https://inv.example/u/7");
        EXPECT_EQ(m.text, "邀请小伙伴 特权会员月卡等您来拿!");
        EXPECT_EQ(m.title, "影视");
        EXPECT_EQ(m.platform, 1u);
        EXPECT_EQ(m.emoticonData, gif);
        EXPECT_EQ(toasts, c.toasts);
    }
    EXPECT_TRUE(wechat->sent.empty());
}

TEST_F(ShareTest, UnreadableGifReportsAFailure) {
    controller().shareWithType(1, dir.filePath("missing.gif"), QImage());
    EXPECT_TRUE(shareService->messages.empty());
    ASSERT_EQ(toasts.size(), 1);
    // Only the prefix is fixed; the reason after it is left open.
    EXPECT_TRUE(toasts[0].startsWith("分享失败,error:"));
}

TEST_F(ShareTest, SheetButtonsNeedWeChatExceptTheThird) {
    controller().alertShareCustomViewWithPageName("首页");
    EXPECT_EQ(presenter->shareSheets, QStringList{"首页"});

    // The fake still records messages while it claims not to be installed, so an empty list proves
    // that the buttons stopped before sending.
    wechat->installed = false;
    ShareActions::shareFromSheet(1);
    ShareActions::shareFromSheet(2);
    EXPECT_EQ(toasts, (QStringList{"您还未安装微信", "您还未安装微信"}));
    EXPECT_TRUE(wechat->sent.empty());
    // Type 4 skips the installation check, so its message goes out and no further toast is needed.
    ShareActions::shareFromSheet(4);
    EXPECT_EQ(wechat->sent.size(), 1u);

    wechat->installed = true;
    ShareActions::shareFromSheet(2);
    // The list was not cleared, so the message of type 4 is still at index 0 and the new one is at
    // index 1.
    ASSERT_EQ(wechat->sent.size(), 2u);
    EXPECT_EQ(wechat->sent[1].scene, Scene::Timeline);
}

// Uses the local services directly, without the fixture, so no recording fake is involved.
TEST(ShareLocalServices, LocalServicesDeliverNothingAndSaySo) {
    kit::LocalWeChatService wechat;
    EXPECT_FALSE(wechat.isInstalled());
    EXPECT_FALSE(wechat.sendReq(kit::WeChatMessage{}));
    kit::LocalShareService service;
    int state = 0;
    QString error;
    // The callback writes to locals that are checked right after the call, so the local service
    // has to answer before share returns.
    service.share(kit::ShareMessage{}, [&](int s, const QString& e) {
        state = s;
        error = e;
    });
    // State 2 is the one the controller reports as a failed share.
    EXPECT_EQ(state, 2);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
