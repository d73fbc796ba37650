// The phone-binding screen against the local backend: both modes and the current-binding line,
// the code request and its countdown on the virtual clock, the code field closing the keyboard,
// the take-over confirmation, a change through another area, a reply without tokens, the form
// following the keyboard, the area list, and the push route that opens the screen.
#include "BindingFixture.h"
#include "support/Pixels.h"

#include "BackendApi.h"
#include "app/ScreenFactory.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "model/UserModel.h"
#include "user/AreaListViewController.h"
#include "user/BindChangeTelDViewController.h"
#include "util/TextFiledLeftView.h"

using namespace kit::ui;

namespace usertest {
namespace {

// Works the phone-binding screen as a user would, with open() pushing it on the host screen and
// type() and tapView() going through the window. Requests reach the local backend, whose log
// paramsOf() reads, while the outcome lands in the user model that user() returns and that the
// screen reads as well. Tests that press the code or submit button call signIn() before open().
// Anything timed, such as the countdown, alerts and transitions, moves only as far as advance()
// takes it, so the order and size of those steps matter.
const QString kDemo = QString::fromLatin1(backend::BackendApi::kDemoCaptcha);
const QColor kOrange("#ffad43");

// The share of a view's pixels that are the orange of the buttons and links.
double orangeShare(const QImage& image, const View& view) {
    const QRect r = pixels::frameOf(view, image);
    // The cast comes before the division, so the share stays a fraction: 50 matching pixels in a
    // 10 by 20 area give 0.25.
    return double(pixels::colourIn(image, r, kOrange, 30)) / (r.width() * r.height());
}

// Adds to the shared fixture a way to open the screen, and short access to the user and to the
// name of the screen on top.
class BindScreenTest : public BindingTest {
protected:
    // The binding screen as the registry makes it, pushed on a plain screen.
    std::shared_ptr<BindChangeTelDViewController> open() {
        // The host goes under the binding screen, so a pop has somewhere to land; one test expects
        // "HostScreen" on top at the end.
        showHost();
        auto made = ScreenFactory::make("BindChangeTelDViewController");
        auto screen = std::dynamic_pointer_cast<BindChangeTelDViewController>(made);
        // ASSERT macros need a function returning void, so this one records the failure and
        // returns null, which callers may check.
        EXPECT_NE(screen, nullptr) << "the registry makes the real screen";
        if (!screen)
            return nullptr;
        screen->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(screen, true);
        // Lets the push animation finish before a test taps at positions on the screen.
        advance(600);
        return screen;
    }
    model::UserModelPtr user() { return VazAvaVud::defaultObj().userModel(); }
    QString topName() { return nameOf(nav->viewControllers().back().get()); }
};

TEST_F(BindScreenTest, ModeAndCurrentBindingLineFollowTheUser) {
    struct Case {
        const char* name;
        const char* tel;
        const char* code;
        const char* title;
        const char* line;
    };
    const Case cases[] = {
        {"no number: bind", "", "", "绑定手机", "当前绑定号码 暂未绑定"},
        {"a number: change, masked once even where the run repeats", "13812341234", "852",
         "更换手机", "当前绑定号码 （+852）138****1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The user is filled in before the screen opens, as the title and the binding line are
        // checked straight after opening.
        user()->setTel(c.tel);
        user()->setCountryCode(c.code);
        auto screen = open();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->qztitle(), c.title);
        // In 13812341234 the fourth to seventh digits are masked, giving 138****1234. They equal
        // the last four, so replacing them by their text and not by their position would give
        // 138********.
        EXPECT_EQ(screen->bindTelLabel()->text(), c.line);
        const AttributedText& line = screen->bindTelLabel()->attributedText();
        // The line has a grey label and an orange value; the count is asserted before either run
        // is indexed.
        ASSERT_EQ(line.runs.size(), 2u);
        EXPECT_EQ(line.runs[0].length, 6); // "当前绑定号码"
        EXPECT_EQ(*line.runs[0].color, QColor("#cccccc"));
        EXPECT_EQ(*line.runs[1].color, QColor("#ffad43"));
        // The area for the new number starts at +86 even when the current binding is a +852 one:
        // the two are independent.
        EXPECT_EQ(screen->areaLabel()->text(), "中国+86");
        EXPECT_EQ(screen->countryCode(), "+86");
        EXPECT_EQ(screen->view()->backgroundColor(), QColor("#333333"));
        EXPECT_EQ(screen->telSubView()->cornerRadius(), 20);
        EXPECT_EQ(screen->verSubView()->borderWidth(), 0.5);
        EXPECT_EQ(screen->logo()->frame().top(), 102);
        if (QString(c.tel).isEmpty()) {
            const QImage image = userShot("bind_screen");
            EXPECT_TRUE(pixels::near(pixels::at(image, {10, 780}), QColor("#333333")));
            // The button's title takes up some of its area, so only more than half has to be
            // orange.
            EXPECT_GT(orangeShare(image, *screen->submitBtn()), 0.5);
            const QRect logo = pixels::frameOf(*screen->logo(), image);
            EXPECT_GT(pixels::colourIn(image, logo, QColor("#ffaa1d"), 30),
                      logo.width() * logo.height() / 2);
            EXPECT_GT(pixels::colourIn(image, pixels::frameOf(*screen->bindTelLabel(), image),
                                       kOrange, 30),
                      50)
                << "the orange number part";
        }
    }
}

TEST_F(BindScreenTest, EmptyPhoneAsksForTheNumberAndSendsNothing) {
    signIn();
    auto screen = open();
    tapView(*screen->getVercodeBtn());
    EXPECT_EQ(toastText(), "请输入您的手机号码");
    // Waiting for outstanding requests first gives a wrongly sent one time to reach the log.
    drainRequests();
    EXPECT_TRUE(paramsOf("/App/User/sendCap").empty());
}

TEST_F(BindScreenTest, CodeSentStartsTheCountdown) {
    signIn();
    auto screen = open();
    type(*screen->telLabel(), "13812341234");
    tapView(*screen->getVercodeBtn());
    Button& button = *screen->getVercodeBtn();
    drainRequests();
    advance(0); // the countdown's first tick comes at once
    EXPECT_EQ(button.currentTitle(), " 重新发送(59)");
    // The area shows as "+86", but the request carries "86" without the plus sign.
    EXPECT_EQ(paramsOf("/App/User/sendCap").at(0),
              (QJsonObject{{"country_code", "86"}, {"mobile", "13812341234"}}));
    EXPECT_EQ(toastText(), "验证码发送成功");
    EXPECT_TRUE(button.currentImage().isNull());
    EXPECT_EQ(button.currentTitleColor(), QColor("#979797"));
    // While the count runs, the button takes no taps, so no second code can be asked for.
    EXPECT_FALSE(button.isUserInteractionEnabled());
    EXPECT_TRUE(screen->vercodeLabel()->isFirstResponder()) << "the code field has the focus";
    Keyboard::endEditing();
    advance(300);
    const QImage image = userShot("bind_screen_countdown");
    // The countdown is grey, the typed number light on the dark field.
    EXPECT_EQ(orangeShare(image, button), 0);
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(button, image), QColor("#979797"), 30), 50);
    EXPECT_GT(pixels::lightIn(image, pixels::frameOf(*screen->telLabel(), image)), 100);

