// The control bar against the local backend: the comment checks in UTF-16 units, the return key,
// the growing box, the binding sheet for users without a phone number, the post and its three
// outcomes, the download button and the other reports.
#include "PlayViewsFixture.h"

#include "BackendServer.h"
#include "app/AppNotifications.h"
#include "kit/core/NotificationCenter.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "net/NetConfig.h"
#include "player/MediaPlayControllerView.h"
#include "support/WaitFor.h"
#include "user/MediaPlayerBottomControl.h"
#include "user/MediaPlayerBottomInputTelView.h"
#include "util/QZTextView.h"

#include <QJsonArray>
#include <QPlainTextEdit>

namespace {

using namespace kit::ui;

// Writes down the reports in the order they come, along with the state at that moment: whether the
// favourite button is selected, and whether something is still being edited when the download is
// reported.
struct Reports : MediaPlayControllerViewDelegate {
    QStringList calls;
    void MediaPlayControllerViewShareBtnClick() override { calls << "share"; }
    void MediaPlayControllerViewCollecBtnClick(Button& b) override {
        calls << (b.isSelected() ? "favourite:on" : "favourite:off");
    }
    void MediaPlayControllerViewDownBtnClick() override {
        calls << (Keyboard::firstResponder() ? "download:editing" : "download");
    }
    void MediaPlayControllerViewCacheListBtnClick() override { calls << "list"; }
};

// Runs the bar against a real local server, so that a comment goes through the app's own request
// code and can be read back from the server's log. The bar's reports and the success notification
// are collected next to it.
class BarTest : public playviews::PlayViewsTest {
protected:
    void SetUp() override {
        PlayViewsTest::SetUp();
        server = std::make_unique<backend::BackendServer>();
        // Port 0 lets the system choose a free one. Both the fallback host and the stored host
        // list are pointed at this server, so neither way of finding a host leads elsewhere.
        ASSERT_GT(server->start(0), 0);
        NetConfig::setFallbackHostOverride(server->baseUrl());
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
        kit::NotificationCenter::defaultCenter().addObserver(
            this, AppNotification::addcommentsuccess, [this] { ++posted; });

        media = std::make_shared<model::MediaModel>();
        media->vod_id = QStringLiteral("1");
        bar = std::make_shared<MediaPlayControllerView>(QRectF(0, 812 - 34 - 49, 375, 49));
        bar->setDelegate(&reports);
        bar->setModel(media);
        root().addSubview(bar);
        settle(10);
    }
    void TearDown() override {
        // Replies still on their way would reach a bar that is being taken down, so they are
        // waited for first. The observer and the delegate are then detached, as both belong to
        // this fixture, and the server is stopped last.
        testsupport::waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        kit::NotificationCenter::defaultCenter().removeObserver(this);
        bar->setDelegate(nullptr);
        bar.reset();
        PlayViewsTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
    }
    // A signed-in user with a phone number, as comments need.
    void signIn() {
        // Set by success and failure alike, so a refused login ends the wait at once; the token
        // check below then tells the two apart.
        bool done = false;
        QZRequestManager::manger().userLoginWithsuccess(
            [&done](const QJsonObject& reply) {
                const QJsonObject data = reply.value("data").toObject();
                auto user = model::UserModel::current();
                user->setToken(data.value("token").toString());
                user->setToken_id(data.value("token_id").toString());
                done = true;
            },
            [&done](const kit::HttpError&) { done = true; });
        ASSERT_TRUE(testsupport::waitFor([&] { return done; }));
        ASSERT_FALSE(model::UserModel::current()->token().isEmpty());
        // Set by hand after the login: without a number, a tap on the comment box opens the
        // binding sheet and there is nothing to type into.
        model::UserModel::current()->setTel(QStringLiteral("13800138000"));
    }
    // The comments the backend was asked to add.
    QStringList sent() {
        // The log is complete only when no request is running. Waiting here also means the bar has
        // had its reply, so checks on what a post left behind belong after a call to sent().
        testsupport::waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        QStringList texts;
        for (const auto& entry : server->requestLog())
            if (entry.path == "/App/VodComment/addComment")
                texts << entry.params.toObject().value("vod_comment").toString();
        return texts;
    }
    // Goes through a real tap, so the phone number check is part of it. The result is null when
    // the box did not go into editing.
    QPlainTextEdit* startTyping() {
        tapOn(bar->commentTextView());
        return bar->commentTextView().editor();
    }

