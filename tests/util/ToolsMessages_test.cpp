// Messages and prompts: the toast (style, replacement, time on screen), the confirmation alert
// (button order, missing titles, rotation), the go-to-settings prompt on the top-most screen,
// the photo permission checks, opening URLs and the progress indicator set-up. Also writes
// screenshots of the toast, the alert and a QR code under <build>/screenshots/util.
#include "TestHooks.h"

#include "kit/services/RecordingPhotoLibrary.h"
#include "kit/services/RecordingUrlOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressHud.h"
#include "kit/ui/Toast.h"
#include "kit/ui/Window.h"
#include "support/VirtualClock.h"
#include "util/Tools.h"
#include "util/UIColor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <thread>

using namespace kit::ui;

namespace {

// Five passes rather than one, so that work queued by work of an earlier pass is reached as well;
// the fixed count keeps the call from hanging when something keeps posting. Toasts are shown from
// the main queue, so a test calls this before it looks at Toast::current().
void drainMain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Takes the base folder from VELMORA_BINARY_DIR and falls back to the working directory when that
// is unset or empty. mkpath() creates missing parents and accepts a folder that already exists;
// its result is not checked here, so a folder that cannot be made shows up as a failed save() in
// the test.
QString screenshotFolder() {
    QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
    if (base.isEmpty())
        base = QDir::currentPath();
    const QString dir = base + "/screenshots/util";
    QDir().mkpath(dir);
    return dir;
}

// Returns a marker in angle brackets instead of an empty string, so that "no toast" and "a toast
// without a label" stay distinct in a failed comparison. Just the direct subviews are searched,
// and the first Label wins.
QString toastText() {
    View* toast = Toast::current();
    if (!toast)
        return QStringLiteral("<none>");
    for (const auto& sub : toast->subviews())
        if (auto* label = dynamic_cast<Label*>(sub.get()))
            return label->text();
    return QStringLiteral("<no label>");
}

// The centre is taken in the view's own coordinates and converted with a null target, which gives
// the point in the form that window.tap() expects.
QPointF centreInWindow(View* v) {
    return v->convertPointTo(v->bounds().center(), nullptr);
}

// Members are destroyed in reverse order of declaration, so the virtual clock, declared first,
// outlives the hooks, the window and the controllers that were built while it was in force.
struct Messages : ::testing::Test {
    testsupport::ScopedVirtualClock vclock;
    ScopedTestHooks hooks;
    Window window{QSize(375, 667)};
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    // Ownership is shared with the installed service, so a test can set the recorder's answers and
    // read what it recorded while the code under test uses the same object.
    std::shared_ptr<kit::RecordingUrlOpener> opener = std::make_shared<kit::RecordingUrlOpener>();
    std::shared_ptr<kit::RecordingPhotoLibrary> photos =
        std::make_shared<kit::RecordingPhotoLibrary>();