    // With the 300 ms before the picture this completes the first second, and 59 becomes 58.
    advance(700);
    EXPECT_EQ(button.currentTitle(), " 重新发送(58)");
    // Fifty-seven more seconds take 58 down to 1, shown with two digits as "(01)".
    for (int second = 2; second <= 58; ++second)
        advance(1000);
    EXPECT_EQ(button.currentTitle(), " 重新发送(01)");
    EXPECT_FALSE(button.isUserInteractionEnabled());
    advance(1000); // 59 s after the start
    EXPECT_EQ(button.currentTitle(), "  重新发送");
    EXPECT_FALSE(button.currentImage().isNull());
    EXPECT_EQ(button.currentTitleColor(), QColor("#ffad43"));
    EXPECT_TRUE(button.isUserInteractionEnabled());
    // Three more seconds would show a timer that kept running, as it would change the title again.
    advance(3000);
    EXPECT_EQ(button.currentTitle(), "  重新发送") << "the timer ended";
}

TEST_F(BindScreenTest, FifthCodeCharacterClosesTheKeyboard) {
    auto screen = open();
    type(*screen->vercodeLabel(), "1234");
    EXPECT_TRUE(Keyboard::isVisible());
    // The field is still being edited, so type() adds to the four characters. The fifth ends
    // editing, and a sixth in the same call would find no editor and fail.
    type(*screen->vercodeLabel(), "5");
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(screen->vercodeLabel()->text(), "12345");
}

