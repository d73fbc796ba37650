// The comment composer against the local backend: its look, the focus and the counter, the two
// checks counted in UTF-16 units (an emoji counts 2; spaces alone are sent), a comment the
// backend takes (the notice before the pop half a second later, the comment in the backend's
// list), one it refuses (the client's toast, the text kept) and a transport failure.
#include "PlayerFixture.h"

#include "BackendApi.h"
#include "BackendServer.h"
#include "app/AppNotifications.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TopLeftLabel.h"
#include "net/NetConfig.h"
#include "net/QZRequestManager.h"
#include "player/AddMediaCommentViewController.h"
#include "player/CommentDetailListTableViewCell.h"
#include "player/CommentModel.h"
#include "player/CommentView.h"
#include "util/UIColor.h"

#include <QJsonArray>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace playertest {
namespace {

const QString kEmoji = QStringLiteral("😀"); // two UTF-16 units

class ComposerTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        backend = std::make_unique<backend::BackendServer>();
        ASSERT_GT(backend->start(0), 0);
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        kit::Settings::standard().setValue("hostUrls", QJsonArray{backend->baseUrl()});
    }
    void TearDown() override {
        kit::ui::Keyboard::endEditing();
        composer.reset();
        kit::ui::ViewController::setRootViewController(*window, root);
        nav.reset();
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        PlayerTest::TearDown();
        backend->stop();
        NetConfig::setFallbackHostOverride(QString());
    }

    // The composer pushed over the root screen, settled and focused.
    AddMediaCommentViewController& open() {
        nav = std::make_shared<kit::ui::NavigationController>(root);
        kit::ui::ViewController::setRootViewController(*window, nav);
        composer = std::make_shared<AddMediaCommentViewController>();
        composer->setVod_id("1011");
        nav->pushViewController(composer, false);
        advance(0);
        advance(100);
        return *composer;
    }

    // Types `text` into the focused field as the keyboard would.
    void type(const QString& text) {
        QPlainTextEdit* editor = composer->textView().editor();
        ASSERT_NE(editor, nullptr);
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QCoreApplication::sendEvent(editor, &key);
        QCoreApplication::processEvents();
    }
    void clear() {
        QPlainTextEdit* editor = composer->textView().editor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &key);
        QCoreApplication::processEvents();
    }
    void send() {
        composer->rightBtn().sendActions(kit::ui::ControlEvent::TouchUpInside);
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        QCoreApplication::processEvents();
    }
    std::vector<QJsonObject> sentComments() const {
        std::vector<QJsonObject> out;
        for (const auto& entry : backend->requestLog())
            if (entry.path == "/App/VodComment/addComment")
                out.push_back(entry.params.toObject());
        return out;
    }
    bool onStack() const {
        return nav && nav->viewControllers().size() == 2 &&
               nav->viewControllers().back() == composer;
    }

    std::unique_ptr<backend::BackendServer> backend;
    std::shared_ptr<kit::ui::NavigationController> nav;
    std::shared_ptr<AddMediaCommentViewController> composer;
};

TEST_F(ComposerTest, LookFocusAndCounter) {
    AddMediaCommentViewController& c = open();
    EXPECT_EQ(c.qztitle(), "我的评论");
    EXPECT_EQ(c.view()->backgroundColor(), UIColor::hexString("ffffff"));
    EXPECT_FALSE(c.rightBtn().isHidden());
    EXPECT_EQ(c.rightBtn().title(), "发表  ");
    EXPECT_EQ(c.rightBtn().titleColor(), UIColor::hexString("ffad43"));
    EXPECT_EQ(c.textView().placeholder(), "在这里说些什么吧");
    EXPECT_EQ(c.textView().placeholderColor(), UIColor::hexString("666666"));
    EXPECT_TRUE(c.textView().isFirstResponder()); // 0.1 s after it appeared
    EXPECT_EQ(c.textCountLabel().text(), "0 / 170");
    type("好看" + kEmoji);
    EXPECT_EQ(c.textCountLabel().text(), "4 / 170");
    clear();
    EXPECT_EQ(c.textCountLabel().text(), "0 / 170");
}

