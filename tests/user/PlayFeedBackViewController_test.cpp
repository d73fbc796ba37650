// The feedback form and history against the local backend: the type rows and the height of their
// area, one selected type, the description cut to 150 units (never inside a surrogate pair, and
// keys typed past it neither reorder the text nor move the caret off its end), the return key,
// submits without a photo (from the "我的" tab; from the play screen with its title and play URL)
// and with one (uploaded first), the submit button back after a failed upload, a deleted photo
// never sent, and the history's empty picture, row heights, statuses and escapes.
#include "BindingFixture.h"
#include "support/Pixels.h"

#include "app/ScreenFactory.h"
#include "kit/ui/Button.h"
#include "kit/ui/Fonts.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextView.h"
#include "user/FeedBackHistoryListTableViewCell.h"
#include "user/FeedHistoryListModel.h"
#include "user/FeedbackHistoryViewController.h"
#include "user/PlayFeedBackViewController.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

using namespace kit::ui;

namespace usertest {
namespace {

// Drives the feedback form and its history through taps, pastes and key events, then checks three
// sides: what the views hold, what the backend logged, and what the rendered image shows. `open`
// signs in and builds a new host stack, so a test that loops over cases gets a fresh form each
// time. `fill` and `pickPhoto` work on that form, and `reports` reads the submissions it sent.
// Replies arrive only when a test drains requests, which lets it look at the state between a tap
// and its reply.
class FeedbackTest : public PickingTest {
protected:
    // The form as the registry makes it, pushed on a plain screen; `values` as the play screen
    // sets them.
    PlayFeedBackViewController& open(const QJsonObject& values = {}) {
        signIn();
        showHost();
        auto screen = ScreenFactory::make("PlayFeedBackViewController");
        // The values go in before the push, so the form already has them when it comes on screen.
        for (auto it = values.begin(); it != values.end(); ++it)
            screen->setRoutedValue(it.key(), it.value());
        screen->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(screen, true);
        settleRequests();
        auto* form = dynamic_cast<PlayFeedBackViewController*>(screen.get());
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a reference.
        EXPECT_NE(form, nullptr);
        // The navigation stack keeps the screen alive once the local pointer is gone. The
        // reference is good only while the form stays there; the next `open` replaces the whole
        // stack.
        return *form;
    }
    // Time passes first so that requests started during the push are out before the drain; the
    // last 100 ms lets the screen act on the replies. That stays short of the half second after
    // which a submitted form leaves.
    void settleRequests() {
        advance(600);
        drainRequests();
        advance(100);
    }
    // Starts editing the description and pastes `text` into it.
    void paste(PlayFeedBackViewController& form, const QString& text) {
        // The tap has to come first: the text goes into the editor that the view provides while it
        // is being edited.
        tapView(form.inputTextView());
        ASSERT_NE(form.inputTextView().editor(), nullptr);
        // The whole text arrives as a single edit, unlike the key by key typing that the caret
        // test uses.
        form.inputTextView().editor()->insertPlainText(text);
        QCoreApplication::processEvents();
    }
    void pickPhoto(PlayFeedBackViewController& form, QColor colour) {
        QImage photo(240, 320, QImage::Format_RGB32);
        photo.fill(colour);
        // The answer is queued before the tap because the tap is what makes the form ask the
        // chooser for a photo.
        chooser->answers.push_back(photo);
        tapView(form.uploadBtn());
        advance(1000);
        advance(1000);
    }
    // `type` is a position in `btns()`, not the backend's tag id: position 0 is sent as tag_id
    // "1". Editing is ended at the end so that the next tap starts with no field active.
    void fill(PlayFeedBackViewController& form, int type, const QString& text) {
        tapView(*form.btns().at(type));
        paste(form, text);
        Keyboard::endEditing();
    }
    // The log covers the time since the latest sign-in, so each `open` starts the count again.
    std::vector<QJsonObject> reports() { return paramsOf("/App/FeedInfo/addInfo"); }
};

TEST_F(FeedbackTest, TypeRowsSetTheAreaHeightAndOneTypeStaysSelected) {
    struct Case {
        const char* name;
        QJsonArray tags;
        double height;
        int rows;
    };
    const QJsonArray two = {QJsonObject{{"id", "1"}, {"tag_name", "播放问题"}},
                            QJsonObject{{"id", "2"}, {"tag_name", "缓存问题"}},
                            QJsonObject{{"id", "3"}, {"tag_name", "功能建议"}},
                            QJsonObject{{"id", "4"}, {"tag_name", "画质问题"}}};
    // Without rows the area is 36 high. The first row makes it 63, and a second adds 37 for 100,
    // the same 37 by which the wrapped button sits below the first.
    const Case cases[] = {
        {"none", QJsonArray(), 36, 0},
        {"one row", QJsonArray{two[0], two[1]}, 63, 1},
        {"a caption too wide for the rest of the row starts a second", two, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->replaceData("/App/Help/feedTag", c.tags);
        PlayFeedBackViewController& form = open();
        EXPECT_EQ(form.topSubviewHeight(), c.height);
        ASSERT_EQ(int(form.btns().size()), int(c.tags.size()));
        // Only the two-row case has a fourth button. It must start at the left edge of the new
        // row, while the second button follows the first with a gap of 15.
        if (c.rows == 2) {
            const QRectF first = form.btns()[0]->frame();
            const QRectF wrapped = form.btns()[3]->frame();
            EXPECT_EQ(wrapped.x(), 0);
            EXPECT_EQ(wrapped.y(), first.y() + 37);
            EXPECT_EQ(form.btns()[1]->frame().x(), first.right() + 15);
            EXPECT_EQ(form.btns()[2]->tag(), 925);
            EXPECT_EQ(form.btns()[0]->cornerRadius(), 13.5);
        }
        if (c.rows > 0) {
            // Tapped twice to show that a second tap on the selected type keeps it selected and
            // does not switch it off.
            tapView(*form.btns()[1]);
            tapView(*form.btns()[1]);
            EXPECT_EQ(form.feedTypeID(), "2");
            for (std::size_t i = 0; i < form.btns().size(); ++i) {
                const bool selected = i == 1;
                EXPECT_EQ(form.btns()[i]->isSelected(), selected);
                EXPECT_EQ(form.btns()[i]->borderColor(),
                          selected ? QColor("#ffad43") : QColor("#aaaaaa"));
                EXPECT_EQ(form.btns()[i]->backgroundColor(),
                          selected ? QColor("#ffad43") : QColor("#ffffff"));
            }
        }
        // Gives the backend its own list back, so the replaced tags do not outlive the case.
        server->restoreData("/App/Help/feedTag");
    }
}

TEST_F(FeedbackTest, DescriptionIsCutTo150UnitsAndReturnEndsEditing) {
    PlayFeedBackViewController& form = open();
    EXPECT_EQ(form.telTextField().placeholder(), " 微信、手机号、QQ（选填）");
    EXPECT_EQ(form.inputTextView().placeholder(), "请描述您遇到的问题");
    struct Case {
        const char* name;
        QString pasted;
        int kept;
    };
    const QString emoji = QString::fromUtf8("😀");
    // The limit counts UTF-16 units, and the emoji takes two. After 149 letters it fills units 150
    // and 151, so a plain cut at 150 would leave half of it; the whole emoji is dropped and 149
    // units remain.
    const Case cases[] = {
        {"160 characters", QString(160, QChar('x')), 150},
        {"an emoji across the boundary stays whole",
         QString(149, QChar('y')) + emoji + QString(9, QChar('z')), 149},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one form, so the text of the case before is cleared first; otherwise
        // the paste would add to it.
        form.inputTextView().setText(QString());
        paste(form, c.pasted);
        EXPECT_EQ(toastText(), "只能输入150字");
        EXPECT_EQ(form.inputTextView().text().size(), c.kept);
        EXPECT_EQ(form.feedContentStr(), form.inputTextView().text());
        EXPECT_EQ(form.strNumLabel().text(), QString::number(c.kept));
        // A high surrogate at the end would be the first half of a split emoji.
        EXPECT_FALSE(form.inputTextView().text().back().isHighSurrogate());
        Keyboard::endEditing();
    }
    form.inputTextView().setText("abc");
    tapView(form.inputTextView());
    // The key carries a newline as its text, as a real return key does. The text must still be
    // "abc" afterwards, so the form takes the key as the end of editing and not as input.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\n");
    QCoreApplication::sendEvent(form.inputTextView().editor(), &enter);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.inputTextView().isFirstResponder());
    EXPECT_EQ(form.inputTextView().text(), "abc");
}

TEST_F(FeedbackTest, KeysTypedPastTheLimitLeaveTheTextInOrderAndTheCaretAtItsEnd) {
    PlayFeedBackViewController& form = open();
    // A type is chosen now because the submit at the end is refused without one.
    tapView(*form.btns().at(0));
    tapView(form.inputTextView());
    QPlainTextEdit* editor = form.inputTextView().editor();
    ASSERT_NE(editor, nullptr);
    auto press = [editor](QChar c) {
        // For digits and capital letters Qt's key codes equal the character codes, so the
        // character serves as both key and text.
        QKeyEvent down(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &down);
        QKeyEvent up(QEvent::KeyRelease, c.unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(editor, &up);
    };
    QString digits;
    // Unit i holds the digit i % 10, so the text runs 0 to 9 over and over and ends in 9. A moved
    // character breaks the run, which a row of equal letters would hide.
    for (int i = 0; i < PlayFeedBackViewController::kMaxLength; ++i)
        digits += QChar(u'0' + i % 10);
    // The three extra keys are letters, so one that slips in anywhere stands out among the digits.
    for (QChar c : digits + QStringLiteral("XYZ"))
        press(c);
    QCoreApplication::processEvents();
    EXPECT_EQ(toastText(), "只能输入150字");
    EXPECT_EQ(form.inputTextView().text(), digits);
    // The view's text and the editor's are checked separately: cutting one and not the other would
    // leave the user looking at text that is not what the form holds.
    EXPECT_EQ(editor->toPlainText(), digits);
    EXPECT_EQ(editor->textCursor().position(), digits.size());
    EXPECT_EQ(form.strNumLabel().text(), "150");

    Keyboard::endEditing();
    tapView(form.sureBtn());
    drainRequests();
    QCoreApplication::processEvents();
    ASSERT_EQ(reports().size(), 1u);
    // The report must carry the same text as the screen, not one that still has the extra keys.
    EXPECT_EQ(reports().front().value("feed_cont").toString(), digits);
}

TEST_F(FeedbackTest, SubmitsWithoutAPhotoFromTheMineTabAndFromThePlayScreen) {
    struct Case {
        const char* name;
        QJsonObject values;
        const char* vodId;
        const char* feedUrl;
    };
    const Case cases[] = {
        {"from the Mine tab", {}, "", ""},
        {"from the play screen",
         {{"mediaid", "1001"}, {"playUrl", "https://media.example/1001/index.m3u8"}},
         "1001",
         "https://media.example/1001/index.m3u8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied so that the counts below belong to this case alone.
        server->clearLog();
        PlayFeedBackViewController& form = open(c.values);
        // The form checks the type before the text. The first tap has neither and names the type;
        // the second has a type and names the text. Neither may send a report.
        tapView(form.sureBtn());
        EXPECT_EQ(toastText(), "请选择反馈类型");
        tapView(*form.btns()[0]);
        tapView(form.sureBtn());
        EXPECT_EQ(toastText(), "请输入反馈详情");
        EXPECT_TRUE(reports().empty());

        fill(form, 0, "播放到一半卡住了");
        type(form.telTextField(), "qq12345");
        Keyboard::endEditing();
        tapView(form.sureBtn());
        // This has to be read before the drain, since the reply it brings turns the button on
        // again.
        EXPECT_FALSE(form.sureBtn().isEnabled()) << "off until the report's reply";
        drainRequests();
        QCoreApplication::processEvents();
        EXPECT_TRUE(form.sureBtn().isEnabled());
        ASSERT_EQ(reports().size(), 1u);
        const QJsonObject sent = reports().front();
        EXPECT_EQ(sent.value("tag_id").toString(), "1");
        EXPECT_EQ(sent.value("feed_cont").toString(), "播放到一半卡住了");
        EXPECT_EQ(sent.value("feed_pic").toString(), "");
        EXPECT_EQ(sent.value("contact_number").toString(), "qq12345");
        EXPECT_EQ(sent.value("vod_id").toString(), c.vodId);
        EXPECT_EQ(sent.value("feed_url").toString(), c.feedUrl);
        EXPECT_TRUE(paramsOf("/App/UserInfo/upload").empty());
        EXPECT_EQ(toastText(), "反馈成功！");
        // The stack holds the plain screen and the form. The form leaves by itself half a second
        // after the reply, so 600 ms later only the plain screen is left.
        EXPECT_EQ(nav->viewControllers().size(), 2u) << "still there before half a second";
        advance(600);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

TEST_F(FeedbackTest, APhotoIsUploadedFirstAFailedUploadGivesTheButtonBackADeletedOneIsNotSent) {
    PlayFeedBackViewController& form = open();
    EXPECT_TRUE(form.deletePhotoBtn().isHidden());
    pickPhoto(form, QColor("#3a9e5f"));
    EXPECT_FALSE(form.deletePhotoBtn().isHidden());
    EXPECT_FALSE(form.imagePath().isEmpty());
    // The button itself shows the picked photo, so one pixel of its image tells whether the right
    // one was taken.
    EXPECT_EQ(form.uploadBtn().currentImage().pixelColor(5, 5), QColor("#3a9e5f"));
    fill(form, 2, "希望增加夜间模式");
    const QImage image = userShot("feedback_form_photo");
    // The chosen type is the filled orange chip, the others are outlines; the photo and the
    // orange submit button are drawn.
    const auto share = [&](View& v, const QColor& colour) {
        const QRect r = pixels::frameOf(v, image);
        return double(pixels::colourIn(image, r, colour, 30)) / (r.width() * r.height());
    };
    EXPECT_GT(share(*form.btns().at(2), QColor("#ffad43")), 0.5);
    EXPECT_LT(share(*form.btns().at(0), QColor("#ffad43")), 0.05);
    EXPECT_GT(share(form.uploadBtn(), QColor("#3a9e5f")), 0.8);
    EXPECT_GT(share(form.sureBtn(), QColor("#ffad43")), 0.5);

    backend::Fault fault;
    fault.kind = backend::Fault::Kind::Code;
    fault.code = 500;
    fault.msg = "上传失败";
    // The fault is on the upload alone, so the absence of a report shows that a failed upload
    // stops the submit before the report is sent.
    server->setFault("/App/UserInfo/upload", fault);
    tapView(form.sureBtn());
    drainRequests();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.sureBtn().isEnabled()) << "back after a failed upload";
    EXPECT_TRUE(reports().empty());

    // No requests are drained here: the button must be back by the time the tap returns, as no
    // reply will come to turn it on.
    VazAvaVud::defaultObj().setNetType(0);
    tapView(form.sureBtn());
    EXPECT_TRUE(form.sureBtn().isEnabled()) << "back when the upload cannot start";
    // The net type sits in a shared object, so it is set back before the submit that has to
    // succeed.
    VazAvaVud::defaultObj().setNetType(3);

    server->clearFaults();
    tapView(form.sureBtn());
    drainRequests();
    QCoreApplication::processEvents();
    ASSERT_EQ(reports().size(), 1u);
    const QString url = form.imageURL();
    EXPECT_TRUE(url.startsWith(server->baseUrl() + "/static/upload/"));
    EXPECT_EQ(reports().front().value("feed_pic").toString(), url);
    // One upload failed and one succeeded. The attempt that could not start never reached the
    // backend and is not counted.
    EXPECT_EQ(paramsOf("/App/UserInfo/upload").size(), 2u);

    advance(100); // before the form goes back
    tapView(form.deletePhotoBtn());
    EXPECT_TRUE(form.deletePhotoBtn().isHidden());
    EXPECT_TRUE(form.imagePath().isEmpty());
    tapView(form.sureBtn());
    drainRequests();
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports().back().value("feed_pic").toString(), "") << "the deleted photo stays out";
    // Still two: with the photo gone, the submit skips the upload and goes straight to the report.
    EXPECT_EQ(paramsOf("/App/UserInfo/upload").size(), 2u);
}

TEST_F(FeedbackTest, HistoryShowsThePictureWhenEmptyAndRowsByStatus) {
    // The history is emptied before it is opened, because the screen asks for its data when it is
    // shown.
    server->replaceData("/App/FeedInfo/feedHistory", QJsonArray());
    PlayFeedBackViewController& form = open();
    form.rightBtnClick(form.rightBtn());
    settleRequests();
    auto* empty = dynamic_cast<FeedbackHistoryViewController*>(nav->viewControllers().back().get());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->qztitle(), "历史反馈");
    EXPECT_FALSE(empty->tipImageView().isHidden());
    EXPECT_TRUE(empty->tableView().isHidden());
    // On the 375 x 812 screen this comes to x = 143 and y = 235: centred across, and 88 above the
    // middle.
    EXPECT_EQ(empty->tipImageView().frame(),
              QRectF((375 - 89) / 2.0, (812 - 166) / 2.0 - 88, 89, 166));
    server->restoreData("/App/FeedInfo/feedHistory");
    // Popping leaves the form on top, so the next click makes a new history screen that fetches
    // the restored reports.
    nav->popViewControllerAnimated(false);

    form.rightBtnClick(form.rightBtn());
    settleRequests();
    auto* history =
        dynamic_cast<FeedbackHistoryViewController*>(nav->viewControllers().back().get());
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->tipImageView().isHidden());
    ASSERT_EQ(history->dataArray().size(), 3u);
    TableView& table = history->tableView();
    // Cells exist only for rows that have been laid out, and `rowAt` dereferences what it gets.
    table.layoutIfNeeded();
    auto rowAt = [&](int i) -> FeedBackHistoryListTableViewCell& {
        return dynamic_cast<FeedBackHistoryListTableViewCell&>(
            *table.cellForRowAtIndexPath({0, i}));
    };
    // Works out a text's height apart from the cell: the same font, as many lines as needed, and a
    // width of 375 - 24 = 351, rounded up to a whole point.
    auto measure = [](const QString& text) {
        Label probe;
        probe.setFont(Fonts::named("PingFangSC-Medium", 14));
        probe.setNumberOfLines(0);
        probe.setText(text);
        return std::ceil(probe.sizeThatFits(QSizeF(375 - 24, 0)).height());
    };
    // Status 1: no answer.
    const auto& unanswered = *history->dataArray()[0];
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(),
              120 + measure(unanswered.feedContent) + 6);
    EXPECT_TRUE(rowAt(0).answerSubview().isHidden());
    EXPECT_EQ(rowAt(0).feedStatusLabel().text(), "（未回复）");
    EXPECT_EQ(rowAt(0).feedStatusLabel().textColor(), QColor("#ffad43"));
    // Status 2 with escapes: measured as stored, shown decoded.
    const auto& escaped = *history->dataArray()[1];
    // Guards the test itself: without an escape in the stored text, the decoding check below would
    // pass with nothing decoded.
    ASSERT_TRUE(escaped.feedContent.contains("\\u"));
    // An answered row has a taller fixed part and adds both texts: heights of 20 and 40 would give
    // 198 + 20 + 40 + 6 = 264.
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).height(),
              198 + measure(escaped.feedContent) + measure(escaped.answerContent) + 6);
    EXPECT_FALSE(rowAt(1).answerSubview().isHidden());
    EXPECT_EQ(rowAt(1).feedStatusLabel().text(), "（已回复）");
    EXPECT_EQ(rowAt(1).feedStatusLabel().textColor(), QColor("#888888"));
    EXPECT_EQ(rowAt(1).feedContentLabel().text(), "播放卡顿，画面不动。");
    EXPECT_EQ(rowAt(1).answerContentLabel().text(), "已修复，请刷新重试。");
    const QImage image = userShot("feedback_history");
    // Reading the rendered pixels shows that the label is really drawn and not covered or clipped,
    // which its properties alone cannot tell.
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(rowAt(0).feedStatusLabel(), image),
                               QColor("#ffad43"), 30),
              30)
        << "the unanswered status in orange";
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(rowAt(0).feedContentLabel(), image)), 100);
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(rowAt(1).answerContentLabel(), image)), 100)
        << "the answer under the report";

    // A reused row shows neither the status nor the answer of the report before.
    FeedBackHistoryListTableViewCell& reused = rowAt(1);
    // The row last showed an answered report. Status 3 is neither of the two above, and the model
    // still carries an answer, so it is the status that decides whether the answer shows.
    reused.setModel(FeedHistoryListModel::initWithDic(
        QJsonObject{{"id", "9"}, {"status", 3}, {"feed_cont", "x"}, {"feed_back", "y"}}));
    EXPECT_TRUE(reused.answerSubview().isHidden());
    EXPECT_EQ(reused.feedStatusLabel().text(), "");
}