TEST_F(BindScreenTest, KeyboardMovesTheFormUpAndBack) {
    auto screen = open();
    tapView(*screen->telLabel());
    // The layout value changes at once with the tap; the 300 ms below are for the picture.
    EXPECT_EQ(screen->logoTopSpace(), 0);
    EXPECT_EQ(screen->logo()->frame().top(), 0);
    advance(300);
    const QImage image = userShot("bind_screen_keyboard");
    // The form moved up over where the logo was, which is drawn no more.
    EXPECT_TRUE(pixels::near(pixels::at(image, {187, 130}), QColor("#333333")));
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(*screen->areaSubView(), image), kOrange, 30),
              50)
        << "选择地区";
    EXPECT_GT(orangeShare(image, *screen->submitBtn()), 0.5);
    window->tap(QPointF(187, 750)); // the background ends editing
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(screen->logoTopSpace(), 102);
    // The sum is 281: the 102 above the logo is back, and the rest is the distance from there to
    // the phone field.
    EXPECT_EQ(screen->telSubView()->frame().top(), 102 + 60 + 119);
}

TEST_F(BindScreenTest, IncompleteFormSendsNothing) {
    signIn();
    auto screen = open();
    type(*screen->telLabel(), "13812341234");
    // The phone number is filled in but the code is not, which is enough to stop the submission.
    tapView(*screen->submitBtn());
    EXPECT_EQ(toastText(), "请检查是否输入完整？");
    drainRequests();
    EXPECT_TRUE(paramsOf("/App/UserInfo/addMobile").empty());
}

TEST_F(BindScreenTest, NumberBoundElsewhereAsksBeforeTakingItOver) {
    signIn();
    // Another device takes the number first, so the backend has a conflict to report when this
    // user submits it.
    bindElsewhere("86", "13800000001");
    const QString oldToken = user()->token();
    auto screen = open();
    type(*screen->telLabel(), "13800000001");
    type(*screen->vercodeLabel(), kDemo);
    tapView(*screen->submitBtn());
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    // Gives the alert time to finish appearing before its button is tapped.
    advance(500);
    EXPECT_EQ(alert()->message(),
              "该手机号码已被其他设备绑定，之前设备的权益将会取消，是否继续操作？");
    EXPECT_EQ(alert()->title(), "提示");
    tapAlert("取消");
    drainRequests();
    EXPECT_EQ(paramsOf("/App/UserInfo/addMobile").size(), 1u) << "取消 sends nothing more";
    EXPECT_EQ(user()->tel(), "");

    // The form keeps its contents after the cancel, so the same number and code are submitted
    // without typing them again.
    tapView(*screen->submitBtn());
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    advance(500);
    tapAlert("确认");
    ASSERT_TRUE(waitFor([&] { return user()->tel() == "13800000001"; }));
    // Three requests in order: the cancelled submission, the second submission and its
    // confirmation. Only the confirmation carries is_must "1"; the other fields are the form's
    // own.
    const auto sent = paramsOf("/App/UserInfo/addMobile");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].value("is_must"), "0");
    EXPECT_EQ(sent[2], (QJsonObject{{"country_code", "86"},
                                    {"mobile", "13800000001"},
                                    {"captcha", kDemo},
                                    {"is_must", "1"}}));
    // The message joins the country code and the number: 86 and 13800000001.
    EXPECT_EQ(toastText(), "您已成功绑定手机8613800000001");
    EXPECT_EQ(user()->countryCode(), "86");
    EXPECT_FALSE(user()->token().isEmpty());
    EXPECT_NE(user()->token(), oldToken) << "the reply's new token";
    // The user information is asked for again, with the new token.
    ASSERT_TRUE(waitFor([&] { return !paramsOf("/App/UserInfo/userInfo").empty(); }));
    drainRequests();
    const auto log = server->requestLog();
    // The wait above saw such a request, so the search finds an entry and the iterator can be
    // dereferenced. Its token must be the one the user holds now, not the one from before the
    // binding.
    const auto info = std::find_if(log.begin(), log.end(), [](const backend::LoggedRequest& r) {
        return r.path == "/App/UserInfo/userInfo";
    });
    EXPECT_EQ(QString::fromStdString(info->token), user()->token());
}

