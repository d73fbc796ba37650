// The play screen's binding sheet, opened on a plain screen against the local backend: frames on
// both kinds of screen, following the keyboard, touches below swallowed, the default dialling
// code and the code panel with its countdown, the area panel, the whole flow closing every
// panel, and a code reply that arrives after the sheet closed.
#include "BindingFixture.h"
#include "support/Pixels.h"

#include "BackendApi.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TableView.h"
#include "model/UserModel.h"
#include "user/MediaPlayerBottomControl.h"
#include "user/MediaPlayerBottomInputCodeView.h"
#include "user/MediaPlayerBottomInputTelView.h"
#include "user/MediaPlayerBottomSelectAreaView.h"

using namespace kit::ui;

namespace usertest {
namespace {

// Lays the binding sheet over a plain host screen and takes it through its panels by typing and
// tapping, then checks frames, drawn pixels and the requests sent. The phone panel is there from
// the start, while the code and area panels are found by type among the sheet's direct subviews,
// so a closed panel is one that panel() no longer finds. Replies are drained before a test looks
// for what they bring, and the countdown moves only as the virtual clock is advanced. Closing
// takes the sheet out of its superview, but the test's own pointer keeps it alive for further
// checks.
const QString kDemo = QString::fromLatin1(backend::BackendApi::kDemoCaptcha);

class SheetTest : public BindingTest {
protected:
    // A sheet over a plain screen, as the control bar lays it over the screen on top.
    std::shared_ptr<MediaPlayerBottomControl> openSheet(QSize size = QSize(375, 812)) {
        // The fixture's window already measures 375 by 812, so a new one is made only for another
        // size. This comes first because the sheet takes its frame from the main bounds.
        if (size != QSize(375, 812))
            makeWindow(size);
        showHost();
        auto sheet = MediaPlayerBottomControl::make(Screen::mainBounds());
        nav->viewControllers().back()->view()->addSubview(sheet);
        // Layout is forced here so that callers can read the panels' frames at once.
        window->view()->layoutIfNeeded();
        return sheet;
    }
    // Returns the first direct subview of the given type, or null when there is none. The pointer
    // is borrowed from the sheet and must not be used after that panel has closed.
    template <class Panel> static Panel* panel(MediaPlayerBottomControl& sheet) {
        for (const auto& sub : sheet.subviews())
            if (auto* p = dynamic_cast<Panel*>(sub.get()))
                return p;
        return nullptr;
    }
    // Later subviews lie above earlier ones, so a larger index means nearer the front. The result
    // is -1 for a view that is not directly in the sheet.
    static int indexOf(MediaPlayerBottomControl& sheet, View* view) {
        for (std::size_t i = 0; i < sheet.subviews().size(); ++i)
            if (sheet.subviews()[i].get() == view)
                return int(i);
        return -1;
    }
    // The model is fetched anew on each call, so a waiting condition sees the user as it is at
    // that moment.
    model::UserModelPtr user() { return VazAvaVud::defaultObj().userModel(); }