    std::unique_ptr<backend::BackendServer> server;
    model::MediaModelPtr media;
    std::shared_ptr<MediaPlayControllerView> bar;
    Reports reports;
    int posted = 0;
};

TEST_F(BarTest, SetUpLooks) {
    EXPECT_EQ(bar->commentTextViewSubView().backgroundColor(), UIColor::hexString("eeeeee"));
    EXPECT_EQ(bar->commentTextViewSubView().cornerRadius(), 15);
    EXPECT_TRUE(bar->commentTextViewSubView().clipsToBounds());
    EXPECT_EQ(bar->commentTextView().placeholder(), " 发表您的评论");
    EXPECT_EQ(bar->commentTextView().placeholderColor(), UIColor::hexString("888888"));
    EXPECT_EQ(bar->mediaCacheListBtn().title(), "查看缓存列表");
    EXPECT_EQ(bar->mediaCacheListBtn().titleColor(), UIColor::hexString("333333"));
    EXPECT_TRUE(bar->downBtnSubView().isHidden());
    // The height at rest, to which the box returns after a comment has been sent.
    EXPECT_EQ(bar->commentTextViewSubView().frame().height(), 30);
}

// The limit is 170 UTF-16 units, not characters. The emoji takes two: 169 letters and an emoji
// look like 170 but count 171 and are refused, while 168 and an emoji are exactly 170 and are
// sent.
TEST_F(BarTest, CommentLengthsAreCountedInUtf16Units) {
    signIn();
    const QString emoji = QString::fromUtf8("😀");
    ASSERT_EQ(emoji.size(), 2);
    struct Case {
        const char* name;
        QString text;
        bool sent;
        const char* toast;
    } cases[] = {
        {"170 units", QString(170, QChar(0x8bc4)), true, "您的评论添加成功"},
        {"171 units", QString(171, QChar(0x8bc4)), false, "您的评论很长，请保持在170字以内"},
        {"169 and an emoji", QString(169, QChar('a')) + emoji, false,
         "您的评论很长，请保持在170字以内"},
        {"168 and an emoji", QString(168, QChar('a')) + emoji, true, "您的评论添加成功"},
        {"empty", QString(), false, "您还没有写任何意见哦，请填写后再提交！"},
        // Blanks are sent as typed (this backend refuses them with its own message).
        {"blanks", QStringLiteral("   "), true, "<none>"},
    };
    for (const Case& c : cases) {
        server->clearLog();
        Toast::hideAll(Tools::toastHost());
        bar->addCommentWithMessage(c.text);
        EXPECT_EQ(sent(), c.sent ? QStringList{c.text} : QStringList()) << c.name;
        EXPECT_EQ(toastText(), QString::fromUtf8(c.toast)) << c.name;
    }
    // The server's own message arrives through the feedback recorder and not as the bar's toast.
    // One entry over all the rows means that the blanks alone were refused by the server.
    EXPECT_EQ(feedback->toasts, QStringList{"评论内容不能为空"});
}

TEST_F(BarTest, ReturnSendsResetsTheBoxAndClosesTheKeyboard) {
    signIn();
    // Return on an empty box.
    QPlainTextEdit* editor = startTyping();
    ASSERT_NE(editor, nullptr);
    // Inserting a line break is how the Return key reaches the editor. The events are then run so
    // that work put off by the bar is done before the checks.
    editor->insertPlainText("\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(toastText(), "您还没有写任何意见哦，请填写后再提交！");
    EXPECT_EQ(bar->commentInsertSubViewHeight(), 30);
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);
    EXPECT_EQ(bar->commentTextView().text(), "");

    // The box grows with its lines, keeps its bottom edge, and stops below 83.
    editor = startTyping();
    ASSERT_NE(editor, nullptr);
    std::vector<double> heights;
    for (int lines = 1; lines <= 6; ++lines) {
        // 14, 30, 46 and so on up to 94 characters: each step adds 16, enough to start another
        // line in the box.
        editor->setPlainText(QString(16 * lines - 2, QChar(0x597d)));
        QCoreApplication::processEvents();
        settle(10);
        heights.push_back(bar->commentInsertSubViewHeight());
        EXPECT_EQ(bar->commentTextViewSubView().frame().height(), heights.back());
        // At rest the 30 high box sits in the middle of the 49 high bar with 9.5 below it. Keeping
        // that edge while the height changes makes the box grow upwards, away from the keyboard.
        EXPECT_DOUBLE_EQ(bar->commentTextViewSubView().frame().bottom(), 49 - 9.5);
    }
    EXPECT_EQ(heights.front(), 30);
    EXPECT_GT(heights[1], 30);
    EXPECT_GT(heights[2], heights[1]);
    EXPECT_LE(heights.back(), 83);
    EXPECT_EQ(heights.back(), heights[2]) << "a taller text keeps the last height";

    // Return sends the whole text; no line break enters the box.
    editor->setPlainText(QStringLiteral("第一集就很精彩"));
    // setPlainText() leaves the cursor at the start, so it is moved to put the line break where a
    // user would type it, after the text.
    editor->moveCursor(QTextCursor::End);
    editor->insertPlainText("\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->commentInsertSubViewHeight(), 30);
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);
    // Has to come before the checks below: it waits for the reply, and the box is emptied by the
    // success, not by the Return key.
    EXPECT_EQ(sent(), QStringList{"第一集就很精彩"});
    EXPECT_EQ(bar->commentTextView().text(), "") << "emptied by the success";
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(toastText(), "您的评论添加成功");
}

TEST_F(BarTest, TheThreeOutcomesOfAPost) {
    signIn();
    // Types a comment, sends it with Return and waits until the request has ended one way or the
    // other. It taps the box anew each time, because sending closes the keyboard.
    auto type = [&](const QString& text) {
        QPlainTextEdit* editor = startTyping();
        ASSERT_NE(editor, nullptr);
        editor->setPlainText(text);
        editor->moveCursor(QTextCursor::End);
        editor->insertPlainText("\n");
        testsupport::waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
    };
    // The first outcome: the connection breaks and there is no reply. The text must stay in the
    // box so that the user can send it again, and nobody is told of a new comment.
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    server->setFault("/App/VodComment/addComment", drop);
    type(QStringLiteral("断线时写的评论"));
    EXPECT_EQ(bar->commentTextView().text(), "断线时写的评论");
    EXPECT_EQ(posted, 0);

    backend::Fault busy;
    // The second outcome: a reply does come, but with an error code. The text stays as before and
    // the server's message is shown. It is the sole entry in the list, so the broken connection
    // left none there.
    busy.kind = backend::Fault::Kind::Code;
    busy.code = 500;
    busy.msg = QStringLiteral("服务器繁忙，请稍后再试");
    server->clearFaults();
    server->setFault("/App/VodComment/addComment", busy);
    type(QStringLiteral("又写了一条"));
    EXPECT_EQ(bar->commentTextView().text(), "又写了一条");
    EXPECT_EQ(feedback->toasts, QStringList{"服务器繁忙，请稍后再试"});
    EXPECT_EQ(posted, 0);

    server->clearFaults();
    type(QStringLiteral("终于发出去了"));
    EXPECT_EQ(bar->commentTextView().text(), "");
    EXPECT_EQ(posted, 1);
    // The log is not cleared between the posts, so the newest entry is the one to compare.
    EXPECT_EQ(sent().last(), "终于发出去了");
}

// Binding a number comes before commenting: the tap is answered with a sheet over the whole
// screen. A new sheet is made for each tap, so nothing typed into a closed one comes back.
TEST_F(BarTest, WithoutAPhoneNumberEachTapGetsANewSheetAndNeverTheKeyboard) {
    model::UserModel::current()->setTel(QString());
    EXPECT_EQ(startTyping(), nullptr);
    auto first = bar->bootm();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->superview(), &root());
    EXPECT_EQ(first->frame(), QRectF(0, 0, 375, 812));
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);
    const QImage sheet = shot(QStringLiteral("bar-binding-sheet"));
    // The superview and the frame would be right for an empty sheet too. Asking for dark pixels on
    // a hundredth of the button's area shows that its text is really painted.
    const QRect area = pixels::frameOf(*first->telView()->selectAreaBtn(), sheet);
    EXPECT_GT(pixels::darkIn(sheet, area), area.width() * area.height() / 100)
        << "the phone panel's country code is drawn";
    // Its border runs along both long sides: more orange than the button is wide.
    const QRect code = pixels::frameOf(*first->telView()->sendCodeBtn(), sheet);
    EXPECT_GT(pixels::colourIn(sheet, code, QColor("#ffad43"), 24), code.width())
        << "the code button is drawn in orange";

    // Closed by its own button, then a second tap.
    tapOn(*first->telView()->closeBtn());
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(startTyping(), nullptr);
    auto second = bar->bootm();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->superview(), &root());
    EXPECT_FALSE(bar->commentTextView().isFirstResponder());

    // Going full screen takes the sheet away.
    bar->setHiddenInputBottomView(true);
    // The sheet lies on the root view and not in the bar, so hiding the bar would not take it
    // along; it has to be removed separately.
    EXPECT_EQ(second->superview(), nullptr);
    bar->setHiddenInputBottomView(false);
}