    // The Tools calls take no window, controller or service, so the key window, its root
    // controller and both recorders must be in place before a test body runs.
    void SetUp() override {
        window.makeKey();
        ViewController::setRootViewController(window, root);
        // White is what the screenshot test measures against: it expects a grey level above 240
        // just outside the toast, and a lower one once the alert dims the page.
        root->view()->setBackgroundColor(Qt::white);
        kit::UrlOpener::install(opener);
        kit::PhotoLibrary::install(photos);
    }
    // The order matters: what is still on screen is closed first, then the clock runs on while the
    // window, the root and the recorders are still installed, and these are taken out last.
    void TearDown() override {
        Toast::hideAll(root->viewPtr());
        drainMain();
        ProgressHud::dismiss();
        if (root->presentedViewController())
            root->dismissViewControllerAnimated(false);
        // Lets every running animation end on this test's clock: the animation driver's timer
        // would otherwise stay bound to a clock that no longer exists.
        vclock.clock.advance(3000);
        // Runs what the clock advance has queued while there is still a root screen and a recorder
        // for it to reach.
        drainMain();
        // The indicator is set up through static calls, so what setHUD() changed would otherwise
        // carry over into the next test.
        ProgressHud::resetAppearance();
        ViewController::setRootViewController(window, nullptr);
        kit::UrlOpener::install(nullptr);
        kit::PhotoLibrary::install(nullptr);
    }
    // Moves the clock on by a second, which counts towards the life of a toast on screen. The
    // result is null both when nothing is presented and when the presented controller is not an
    // alert; without an argument the root is asked.
    AlertController* shownAlert(ViewController* on = nullptr) {
        vclock.clock.advance(1000); // presentation
        return dynamic_cast<AlertController*>((on ? on : root.get())->presentedViewController());
    }
};

TEST(ToolsToast, Style) {
    const ToastStyle style = Tools::toastStyle();
    EXPECT_EQ(style.backgroundColor.rgb(), QColor(0x33, 0x33, 0x33).rgb());
    // rgb() reports every colour as opaque, so the line above compares red, green and blue alone
    // and the alpha needs its own check. The tolerance absorbs the rounding of 0.9 to a channel
    // value, for example 230/255 = 0.902.
    EXPECT_NEAR(style.backgroundColor.alphaF(), 0.9, 0.01);
    EXPECT_EQ(style.messageColor, QColor(Qt::white));
    EXPECT_EQ(style.messageFont.pixelSize(), 14);
    EXPECT_EQ(style.titleFont.pixelSize(), 14);
    EXPECT_EQ(style.messageAlignment, Qt::AlignHCenter);
    EXPECT_EQ(style.messageNumberOfLines, 0);
    EXPECT_EQ(style.maxWidthPercentage, 0.8);
    EXPECT_EQ(style.maxHeightPercentage, 0.8);
    EXPECT_EQ(style.horizontalPadding, 10);
    EXPECT_EQ(style.verticalPadding, 10);
    EXPECT_EQ(style.cornerRadius, 10);
    EXPECT_FALSE(style.displayShadow);
    EXPECT_EQ(style.fadeDuration, 0.2);
}

// Time line: the first toast shows at 0 ms and the second at 500 ms. The second is still there at
// 2500 ms, 2000 ms after it appeared, and gone at 3000 ms. The 500 ms of slack leaves room for the
// 0.2 s fades.
TEST_F(Messages, ToastReplacesTheOneOnScreenAndStaysTwoSeconds) {
    Tools::showToast(QStringLiteral("收藏成功"));
    EXPECT_EQ(Toast::current(), nullptr) << "shown from the main queue";
    drainMain();
    EXPECT_EQ(toastText(), "收藏成功");
    View* first = Toast::current();
    EXPECT_EQ(first->superview(), root->view()); // on the root screen
    // The toast is a direct subview of the root view, so its frame and the root's bounds share one
    // coordinate system and the centres can be compared as they are.
    EXPECT_EQ(first->frame().center(), root->view()->bounds().center());

    vclock.clock.advance(500);
    // Covers a call from another thread. The join comes before the drain, so the toast is already
    // queued when the main queue is turned.
    std::thread worker([] { Tools::showDropAlert(QStringLiteral("点赞成功")); });
    worker.join();
    drainMain();
    EXPECT_EQ(toastText(), "点赞成功");
    // Counts the subviews that are either the current toast or the first one; 2 would mean that
    // both are on the page together.
    int toasts = 0;
    for (const auto& sub : root->view()->subviews())
        toasts += sub.get() == Toast::current() || sub.get() == first;
    EXPECT_EQ(toasts, 1) << "the first went as the second showed";
    vclock.clock.advance(2000);
    EXPECT_NE(Toast::current(), nullptr);
    vclock.clock.advance(500);
    EXPECT_EQ(Toast::current(), nullptr);

    // Puts a toast on screen first, so that the null text below has something to remove.
    Tools::showToast(QStringLiteral("x"));
    drainMain();
    Tools::showToast(QString());
    drainMain();
    EXPECT_EQ(Toast::current(), nullptr) << "no text: removes and shows nothing";
}

// With both titles the cancel button has index 0 and the confirm button index 1. A missing title
// drops its button, and the remaining one moves to index 0.
TEST_F(Messages, TipMessageButtonsFollowTheTitlesGiven) {
    using Opt = std::optional<QString>;
    struct Case {
        const char* name;
        Opt sure, cancel;
        std::vector<std::pair<QString, AlertActionStyle>> buttons;
    } cases[] = {
        {"both: cancel first",
         QString("去设置"),
         QString("继续缓存"),
         {{"继续缓存", AlertActionStyle::Cancel}, {"去设置", AlertActionStyle::Default}}},
        {"no cancel title", QString("确定"), std::nullopt, {{"确定", AlertActionStyle::Default}}},
        {"no confirm title", std::nullopt, QString("取消"), {{"取消", AlertActionStyle::Cancel}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tools::tipMessage(
            QStringLiteral("消息"), std::nullopt, c.sure, c.cancel, [] {}, [] {});
        AlertController* alert = shownAlert();
        ASSERT_TRUE(alert);
        // The title was passed as std::nullopt and arrives as an empty string.
        EXPECT_EQ(alert->title(), "");
        EXPECT_EQ(alert->message(), "消息");
        ASSERT_EQ(alert->actions().size(), c.buttons.size());
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(alert->actions()[i]->title(), c.buttons[i].first);
            EXPECT_EQ(alert->actions()[i]->style(), c.buttons[i].second);
        }
        // The alert must be fully gone before the next case, because tipMessage() shows nothing
        // while the root is presenting.
        alert->dismissViewControllerAnimated(false);
        vclock.clock.advance(1000);
    }
}

// Rotation is switched off when the alert shows, whatever the screen. On closing it is switched on
// again for "MediaPlaySubViewController" alone, so the record reads {false, true} there and stays
// {false} for the other name.
TEST_F(Messages, TipMessageHandlersAndRotation) {
    for (const char* screen : {"MediaPlaySubViewController", "HomeViewController"}) {
        SCOPED_TRACE(screen);
        const bool play = QString(screen) == "MediaPlaySubViewController";
        hooks->screen = screen;
        hooks->rotations.clear();
        std::vector<std::string> ran;
        Tools::tipMessage(
            QStringLiteral("此功能仅对特权会员用户开放"), QStringLiteral("提示"),
            QStringLiteral("赚取特权"), QStringLiteral("取消"), [&] { ran.push_back("sure"); },
            [&] { ran.push_back("cancel"); });
        AlertController* alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(hooks->rotations, std::vector<bool>{false}) << "disallowed once shown";
        // Index 1 is the confirm button, since cancel comes first when both titles are given.
        window.tap(centreInWindow(alert->buttonForAction(1)));
        vclock.clock.advance(1000);
        EXPECT_EQ(ran, std::vector<std::string>{"sure"});
        EXPECT_EQ(hooks->rotations,
                  play ? (std::vector<bool>{false, true}) : std::vector<bool>{false});
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

TEST_F(Messages, WhileTheRootPresentsOnlyTheSettingsPromptShows) {
    auto player = std::make_shared<ViewController>();
    root->presentViewController(player, false);
    vclock.clock.advance(1000);
    ASSERT_EQ(root->presentedViewController(), player.get());

    Tools::tipMessage(
        QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("ok"), std::nullopt, [] {}, [] {});
    // Gives an alert the time it would need to appear, so the checks below do not pass merely
    // because they look too early.
    vclock.clock.advance(1000);
    EXPECT_EQ(root->presentedViewController(), player.get());
    EXPECT_EQ(player->presentedViewController(), nullptr);
    EXPECT_TRUE(hooks->rotations.empty()) << "never shown, so rotation is left alone";

    Tools::gotoSetPageWithText(QStringLiteral("text"), QStringLiteral("title"),
                               QStringLiteral("不允许"));
    // Asks the player, not the root: the root's presented controller is still the player, which is
    // no alert.
    AlertController* alert = shownAlert(player.get());
    ASSERT_TRUE(alert) << "shown over the presented screen";
    // The order is the reverse of tipMessage(): the settings button comes first and cancel second.
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "去设置");
    EXPECT_EQ(alert->actions()[0]->style(), AlertActionStyle::Default);
    EXPECT_EQ(alert->actions()[1]->title(), "不允许");
    EXPECT_EQ(alert->actions()[1]->style(), AlertActionStyle::Cancel);
    window.tap(centreInWindow(alert->buttonForAction(0)));
    vclock.clock.advance(1000);
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], kit::UrlOpener::settingsUrl());

    // When the settings page cannot be opened, "去设置" only closes.
    opener->settingsOpenable = false;
    Tools::getoSysSetting();
    EXPECT_EQ(opener->opened.size(), 1u);
}

TEST_F(Messages, PhotoPermissionChecks) {
    using kit::PhotoAuthorization;
    // NotDetermined is the case to watch: assetsLibaryIsAllow() already answers true while
    // checkPHAuthorizationStatus() still prompts. Restricted and Denied prompt and are not
    // allowed; Authorized is allowed without a prompt.
    struct Case {
        PhotoAuthorization status;
        bool prompt, allowed;
    } cases[] = {{PhotoAuthorization::NotDetermined, true, true},
                 {PhotoAuthorization::Restricted, true, false},
                 {PhotoAuthorization::Denied, true, false},
                 {PhotoAuthorization::Authorized, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.status));
        photos->status = c.status;
        EXPECT_EQ(Tools::assetsLibaryIsAllow(), c.allowed);
        Tools::checkPHAuthorizationStatus();
        AlertController* alert = shownAlert();
        ASSERT_EQ(alert != nullptr, c.prompt);
        if (alert) {
            EXPECT_EQ(alert->title(), "无法访问相册");
            EXPECT_EQ(alert->message(), "请在iPhone的“设置-隐私-照片”中允许样例访问您的照片");
            EXPECT_EQ(alert->actions()[1]->title(), "不允许");
            alert->dismissViewControllerAnimated(false);
            vclock.clock.advance(1000);
        }
    }
    EXPECT_EQ(photos->requests, 0) << "the check never asks the system itself";
    bool called = false;
    photos->status = PhotoAuthorization::NotDetermined;
    // The request count starts from the 0 checked above. An undetermined status sends one request
    // and a denied one sends none, so it stays at 1, and the callback has not run in either case.
    Tools::getPhotosPermission([&] { called = true; });
    EXPECT_EQ(photos->requests, 1);
    photos->status = PhotoAuthorization::Denied;
    Tools::getPhotosPermission([&] { called = true; });
    EXPECT_EQ(photos->requests, 1);
    EXPECT_FALSE(called);
}

