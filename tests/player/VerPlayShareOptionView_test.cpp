// The share panel: the link it shares (the user's, else the placeholder, taken at each showing),
// WeChat chat and timeline through the controller when WeChat is there, the toast when it is
// not, the copied invitation text, and the close 0.1 s after every choice.
#include "PlayerFixture.h"

#include "app/ShareActions.h"
#include "kit/services/RecordingPasteboard.h"
#include "kit/services/RecordingWeChatService.h"
#include "kit/ui/Button.h"
#include "player/VerPlayShareOptionView.h"

namespace playertest {
namespace {

const QString kInvitation = QStringLiteral("Velmora影视APP给你好看，永久免费在线观看，支持投屏、离"
                                           "线观影，网罗海内外影视资源！下载用戳↓↓↓");

class SharePanelTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        wechat = std::make_shared<kit::RecordingWeChatService>();
        kit::WeChatService::install(wechat);
        pasteboard = std::make_shared<kit::RecordingPasteboard>();
        kit::Pasteboard::install(pasteboard);
        ShareActions::setToastSink([this](const QString& text) { toasts << text; });
        panel = std::make_shared<VerPlayShareOptionView>(QRectF(0, 0, 812, 375));
    }
    void TearDown() override {
        panel.reset();
        ShareActions::setToastSink(nullptr);
        kit::Pasteboard::install(nullptr);
        kit::WeChatService::install(nullptr);
        PlayerTest::TearDown();
    }
    void show() {
        panel->setIsShow(true);
        root->view()->addSubview(panel);
    }
    // After a choice the panel stays 0.1 s, then goes.
    void expectClosesATenthLater() {
        advance(99);
        EXPECT_NE(panel->superview(), nullptr);
        advance(1);
        EXPECT_EQ(panel->superview(), nullptr);
    }

    std::shared_ptr<kit::RecordingWeChatService> wechat;
    std::shared_ptr<kit::RecordingPasteboard> pasteboard;
    std::shared_ptr<VerPlayShareOptionView> panel;
    QStringList toasts;
};

TEST_F(SharePanelTest, CopyPutsTheInvitationAndTheLinkTakenAtEachShowing) {
    auto user = model::UserModel::current();
    user->setShareURL(QString());
    show();
    EXPECT_EQ(panel->shareUrl(), ShareActions::placeholderLink());
    panel->copyUrlBtnClick();
    EXPECT_EQ(pasteboard->text, kInvitation + "\n" + ShareActions::placeholderLink());
    EXPECT_EQ(toasts, QStringList{"复制成功！"});
    expectClosesATenthLater();

    // The user's link arrived between two showings.
    user->setShareURL(QStringLiteral("https://velmora.example/invite/42"));
    show();
    panel->copyUrlBtnClick();
    EXPECT_EQ(pasteboard->text, kInvitation + "\nhttps://velmora.example/invite/42");
    expectClosesATenthLater();
}

TEST_F(SharePanelTest, WeChatChatAndTimelineOnlyWhenInstalled) {
    model::UserModel::current()->setShareURL(QStringLiteral("https://velmora.example/invite/7"));
    struct Case {
        const char* name;
        bool installed;
        void (VerPlayShareOptionView::*tap)();
        const char* expect; // the scene sent, or the toast
    } cases[] = {
        {"chat", true, &VerPlayShareOptionView::wxShareBtnClick, "session"},
        {"timeline", true, &VerPlayShareOptionView::wxTimeBtnClick, "timeline"},
        {"chat without WeChat", false, &VerPlayShareOptionView::wxShareBtnClick, "您还未安装微信"},
        {"timeline without WeChat", false, &VerPlayShareOptionView::wxTimeBtnClick,
         "您还未安装微信"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wechat->installed = c.installed;
        wechat->sent.clear();
        toasts.clear();
        show();
        ((*panel).*c.tap)();
        if (c.installed) {
            ASSERT_EQ(wechat->sent.size(), 1u);
            const auto& m = wechat->sent[0];
            EXPECT_EQ(m.scene == kit::WeChatMessage::Scene::Timeline ? "timeline" : "session",
                      QString(c.expect));
            EXPECT_EQ(m.webpageUrl, "https://velmora.example/invite/7");
            EXPECT_TRUE(toasts.isEmpty());
        } else {
            EXPECT_TRUE(wechat->sent.empty());
            EXPECT_EQ(toasts, QStringList{c.expect});
        }
        expectClosesATenthLater();
    }
}

} // namespace
} // namespace playertest