TEST_F(BarTest, ButtonsReportAndTheDownloadButtonShowsTheSubBarToMembers) {
    model::UserModel::current()->setTel(QStringLiteral("13800138000"));
    // Typing is started on purpose: the plain "download" expected below, and not
    // "download:editing", shows that the keyboard is closed before the report is made.
    ASSERT_NE(startTyping(), nullptr);
    model::UserModel::current()->setIsVip(false);
    tapOn(bar->cacheBtn());
    // The report is made for a non-member as well; what membership decides is whether the sub bar
    // appears.
    EXPECT_EQ(reports.calls, QStringList{"download"});
    EXPECT_TRUE(bar->downBtnSubView().isHidden());

    model::UserModel::current()->setIsVip(true);
    tapOn(bar->cacheBtn());
    EXPECT_FALSE(bar->downBtnSubView().isHidden());
    tapOn(bar->mediaCacheListBtn());
    bar->setHiddenDownSubView(true);
    EXPECT_TRUE(bar->downBtnSubView().isHidden());
    tapOn(bar->shareBtn());
    tapOn(bar->collectionBtn());
    // The two favourite taps differ only in the model set between them. The reported state is the
    // one the model gave the button: the tap does not flip it first. The null model in between
    // must not reset it.
    media->is_collect = true;
    bar->setModel(media);
    bar->setModel(nullptr); // no title: the favourite state stays
    tapOn(bar->collectionBtn());
    EXPECT_EQ(reports.calls, (QStringList{"download", "download", "list", "share", "favourite:off",
                                          "favourite:on"}));

    // Dragging on the bar puts the keyboard away.
    ASSERT_NE(startTyping(), nullptr);
    // 5 points from the bar's top is above the comment box, which starts at 9.5, so the drag
    // begins on the bar itself. Five moves of 8 points, 16 ms apart on the test clock, make it a
    // drag and not a tap.
    const QPointF from = bar->convertPointTo(QPointF(40, 5), nullptr);
    window->sendTouch(TouchPhase::Began, from);
    for (int i = 1; i <= 5; ++i) {
        clock.clock.advance(16);
        window->sendTouch(TouchPhase::Moved, from + QPointF(8 * i, 0));
    }
    window->sendTouch(TouchPhase::Ended, from + QPointF(40, 0));
    EXPECT_EQ(Keyboard::firstResponder(), nullptr);
}