    // A panel is drawn white where its frame is, with its dark title in the top 44 points, and
    // the sheet around it is clear: the host's grey shows above it.
    static void expectPanel(const QImage& image, const View& panel) {
        const QRect px = pixels::frameOf(panel, image);
        // A quarter of the area is left for text, fields and buttons. At one pixel per point, a
        // panel of 375 by 143 needs more than 40218 light pixels of its 53625.
        EXPECT_GT(pixels::lightIn(image, px, 248), px.width() * px.height() * 3 / 4);
        // The strip starts 60 points in and is 255 wide, which on a 375 point panel also leaves 60
        // on the right, so what stands in the corners is not counted as the title.
        const QRectF r = panel.convertRectTo(panel.bounds(), nullptr);
        EXPECT_GT(pixels::darkIn(image, pixels::inPixels({r.left() + 60, r.top(), 255, 44}, image)),
                  100)
            << "the title";
        EXPECT_TRUE(pixels::near(pixels::at(image, {187, r.top() - 40}), QColor(0xf2, 0xf2, 0xf2)));
    }
};

TEST_F(SheetTest, FramesAndKeyboardOnBothScreens) {
    struct Case {
        const char* name;
        QSize size;
        QRectF phone;
        bool strip;
        double keyboardTop; // the container's top edge with the keyboard up
    };
    // The phone panel is 143 points high and rests on the bottom strip where there is one: 812 -
    // 34 - 143 = 635, and 667 - 143 = 524 without it. With the keyboard up the whole sheet rises
    // by the keyboard's height, less the strip's 34 points, so the panel's lower edge meets the
    // keyboard and the strip goes behind it.
    const Case cases[] = {
        {"notched 375 × 812", {375, 812}, {0, 635, 375, 143}, true, 34 - Keyboard::kDefaultHeight},
        {"375 × 667", {375, 667}, {0, 524, 375, 143}, false, -Keyboard::kDefaultHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeWindow(c.size);
        auto sheet = openSheet(c.size);
        EXPECT_EQ(sheet->frame(), QRectF(QPointF(), QSizeF(c.size)));
        EXPECT_FALSE(sheet->backgroundColor().isValid()) << "clear";
        ASSERT_NE(sheet->telView(), nullptr);
        EXPECT_EQ(sheet->telView()->frame(), c.phone);
        // The rearmost subview is the strip when the screen has one, at 812 - 34 = 778; otherwise
        // the phone panel is the only subview.
        const View& first = *sheet->subviews().front();
        if (c.strip) {
            EXPECT_EQ(first.frame(), QRectF(0, 778, 375, 34));
            EXPECT_EQ(first.backgroundColor(), QColor("#ffffff"));
            EXPECT_EQ(sheet->subviews().size(), 2u);
        } else {
            EXPECT_EQ(sheet->subviews().size(), 1u);
        }
        EXPECT_EQ(sheet->telView()->sendCodeBtn()->cornerRadius(), 15);
        EXPECT_EQ(sheet->telView()->sendCodeBtn()->borderColor(), QColor("#ffad43"));
        if (c.strip) {
            const QImage image = userShot("sheet_phone");
            expectPanel(image, *sheet->telView());
            EXPECT_GT(pixels::colourIn(image,
                                       pixels::frameOf(*sheet->telView()->sendCodeBtn(), image),
                                       QColor("#ffad43"), 40),
                      200)
                << "the orange outline and title of the send button";
        }

        tapView(*sheet->telView()->inputTelTextField());
        EXPECT_TRUE(Keyboard::isVisible());
        // The frame has its final value before the clock moves. The 300 ms that follow let the
        // animation end before the picture is taken.
        EXPECT_EQ(sheet->frame(), QRectF(0, c.keyboardTop, c.size.width(), c.size.height()));
        advance(300);
        if (c.strip) {
            const QImage editing = userShot("sheet_phone_keyboard");
            expectPanel(editing, *sheet->telView());
            const QRect field = pixels::frameOf(*sheet->telView()->inputTelTextField(), editing);
            EXPECT_GT(pixels::inkIn(editing, field, Qt::white), 200)
                << "the field being edited still shows its placeholder";
        }
        Keyboard::endEditing();
        EXPECT_EQ(sheet->frame(), QRectF(QPointF(), QSizeF(c.size)));
        advance(300);
    }
}

TEST_F(SheetTest, TouchesBelowTheClearPartAreSwallowed) {
    auto sheet = openSheet();
    int taps = 0;
    auto below = std::make_shared<Button>(QRectF(0, 300, 375, 100));
    below->addTarget(ControlEvent::TouchUpInside, [&](Control&) { ++taps; });
    View* host = sheet->superview();
    // The button covers y 300 to 400, well above the phone panel at 635, so the tap at 350 meets
    // only the clear part of the sheet.
    host->insertSubviewBelow(below, sheet.get());
    window->tap(QPointF(187, 350));
    EXPECT_EQ(taps, 0);
    sheet->closeBtnClick(); // as the control bar takes it away
    EXPECT_EQ(sheet->superview(), nullptr);
    // The same tap now counts, which proves that the button worked all along and that the sheet
    // had held the first one back.
    window->tap(QPointF(187, 350));
    EXPECT_EQ(taps, 1);
}

TEST_F(SheetTest, EmptyPhoneSaysIncomplete) {
    auto sheet = openSheet();
    tapView(*sheet->telView()->sendCodeBtn());
    EXPECT_EQ(toastText(), "信息不完整");
    // Draining first makes sure that a request already on its way would show up in the log.
    drainRequests();
    EXPECT_TRUE(paramsOf("/App/User/sendCap").empty());
}

TEST_F(SheetTest, CodeSentWithTheDefaultCodeOpensTheCodePanel) {
    signIn();
    auto sheet = openSheet();
    MediaPlayerBottomInputTelView& phone = *sheet->telView();
    type(*phone.inputTelTextField(), "13812341234");
    tapView(*phone.sendCodeBtn());
    drainRequests();
    // The code is shown as "+86" but sent as "86", without the plus sign.
    EXPECT_EQ(paramsOf("/App/User/sendCap").at(0),
              (QJsonObject{{"country_code", "86"}, {"mobile", "13812341234"}}));
    EXPECT_EQ(toastText(), "验证码发送成功");
    EXPECT_FALSE(Keyboard::isVisible());
    auto* code = panel<MediaPlayerBottomInputCodeView>(*sheet);
    ASSERT_NE(code, nullptr);
    EXPECT_GT(indexOf(*sheet, code), indexOf(*sheet, &phone)) << "above the phone panel";
    // The code panel is 265 points high and sits on the 34 point strip, so its top is 812 - 265 -
    // 34 = 513.
    EXPECT_EQ(code->frame(), QRectF(0, 812 - 265 - 34, 375, 265));
    EXPECT_EQ(code->countryCode(), "+86");
    // The first three and the last four digits stay readable: 13812341234 becomes 138****1234.
    EXPECT_EQ(code->sendTitleLabel()->text(), "已发送短信验证码至+86 138****1234");
    EXPECT_EQ(code->submitBtn()->cornerRadius(), 18);

    Button& resend = *code->sendBrn();
    // The first tick comes at once, so the countdown opens at 59 without a second having passed.
    advance(0);
    EXPECT_EQ(resend.currentTitle(), "重新发送(59)");
    EXPECT_EQ(resend.currentTitleColor(), QColor("#ffad43"));
    EXPECT_FALSE(resend.isUserInteractionEnabled());
    advance(300);
    const QImage image = userShot("sheet_code");
    expectPanel(image, *code);
    const QRect submit = pixels::frameOf(*code->submitBtn(), image);
    EXPECT_GT(pixels::colourIn(image, submit, QColor("#ffad43"), 30),
              submit.width() * submit.height() / 2)
        << "an orange bind button";
    advance(700);
    EXPECT_EQ(resend.currentTitle(), "重新发送(58)");
    // 300 + 700 ms brought the count to 58. Another 58 seconds take it to zero, where the number
    // leaves the title and the button accepts taps again.
    advance(58000);
    EXPECT_EQ(resend.currentTitle(), "重新发送");
    EXPECT_TRUE(resend.isUserInteractionEnabled());

    // A resend asks again and counts down anew.
    tapView(resend);
    drainRequests();
    EXPECT_EQ(paramsOf("/App/User/sendCap").size(), 2u);
    advance(0);
    EXPECT_EQ(resend.currentTitle(), "重新发送(59)");

    tapView(*code->backBtn());
    // Going back removes only the code panel. The phone panel stayed in the sheet below it, which
    // is why its text is still there.
    EXPECT_EQ(panel<MediaPlayerBottomInputCodeView>(*sheet), nullptr);
    EXPECT_EQ(phone.inputTelTextField()->text(), "13812341234") << "the number stays";
    EXPECT_EQ(phone.superview(), sheet.get());
}

TEST_F(SheetTest, AreaPanelSetsTheDiallingCode) {
    signIn();
    auto sheet = openSheet();
    MediaPlayerBottomInputTelView& phone = *sheet->telView();
    tapView(*phone.selectAreaBtn());
    auto* area = panel<MediaPlayerBottomSelectAreaView>(*sheet);
    ASSERT_NE(area, nullptr);
    // The area panel is 438 points high above the strip: 812 - 438 - 34 = 340.
    EXPECT_EQ(area->frame(), QRectF(0, 812 - 438 - 34, 375, 438));
    TableView& table = area->tableView();
    EXPECT_EQ(table.rowHeight(), 60);
    EXPECT_EQ(table.frame(), QRectF(QPointF(), area->contentView()->bounds().size()));
    ASSERT_GE(area->dataArray().size(), 30);
    advance(100);
    const QImage image = userShot("sheet_area");
    expectPanel(image, *area);
    // This is the second row, so the dialling code it sets differs from the default +86 and the
    // change can be seen in both the button and the request.
    const auto cell = table.cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(cell->textLabel(), image)), 100);
    EXPECT_EQ(cell->textLabel().text(), "中国香港+852");
    tapView(*cell);
    EXPECT_EQ(panel<MediaPlayerBottomSelectAreaView>(*sheet), nullptr);
    EXPECT_EQ(phone.selectAreaBtn()->currentTitle(), "+852");
    EXPECT_EQ(phone.countryCode(), "+852");
    type(*phone.inputTelTextField(), "98765432");
    tapView(*phone.sendCodeBtn());
    drainRequests();
    EXPECT_EQ(paramsOf("/App/User/sendCap").at(0).value("country_code"), "852");