TEST_F(BindScreenTest, ChangeThroughAnotherAreaStoresItsCodeAndGoesBack) {
    signIn();
    // The user has a number already; changing it asks first.
    backend::ApiCall bind{"/App/UserInfo/addMobile",
                          QJsonObject{{"country_code", "86"},
                                      {"mobile", "13900000000"},
                                      {"captcha", kDemo},
                                      {"is_must", "0"}},
                          user()->token(), user()->token_id()};
    // This binding bypasses the screen, so nothing updates the user model; the new token, number
    // and country code are copied into it by hand.
    const QJsonObject session = server->api().handle(bind, server->baseUrl()).data.toObject();
    user()->setToken(session.value("token").toString());
    user()->setTel("13900000000");
    user()->setCountryCode("86");

    auto screen = open();
    EXPECT_EQ(screen->qztitle(), "更换手机");
    tapView(*screen->chooseAreaBtn());
    advance(600);
    EXPECT_EQ(topName(), "AreaListViewController");
    AreaListViewController* list = screen->countryListVc();
    // The row is found by its code, so the test does not depend on the order of the list; -1 means
    // the code is absent and stops the test before scrolling.
    const int row = [&] {
        for (int i = 0; i < int(list->dataArray().size()); ++i)
            if (list->dataArray()[i].toObject().value("code") == "+852")
                return i;
        return -1;
    }();
    ASSERT_GE(row, 0);
    // The row may lie below the visible part. Scrolling without animation and laying out at once
    // gives it a cell to tap.
    list->tableView()->scrollToRowAtIndexPath({0, row}, TableViewScrollPosition::Top, false);
    window->view()->layoutIfNeeded();
    tapView(*list->tableView()->cellForRowAtIndexPath({0, row}));
    advance(600);
    EXPECT_EQ(topName(), "BindChangeTelDViewController");
    EXPECT_EQ(screen->areaLabel()->text(), "中国香港+852");
    EXPECT_EQ(screen->countryCode(), "+852");

    type(*screen->telLabel(), "98765432");
    type(*screen->vercodeLabel(), kDemo);
    tapView(*screen->submitBtn());
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
    advance(500);
    EXPECT_EQ(alert()->message(),
              "该设备已绑定其他手机号码，之前手机号码会被解除绑定，是否继续操作？");
    tapAlert("确认");
    ASSERT_TRUE(waitFor([&] { return user()->tel() == "98765432"; }));
    // A user who already has a number goes through saveMobile instead of addMobile, and again the
    // plus sign is dropped from the area's code.
    EXPECT_EQ(paramsOf("/App/UserInfo/saveMobile").back().value("country_code"), "852");
    EXPECT_EQ(toastText(), "您已成功更换手机85298765432");
    EXPECT_EQ(user()->countryCode(), "852");
    EXPECT_EQ(screen->qztitle(), "更换手机") << "the mode stays";
    // The screen does not close with the reply: 400 ms later it is still on top, and it starts to
    // go only when the next 600 ms complete the second.
    advance(400);
    EXPECT_EQ(topName(), "BindChangeTelDViewController");
    advance(600); // one second after the reply
    advance(600); // the pop animation
    EXPECT_EQ(topName(), "HostScreen");
}