TEST_F(BarTest, Screenshots) {
    auto player = std::make_shared<View>(QRectF(0, 44, 375, 211));
    player->setBackgroundColor(Qt::black);
    root().addSubview(player);
    const QImage rest = shot(QStringLiteral("bar-at-rest"));
    // The three buttons' icons on white, and the grey box with its grey placeholder.
    for (Button* button : {&bar->collectionBtn(), &bar->cacheBtn(), &bar->shareBtn()})
        EXPECT_GT(pixels::inkIn(rest, pixels::frameOf(*button, rest), Qt::white), 50);
    const QRect restBox = pixels::frameOf(bar->commentTextViewSubView(), rest);
    EXPECT_EQ(pixels::centreOf(bar->commentTextViewSubView(), rest).name(), "#eeeeee");
    EXPECT_GT(pixels::darkIn(rest, restBox, 200), 50);
    // The placeholder's grey #888888 is 136 in each channel: dark enough for the limit of 200
    // above, but not for 100. The same limit of 100 finds the typed text further down.
    EXPECT_EQ(pixels::darkIn(rest, restBox, 100), 0) << "no text in the text colour";

    model::UserModel::current()->setTel(QStringLiteral("13800138000"));
    QPlainTextEdit* editor = startTyping();
    ASSERT_NE(editor, nullptr);
    editor->setPlainText(QStringLiteral("这部剧的配乐太好听了，片尾曲循环了一整天，"
                                        "希望能出原声专辑。"));
    QCoreApplication::processEvents();
    // Ends the editing but keeps the text, so the picture shows the comment without the keyboard.
    Keyboard::endEditing();
    const QImage grown = shot(QStringLiteral("bar-grown"));
    // The box has grown upwards and shows the comment's lines in the text colour.
    const QRect grownBox = pixels::frameOf(bar->commentTextViewSubView(), grown);
    EXPECT_LT(grownBox.top(), restBox.top() - 20);
    EXPECT_GT(pixels::darkIn(grown, grownBox, 100), 400);
    // Looks at the lower half alone, since the first line could account for the count over the
    // whole box.
    EXPECT_GT(pixels::darkIn(grown, grownBox.adjusted(0, grownBox.height() / 2, 0, 0), 100), 100)
        << "the second line";

    // Emptied first, so that the box is back to having no text when this picture is compared with
    // the one at rest.
    bar->commentTextView().setText(QString());
    bar->setHiddenDownSubView(false);
    const QImage sub = shot(QStringLiteral("bar-download-sub-bar"));
    // The download bar covers the bar with its list button's title.
    EXPECT_GT(pixels::darkIn(sub, pixels::frameOf(bar->mediaCacheListBtn(), sub)), 50);
    EXPECT_GT(pixels::differIn(rest, sub, pixels::frameOf(bar->downBtnSubView(), sub)), 500);
}

} // namespace