// What the user wrote comes back in the history as written: backslashes of their own (a path, a
// regular expression) stay; only a "\u" escape with four hexadecimal digits is read.
TEST_F(FeedbackTest, TheHistoryShowsWhatTheUserWrote) {
    struct Case {
        const char* name;
        QString typed;
        QString shown;
    } cases[] = {
        {"a path with an escape", QStringLiteral("Path C:\\new\\test \\u0041"),
         QStringLiteral("Path C:\\new\\test A")},
        {"a regular expression", QStringLiteral("匹配 \\d+\\t\\\"x\\\" 失败\\"),
         QStringLiteral("匹配 \\d+\\t\\\"x\\\" 失败\\")},
    };
    for (const Case& c : cases) {
        PlayFeedBackViewController& form = open();
        fill(form, 0, c.typed);
        tapView(form.sureBtn());
        settleRequests();
        ASSERT_EQ(reports().size(), 1u) << c.name;
        // The text is sent exactly as typed; escapes are read only when the history shows it.
        EXPECT_EQ(reports()[0].value("feed_cont").toString(), c.typed) << c.name;
        // Lets the submitted form leave its stack before the next one is opened.
        advance(1000);
    }
    // Signing in again starts a new request log, but the backend keeps the reports, so this
    // history holds those of both cases.
    PlayFeedBackViewController& form = open();
    form.rightBtnClick(form.rightBtn());
    settleRequests();
    auto* history =
        dynamic_cast<FeedbackHistoryViewController*>(nav->viewControllers().back().get());
    ASSERT_NE(history, nullptr);
    TableView& table = history->tableView();
    table.layoutIfNeeded();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // With two cases, row 0 shows cases[1] and row 1 shows cases[0]. Older reports follow
        // below and are not checked.
        const Case& c = cases[std::size(cases) - 1 - i]; // newest first
        SCOPED_TRACE(c.name);
        auto row = std::dynamic_pointer_cast<FeedBackHistoryListTableViewCell>(
            table.cellForRowAtIndexPath({0, int(i)}));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->feedContentLabel().text(), c.shown);
    }
}

} // namespace
} // namespace usertest