// "opened" means that the address reached the opener, even if opening then failed. Other schemes
// are refused before that point and give a toast, while empty text and text that is no URL give
// neither.
TEST_F(Messages, OpenUrlInBrowser) {
    struct Case {
        const char* name;
        QString text;
        bool succeed;
        bool opened;
        bool toast;
    } cases[] = {
        {"web page", "https://ad.example.com/a?uid=7", true, true, false},
        {"the system fails", "http://ad.example.com/", false, true, true},
        {"not a URL", "not a url", true, false, false},
        {"empty", "", true, false, false},
        {"other scheme refused", "javascript:alert(1)", true, false, true},
        {"file refused", "file:///etc/passwd", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opener->opened.clear();
        opener->succeed = c.succeed;
        Tools::openUrlInBrowser(c.text);
        drainMain();
        EXPECT_EQ(opener->opened.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(toastText(), c.toast ? QString("URL打开失败") : QString("<none>"));
        // Clears the message before the next case; the toast of "the system fails" would otherwise
        // be read in "not a URL", which expects none.
        Toast::hideAll(root->viewPtr());
        drainMain();
    }
}

// The durations are checked with a four-character text and a thousand-character one, so both a
// short and a very long message are covered. Showing and dismissing are each followed by a drain
// before visibility is read.
TEST_F(Messages, ProgressIndicatorSetUp) {
    Tools::setHUD();
    EXPECT_DOUBLE_EQ(ProgressHud::displayDurationForString("网络错误"), 15);
    EXPECT_DOUBLE_EQ(ProgressHud::displayDurationForString(QString(1000, 'x')), 30);
    Tools::showHUD();
    drainMain();
    EXPECT_TRUE(ProgressHud::isVisible());
    ProgressHud::dismiss();
    drainMain();
    EXPECT_FALSE(ProgressHud::isVisible());
}

TEST_F(Messages, Screenshots) {
    const QString dir = screenshotFolder();
    Tools::showToast(QStringLiteral("当前已允许使用移动网络缓存视频，3G、4G网络下将继续缓存"));
    drainMain();
    vclock.clock.advance(300); // faded in
    // Rendered at scale 2, so a window point (x, y) is found at pixel (2x, 2y).
    const QImage toast = window.renderImage(2);
    EXPECT_TRUE(toast.save(dir + "/toast.png"));
    // The dark box shows on the white page, left of its text.
    ASSERT_NE(Toast::current(), nullptr);
    const QRectF box = Toast::current()->convertRectTo(Toast::current()->bounds(), nullptr);
    // Three points inside the left edge lies within the 10-point padding, clear of the text. Grey
    // 0x33 = 51 at 0.9 over white gives 0.9 * 51 + 0.1 * 255 = about 71, under the limit of 80.
    EXPECT_LT(qGray(toast.pixel(int(2 * (box.left() + 3)), int(2 * box.center().y()))), 80);
    EXPECT_GT(qGray(toast.pixel(int(2 * (box.left() - 6)), int(2 * box.center().y()))), 240);

    Tools::tipMessage(
        QStringLiteral("当前已允许使用移动网络缓存视频，3G、4G网络下将继续缓存\n"
                       "如您只想使用WiFi缓存视频，请到“设置”中关闭移动数据缓存"),
        QStringLiteral(" "), QStringLiteral("去设置"), QStringLiteral("继续缓存"), [] {}, [] {});
    ASSERT_TRUE(shownAlert());
    vclock.clock.advance(2500); // the toast has gone
    const QImage alert = window.renderImage(2);
    EXPECT_TRUE(alert.save(dir + "/tip_alert.png"));
    // The alert's light card in the middle, the white page dimmed around it.
    EXPECT_GT(qGray(alert.pixel(130, 510)), 200); // above the text
    // Pixel (10, 10) is the window point (5, 5), in the corner far from the card, where white
    // would read 255 without the dimming.
    EXPECT_LT(qGray(alert.pixel(10, 10)), 200);

    const QImage qr =
        Tools::createQRCodeImageWithUrl(QStringLiteral("https://velmora.example/s/AB12"));
    EXPECT_TRUE(qr.save(dir + "/qr_code.png"));
    // A square code with its finder pattern: a dark corner module inside a light quiet zone.
    ASSERT_FALSE(qr.isNull());
    EXPECT_EQ(qr.width(), qr.height());
    EXPECT_GT(qGray(qr.pixel(0, 0)), 200);
    // Walks the diagonal from the light corner through the first quarter of the image, where the
    // top-left finder pattern lies. One dark pixel is enough, so the check does not depend on the
    // size of a module.
    int darkOnDiagonal = 0;
    for (int i = 0; i < qr.width() / 4; ++i)
        darkOnDiagonal += qGray(qr.pixel(i, i)) < 60;
    EXPECT_GT(darkOnDiagonal, 0);
}

} // namespace