// The backend refuses what no SMS gateway would take (6 to 15 digits), at the code request and
// at the binding; its message goes to the request feedback (the program's shows it as a toast)
// and nothing is bound.
TEST_F(BindScreenTest, ANumberTheBackendRefusesShowsItsMessage) {
    signIn();
    auto screen = open();
    // Five digits, one below the minimum. The screen sends them all the same, so the refusal comes
    // from the backend.
    type(*screen->telLabel(), "12345");
    tapView(*screen->getVercodeBtn());
    drainRequests();
    // Runs what is due immediately. A countdown started by mistake would make its first tick here
    // and change the title.
    advance(0);
    EXPECT_EQ(paramsOf("/App/User/sendCap").size(), 1u);
    EXPECT_EQ(feedback->toasts, QStringList{"请输入正确的手机号码"});
    EXPECT_EQ(screen->getVercodeBtn()->currentTitle(), "  获取验证码") << "no countdown";

    type(*screen->vercodeLabel(), kDemo);
    tapView(*screen->submitBtn());
    drainRequests();
    EXPECT_EQ(paramsOf("/App/UserInfo/addMobile").size(), 1u);
    // Each refused request adds one message, so the list holds the same text twice.
    EXPECT_EQ(feedback->toasts, (QStringList{"请输入正确的手机号码", "请输入正确的手机号码"}));
    EXPECT_EQ(user()->tel(), "");
}

TEST_F(BindScreenTest, ReplyWithoutTokensKeepsTheUserSignedIn) {
    signIn();
    const QString token = user()->token(), tokenId = user()->token_id();
    // The binding still succeeds, but its data is an empty object, without token or token_id.
    server->replaceData("/App/UserInfo/addMobile", QJsonObject{});
    auto screen = open();
    type(*screen->telLabel(), "13800000002");
    type(*screen->vercodeLabel(), kDemo);
    tapView(*screen->submitBtn());
    ASSERT_TRUE(waitFor([&] { return user()->tel() == "13800000002"; }));
    // Missing values must not overwrite the stored ones; an empty token would leave the user
    // signed out although the number was bound.
    EXPECT_EQ(user()->token(), token);
    EXPECT_EQ(user()->token_id(), tokenId);
    // The refresh of the user's information goes out from the main queue after the reply.
    ASSERT_TRUE(waitFor([&] { return !paramsOf("/App/UserInfo/userInfo").empty(); }));
    drainRequests();
    EXPECT_EQ(paramsOf("/App/UserInfo/userInfo").size(), 1u) << "still signed in";
}

TEST_F(BindScreenTest, AreaListShowsTheResource) {
    auto list = std::make_shared<AreaListViewController>();
    // The view is loaded without a window, which is enough to fill the list; it is pushed later
    // for the picture only.
    list->loadViewIfNeeded();
    EXPECT_EQ(list->qztitle(), "国家和地区");
    ASSERT_GE(list->dataArray().size(), 30);
    for (const QJsonValue& entry : list->dataArray()) {
        EXPECT_FALSE(entry.toObject().value("country").toString().isEmpty());
        // The codes are stored with their plus sign, in the form the binding screen displays.
        EXPECT_TRUE(entry.toObject().value("code").toString().startsWith('+'));
    }
    // The first entry matches the area that the binding screen starts with.
    EXPECT_EQ(list->dataArray()[0].toObject().value("code"), "+86");
    showHost();
    nav->pushViewController(list, false);
    advance(300);
    auto cell = list->tableView()->cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->textLabel().text(), list->dataArray()[1].toObject().value("country"));
    const QImage image = userShot("area_list");
    const QRect row = pixels::frameOf(*cell, image);
    EXPECT_GT(pixels::lightIn(image, row, 240), row.width() * row.height() / 2);
    // Dark pixels in the label's area show that the country name is really drawn, not only set.
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(cell->textLabel(), image)), 100);
}

TEST_F(BindScreenTest, PushRouteOpensTheScreen) {
    // The route acts on the program's full shell, so this test does not use open() and its host
    // screen.
    showShell();
    VazAvaVud::defaultObj().remoteJumpPageWithData(QJsonObject{{"type", 2}, {"rout", "bindtel"}});
    settle();
    EXPECT_EQ(stackNames().last(), "BindChangeTelDViewController");
    auto* screen =
        dynamic_cast<BindChangeTelDViewController*>(selectedNav().viewControllers().back().get());
    ASSERT_NE(screen, nullptr);
    // No number has been set for this user, so the screen opens in its binding mode.
    EXPECT_EQ(screen->qztitle(), "绑定手机");
}

} // namespace
} // namespace usertest