    // Back on the phone panel, the area panel's close button closes the whole sheet.
    tapView(*panel<MediaPlayerBottomInputCodeView>(*sheet)->backBtn());
    tapView(*phone.selectAreaBtn());
    ASSERT_NE(panel<MediaPlayerBottomSelectAreaView>(*sheet), nullptr);
    // Choosing a row closes just the area panel, whereas its close button takes the whole sheet
    // away.
    tapView(*panel<MediaPlayerBottomSelectAreaView>(*sheet)->closeBtn());
    EXPECT_EQ(sheet->superview(), nullptr);
}

TEST_F(SheetTest, BindingClosesEveryPanelAndTheSheet) {
    signIn();
    // The number is bound to another device beforehand, so that submitting the right code leads to
    // the question about taking it over.
    bindElsewhere("86", "13800000003");
    auto sheet = openSheet();
    type(*sheet->telView()->inputTelTextField(), "13800000003");
    tapView(*sheet->telView()->sendCodeBtn());
    drainRequests();
    auto* code = panel<MediaPlayerBottomInputCodeView>(*sheet);
    ASSERT_NE(code, nullptr);
    // Submitting without a code only shows a message; the panel stays open for the code typed
    // next.
    tapView(*code->submitBtn());
    EXPECT_EQ(toastText(), "请输入验证码");
    type(*code->codeTextFiled(), kDemo);
    tapView(*code->submitBtn());
    EXPECT_FALSE(Keyboard::isVisible());
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    // The alert gets half a second to finish appearing before its button is tapped.
    advance(500);
    EXPECT_EQ(alert()->message(),
              "该手机号码已被其他设备绑定，之前设备的权益将会取消，是否继续操作？");
    tapAlert("确认");
    ASSERT_TRUE(waitFor([&] { return user()->tel() == "13800000003"; }));
    // back() picks the latest binding request, the one that follows the confirmation and carries
    // is_must.
    EXPECT_EQ(paramsOf("/App/UserInfo/addMobile").back().value("is_must"), "1");
    EXPECT_EQ(toastText(), "绑定成功");
    EXPECT_EQ(user()->countryCode(), "86");
    EXPECT_EQ(sheet->superview(), nullptr) << "the sheet closed";
    // The sheet is still held by this test, so its phone panel can be asked whether it was taken
    // out as well.
    EXPECT_EQ(sheet->telView()->superview(), nullptr);
    EXPECT_EQ(panel<MediaPlayerBottomInputCodeView>(*sheet), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u) << "the screen below stays";
}

TEST_F(SheetTest, CodeReplyAfterTheSheetClosedAddsNothing) {
    signIn();
    // Holding the request at the server fixes the order of events: the sheet is closed after the
    // code was asked for and before the reply is let go.
    backend::Fault hold;
    hold.kind = backend::Fault::Kind::Hold;
    server->setFault("/App/User/sendCap", hold);
    auto sheet = openSheet();
    type(*sheet->telView()->inputTelTextField(), "13812341234");
    tapView(*sheet->telView()->sendCodeBtn());
    // Without this wait the sheet could close before the request reached the server, and no late
    // reply would be tested.
    ASSERT_TRUE(waitFor([&] { return server->heldRequests() == 1; }));
    tapView(*sheet->telView()->closeBtn());
    EXPECT_EQ(sheet->superview(), nullptr);
    server->releaseHeld();
    drainRequests();
    // The sheet object still exists when the reply arrives, because the test holds it. The reply
    // must nevertheless add no code panel and not put the sheet back on the screen.
    EXPECT_EQ(panel<MediaPlayerBottomInputCodeView>(*sheet), nullptr);
    EXPECT_EQ(sheet->superview(), nullptr);
}

} // namespace
} // namespace usertest