TEST_F(ComposerTest, TheChecksCountUtf16UnitsAndOnlyAnEmptyTextIsRefusedForBeingEmpty) {
    signIn();
    struct Case {
        const char* name;
        QString text;
        const char* toast; // the composer's own refusal, or nullptr when it is sent
    } cases[] = {
        {"empty", QString(), "您还没有写任何意见哦，请填写后再提交！"},
        {"171 units with an emoji", QString(169, 'a') + kEmoji, "您的评论很长，请保持在170字以内"},
        {"171 plain", QString(171, QChar(0x597d)), "您的评论很长，请保持在170字以内"},
        {"170 units with an emoji", QString(168, 'b') + kEmoji, nullptr},
        {"spaces only", QStringLiteral("   "), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->clearLog();
        open();
        if (!c.text.isEmpty())
            type(c.text);
        send();
        if (c.toast) {
            EXPECT_TRUE(sentComments().empty());
            EXPECT_EQ(toastText(), c.toast);
            EXPECT_EQ(composer->textView().text(), c.text);
            EXPECT_TRUE(onStack());
        } else {
            ASSERT_EQ(sentComments().size(), 1u);
            EXPECT_EQ(sentComments()[0].value("vod_comment").toString(), c.text);
            EXPECT_EQ(sentComments()[0].value("vod_id").toString(), "1011");
        }
        kit::ui::Keyboard::endEditing();
    }
}

TEST_F(ComposerTest, AcceptedTheNoticeComesBeforeThePopHalfASecondLater) {
    signIn();
    open();
    type("第二集开始精彩" + kEmoji);
    bool onStackAtNotice = false;
    int notices = 0;
    kit::Observations observations{this};
    observations.observe(AppNotification::addcommentsuccess, [&] {
        ++notices;
        onStackAtNotice = onStack();
    });
    send();
    ASSERT_EQ(notices, 1);
    EXPECT_TRUE(onStackAtNotice);
    EXPECT_EQ(toastText(), "您的评论添加成功");
    advance(499);
    EXPECT_TRUE(onStack());
    advance(1);
    advance(1000); // the pop's animation
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    // The backend's comment list for the title starts with it.
    backend::ApiReply list = backend->api().handle(
        {"/App/Index/playComment", QJsonObject{{"vod_id", "1011"}}}, backend->baseUrl());
    const QJsonArray comments = list.data.toObject().value("list").toArray();
    ASSERT_FALSE(comments.isEmpty());
    EXPECT_EQ(comments.first().toObject().value("vod_comment").toString(),
              "第二集开始精彩" + kEmoji);
}

TEST_F(ComposerTest, RefusedOrUnreachableTheTextStays) {
    // Not signed in: the backend refuses with its message, which the client shows.
    open();
    type("不错");
    int notices = 0;
    kit::Observations observations{this};
    observations.observe(AppNotification::addcommentsuccess, [&] { ++notices; });
    send();
    ASSERT_EQ(sentComments().size(), 1u);
    EXPECT_EQ(toastText(), "请先登录");
    advance(1000);
    EXPECT_TRUE(onStack());
    EXPECT_EQ(composer->textView().text(), "不错");

    // The connection drops: nothing is said, nothing moves.
    kit::ui::Toast::hideAll(window->view()->sharedFromThis());
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    backend->setFault("/App/VodComment/addComment", drop);
    send();
    advance(1000);
    EXPECT_TRUE(onStack());
    EXPECT_EQ(composer->textView().text(), "不错");
    EXPECT_EQ(notices, 0);
}

// What a user writes comes back as written: a name and a comment with backslashes of their own
// (a path, an escape-like sequence) go to the backend and come back through the comment list's
// rows unchanged; only a "\u" escape with four hexadecimal digits is read as its character.
TEST_F(ComposerTest, NamesAndCommentsComeBackAsWritten) {
    signIn();
    const QString name = QStringLiteral("C:\\new\\tv");
    bool renamed = false;
    QZRequestManager::manger().userUpdateNickName(
        name, [&](const QJsonObject&) { renamed = true; },
        [&](const kit::HttpError&) { renamed = true; });
    ASSERT_TRUE(waitFor([&] { return renamed; }));
    open();
    type(QStringLiteral("Path C:\\new\\test \\u0041 \\t\\\"好\\\""));
    send();
    ASSERT_EQ(sentComments().size(), 1u);

    std::vector<CommentModelPtr> comments;
    bool listed = false;
    QZRequestManager::manger().getCommentWithVodId(
        "1011", 1, 20,
        [&](const QJsonObject& reply) {
            for (const QJsonValue& c : reply.value("data").toObject().value("list").toArray())
                comments.push_back(CommentModel::initWithDataDic(c.toObject()));
            listed = true;
        },
        [&](const kit::HttpError&) { listed = true; });
    ASSERT_TRUE(waitFor([&] { return listed; }));
    ASSERT_FALSE(comments.empty());
    auto list = std::make_shared<CommentView>(QRectF(0, 0, 375, 600));
    list->setCommentList(comments);
    list->layoutIfNeeded();
    list->tableView().layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<CommentDetailListTableViewCell>(
        list->tableView().cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->userNameTitleLabel().text(), name);
    EXPECT_EQ(row->commentContentLabel().text(),
              QStringLiteral("Path C:\\new\\test A \\t\\\"好\\\""));
}

} // namespace
} // namespace playertest
