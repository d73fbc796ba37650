// The overlays on the view kit: the activity pop-up's slide-in, backdrop, taps and delayed close
// notice; the new-version prompt's texts, close button and download link; the share sheet; and
// the window's overlays laid out again when the window turns.
// Screenshots go to <build>/screenshots/pages/.
#include "app/ActivityAlertView.h"
#include "app/AppOverlayPresenter.h"
#include "app/QZAlertView.h"
#include "app/ShareActions.h"
#include "app/ShareCustomView.h"
#include "app/VazAvaVud.h"
#include "app/VersionAlertView.h"
#include "app/VipExpireView.h"
#include "kit/services/RecordingUrlOpener.h"
#include "kit/services/RecordingWeChatService.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TopLeftLabel.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/ViewRenderer.h"
#include "kit/ui/Window.h"
#include "support/Pixels.h"
#include "support/VirtualClock.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kit::ui;

namespace {

// The white page under the pop-ups' 40 % black backdrop, and under the share sheet's 50 %.
const QColor kDimmedBy40(153, 153, 153);
// Black at 50 % over white gives 255 × 0.5 = 127.5, rounded to 128. At 40 % it gives 255 × 0.6 =
// 153.
const QColor kDimmedBy50(128, 128, 128);
// Must equal the notice button's background colour, since the pixel counts below look for this
// value in the rendered picture.
const QColor kNoticeOrange(0xff, 0xad, 0x43);

// Counts close notices, so a test can tell a notice that is late or missing from one that is sent
// twice.
class CountingDelegate : public ActivityAlertDeleage {
public:
    void activityAlertCloseClicked() override { ++closes; }
    int closes = 0;
};

// Gives each test an upright 375 × 667 window with a white page, recorders in place of the URL
// opener and WeChat, and a virtual clock. Animations and delays move on when a test calls settle,
// so the moments around a deadline can be checked exactly.
class OverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        VazAvaVud::resetForTesting();
        // The overlays raised through VazAvaVud are looked up in this window's own view later, so
        // it has to be the key window before a test shows one.
        window.makeKey();
        ViewController::setRootViewController(window, root);
        root->view()->setBackgroundColor(Qt::white);
        kit::UrlOpener::install(opener);
        kit::WeChatService::install(wechat);
        // The sink captures this fixture and is installed globally, so TearDown has to remove it
        // before the fixture is destroyed.
        ShareActions::setToastSink([this](const QString& t) { toasts << t; });
    }
    // Time runs on by 3 seconds first, so that pending slides and delayed notices finish while the
    // page and the recorders still exist. Only then are the global hooks cleared for the next
    // test.
    void TearDown() override {
        settle(3000);
        ViewController::setRootViewController(window, nullptr);
        kit::UrlOpener::install(nullptr);
        kit::WeChatService::install(nullptr);
        ShareActions::setToastSink(nullptr);
        VazAvaVud::resetForTesting();
    }
    // Advancing the clock fires what is due in virtual time; the processEvents call then delivers
    // what Qt has queued. It is a single pass, so work that needs several rounds is polled in a
    // loop by the caller.
    void settle(std::int64_t ms) {
        vclock.clock.advance(ms);
        QCoreApplication::processEvents();
    }
    // Saves the window as <build>/screenshots/SUBFOLDER/NAME.png and returns the picture (2x).
    QImage screenshot(const QString& name, const QString& subfolder = QStringLiteral("pages")) {
        const QString folder =
            QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/" + subfolder;
        QDir().mkpath(folder);
        const QImage image = window.renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }
    // Taps are given in window coordinates, which is what converting to a null view yields.
    QPointF centre(View& v) { return v.convertPointTo(v.bounds().center(), nullptr); }

    // Declared first, so it is constructed before the window and the views and destroyed after
    // them: whatever they schedule sees the virtual clock for their whole life.
    testsupport::ScopedVirtualClock vclock;
    Window window{QSize(375, 667)};
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    std::shared_ptr<kit::RecordingUrlOpener> opener = std::make_shared<kit::RecordingUrlOpener>();
    std::shared_ptr<kit::RecordingWeChatService> wechat =
        std::make_shared<kit::RecordingWeChatService>();
    QStringList toasts;
};

// Follows one notice from slide-in to removal through the presenter, checking the state both
// before and after each deadline.
TEST_F(OverlaysTest, ActivityPopUpSlidesInDarkensAndReportsItsCloseLate) {
    AppOverlayPresenter presenter;
    auto delegate = std::make_shared<CountingDelegate>();
    presenter.presentActivityAlert(QJsonObject{{"id", "1"},
                                               {"activity_type", 2},
                                               {"txt_title", "新春活动"},
                                               {"txt_cont", "会员月卡限时领取,快来看看吧。"},
                                               {"txt_but", "立即领取"},
                                               {"type", 97}},
                                   root.get(), delegate);
    auto popUp = std::dynamic_pointer_cast<ActivityAlertView>(root->view()->subviews().back());
    ASSERT_NE(popUp, nullptr);
    EXPECT_FALSE(popUp->backgroundColor().isValid()) << "no backdrop while sliding";
    // Just past the 0.3 s slide: the pop-up has reached its final frame and the backdrop has been
    // set.
    settle(310);
    EXPECT_EQ(popUp->frame(), QRectF(0, 0, 375, 667));
    EXPECT_EQ(popUp->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.4));
    EXPECT_TRUE(popUp->picture().isHidden());
    EXPECT_EQ(popUp->noticeTitle().text(), "新春活动");
    EXPECT_FALSE(popUp->noticeButton().isHidden());
    const QImage shot = screenshot("activity_notice");
    EXPECT_TRUE(pixels::near(pixels::at(shot, {20, 20}), kDimmedBy40))
        << "the backdrop dims the page around the notice";
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(popUp->noticeTitle(), shot)), 0)
        << "the notice's title is drawn";
    const QRect button = pixels::frameOf(popUp->noticeButton(), shot);
    // Half the area is enough, because the title and the rounded corners take pixels away from the
    // plain orange.
    EXPECT_GE(pixels::colourIn(shot, button, kNoticeOrange), pixels::areaOf(button) / 2)
        << "the notice's button is drawn orange";

    // Type 97: the button only closes. The owner hears of it 0.2 s after the close began, while
    // the pop-up still slides out (the next one comes in meanwhile).
    window.tap(centre(popUp->noticeButton()));
    // The steps after the tap add up to 190, 210 and 330 ms. They fall just before the 200 ms
    // notice, between the notice and the end of the 300 ms slide, and after the removal.
    settle(190);
    EXPECT_EQ(delegate->closes, 0);
    settle(20);
    EXPECT_EQ(delegate->closes, 1);
    EXPECT_NE(popUp->superview(), nullptr) << "still sliding out";
    settle(120);
    EXPECT_EQ(popUp->superview(), nullptr) << "removed after its 0.3 s slide";
    // The removal itself must not report a second close.
    EXPECT_EQ(delegate->closes, 1);
}

// One view is filled twice, so the second call has to undo the notice layout of the first. The
// kind is accepted as the number 2 and as the text "1", and an empty picture address still selects
// the picture.
TEST_F(OverlaysTest, PictureActivityWithoutButtonText) {
    ActivityAlertView view(QRectF(0, 0, 375, 667));
    view.setDataDic(QJsonObject{{"activity_type", 2}, {"txt_title", "t"}, {"txt_but", ""}});
    EXPECT_TRUE(view.noticeButton().isHidden());
    view.setDataDic(QJsonObject{{"activity_type", "1"}, {"activity_pic", ""}});
    EXPECT_FALSE(view.picture().isHidden());
    EXPECT_TRUE(view.notice().isHidden());
}

// Animated GIF bytes made by the ffmpeg tool (three frames).
QByteArray animatedGif() {
    // The source runs at 10 frames a second for 0.3 s, which makes the three frames, each 60 × 40.
    // If the file cannot be opened the result is empty, and the calling test asserts against that.
    const QString path = QDir::temp().filePath("velmora-overlay-anim.gif");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                            "-i", "testsrc=size=60x40:rate=10:duration=0.3", "-loop", "0", path});
    ffmpeg.waitForFinished(30000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Checks how the activity type and the button text together select the layout, and how much height
// a notice keeps for its button.
TEST_F(OverlaysTest, ActivityKindsAndTheirNoticeButtonRoom) {
    struct Case {
        const char* name;
        QJsonValue activityType;
        const char* button;
        int alertType;
        // The button's height and the gap from its lower edge to the bottom of the notice, both in
        // points. Without a button both are 0, so the notice reserves no room for it.
        double buttonHeight, spaceBelow;
    };
    // The expected alertType is 0 for a notice with a button, 1 for one without and 2 for a
    // picture. A type such as 5, which is neither notice nor picture, is treated as a notice, so
    // its button text gives 0.
    const Case cases[] = {
        {"notice with button", 2, "立即领取", 0, 39, 24},
        {"notice without button", "2", "", 1, 0, 0},
        {"unknown kind: notice with button", 5, "去看看", 0, 39, 24},
        {"picture", 1, "", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = View::make<ActivityAlertView>(QRectF(0, 0, 375, 667));
        // The view is added directly instead of through the presenter, so no slide-in sets the
        // backdrop and the test supplies it for the screenshot.
        view->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.4));
        view->setDataDic(
            QJsonObject{{"activity_type", c.activityType},
                        {"txt_title", "会员福利"},
                        {"txt_cont", "新用户首月会员免费领取，\n每天登录还可再得观影券。"},
                        {"txt_but", c.button}});
        EXPECT_EQ(view->alertType(), c.alertType);
        if (c.alertType == 2) {
            EXPECT_TRUE(view->notice().isHidden());
            EXPECT_FALSE(view->picture().isHidden());
            // With no picture address given, the picture view shows a plain light grey
            // placeholder.
            EXPECT_EQ(view->picture().image().pixelColor(0, 0), QColor(0xf2, 0xf2, 0xf2));
            // With its picture loaded.
            QImage art(590, 786, QImage::Format_RGB32);
            art.fill(QColor(0xf7, 0x97, 0x1e));
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            art.save(&buffer, "PNG");
            // The bytes are put in the cache under the address the view will ask for, so the
            // picture needs no network.
            ImageCache::shared().store(QUrl("http://pictures.test/activity.png"), png);
            view->setDataDic(QJsonObject{{"activity_type", 1},
                                         {"activity_pic", "http://pictures.test/activity.png"}});
            root->view()->addSubview(view);
            // The picture arrives asynchronously. Its size tells it from the placeholder, and the
            // loop gives up after 50 × 10 ms of virtual time, leaving the checks below to fail.
            for (int i = 0; i < 50 && view->picture().image().size() != art.size(); ++i)
                settle(10);
            EXPECT_EQ(view->picture().image().pixelColor(10, 10), QColor(0xf7, 0x97, 0x1e));
            const QImage shot = screenshot("activity-2", "promo");
            const QRect picture = pixels::frameOf(view->picture(), shot);
            // Three quarters leaves room for the parts of the frame that the card's shape does not
            // fill.
            EXPECT_GE(pixels::colourIn(shot, picture, QColor(0xf7, 0x97, 0x1e)),
                      pixels::areaOf(picture) * 3 / 4)
                << "the loaded picture fills its card";
            EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(view->closeButton(), shot)), 0)
                << "the close button is drawn under the picture";
            // Each case takes its view out again, so the next screenshot shows one pop-up alone.
            // The continue skips the notice checks, which do not apply to a picture.
            view->removeFromSuperview();
            continue;
        }
        EXPECT_FALSE(view->notice().isHidden());
        EXPECT_EQ(view->noticeButton().isHidden(), c.alertType == 1);
        EXPECT_EQ(view->noticeButton().frame().height(), c.buttonHeight);
        // With a button, the notice ends 24 below the button's lower edge. Without one, the
        // zero-height button sits exactly on the bottom edge, so the difference is 0.
        EXPECT_EQ(view->notice().bounds().height() - view->noticeButton().frame().bottom(),
                  c.spaceBelow);
        EXPECT_EQ(view->noticeButton().backgroundColor(), QColor(0xff, 0xad, 0x43));
        EXPECT_EQ(view->noticeButton().cornerRadius(), 19);
        EXPECT_EQ(view->noticeContent().textColor(), QColor(0x33, 0x33, 0x33));
        EXPECT_EQ(view->noticeContent().attributedText().lineSpacing, 3);
        root->view()->addSubview(view);
        // The file is named after alertType, so the unknown kind, which is also 0, overwrites the
        // picture of the first case.
        const QImage shot = screenshot(QString("activity-%1").arg(c.alertType), "promo");
        EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(view->noticeContent(), shot)), 0)
            << "the notice's text is drawn";
        // Counts over the whole notice rather than the button's frame, so that a button drawn in
        // the wrong place would also be found when none is expected.
        const int orange =
            pixels::colourIn(shot, pixels::frameOf(view->notice(), shot), kNoticeOrange);
        if (c.alertType == 0) {
            EXPECT_GE(orange, pixels::areaOf(pixels::frameOf(view->noticeButton(), shot)) / 2)
                << "the button is drawn orange in the notice";
        } else {
            EXPECT_EQ(orange, 0) << "a notice without button shows none";
        }
        view->removeFromSuperview();
    }
}

// The same GIF bytes are stored under three addresses, so a difference in behaviour can come only
// from the address. The upper-case ending and the one followed by a query must load as still
// pictures.
TEST_F(OverlaysTest, OnlyAnAddressEndingInLowerCaseGifAnimates) {
    const QByteArray gif = animatedGif();
    ASSERT_FALSE(gif.isEmpty());
    struct Case {
        const char* address;
        bool animates;
    };
    const Case cases[] = {{"http://pictures.test/a.gif", true},
                          {"http://pictures.test/a.GIF", false},
                          {"http://pictures.test/a.gif?a=1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ImageCache::shared().store(QUrl(c.address), gif);
        auto view = View::make<ActivityAlertView>(QRectF(0, 0, 375, 667));
        root->view()->addSubview(view);
        view->setDataDic(QJsonObject{{"activity_type", 1}, {"activity_pic", c.address}});
        for (int i = 0; i < 50 && view->picture().image().size() != QSize(60, 40); ++i)
            settle(10);
        // The picture must load in every case; without this check, a failed load would pass as
        // "not animating".
        EXPECT_EQ(view->picture().image().size(), QSize(60, 40));
        EXPECT_EQ(view->picture().isAnimating(), c.animates);
        view->removeFromSuperview();
    }
}

// A run of two activities: closing the first brings in the second at the 0.2 s close notice, not
// at the end of the 0.3 s slide, so both are on the page for a while.
TEST_F(OverlaysTest, ARunShowsTheNextPopUpWhileThePreviousSlidesOut) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    const QJsonArray run{QJsonObject{{"id", "1"},
                                     {"activity_type", 2},
                                     {"txt_title", "一"},
                                     {"type", 97},
                                     {"txt_but", "好"}},
                         QJsonObject{{"id", "2"},
                                     {"activity_type", 2},
                                     {"txt_title", "二"},
                                     {"type", 1},
                                     {"vod_id", "1001"},
                                     {"txt_but", "看"}}};
    app.startIndexActivityAlertWithCurVc(root.get(), run);
    settle(400);
    auto first = std::dynamic_pointer_cast<ActivityAlertView>(root->view()->subviews().back());
    ASSERT_NE(first, nullptr);
    window.tap(centre(first->noticeButton())); // type 97: closes
    // 199 ms after the tap the first pop-up is still the topmost view. Two more milliseconds pass
    // the 200 ms mark, and the second is on top at 201 ms.
    settle(199);
    EXPECT_EQ(root->view()->subviews().back(), first);
    settle(2);
    auto second = std::dynamic_pointer_cast<ActivityAlertView>(root->view()->subviews().back());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(first->superview(), nullptr) << "the first still slides out";
    // Long enough for the first to finish leaving and for the second to finish sliding in, so the
    // tap below meets a button at rest.
    settle(400);
    EXPECT_EQ(first->superview(), nullptr);
    // A title's button routes it and leaves the pop-up where it is.
    window.tap(centre(second->noticeButton()));
    // Longer than a whole close would take, so a pop-up that is still attached afterwards was
    // never closed.
    settle(400);
    EXPECT_NE(second->superview(), nullptr);
}

// The close button is hidden when is_update says the update is required, whether that comes as a
// number, text or boolean. The second half checks which download addresses reach the URL opener.
TEST_F(OverlaysTest, VersionPromptTextsCloseButtonAndDownload) {
    struct Case {
        const char* name;
        QJsonValue isUpdate;
        bool closeHidden;
    };
    const Case cases[] = {{"number 1", 1, true},   {"text 1", "1", true},
                          {"true", true, true},    {"number 0", 0, false},
                          {"false", false, false}, {"missing", QJsonValue::Undefined, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VersionAlertView view(QRectF(0, 0, 375, 667));
        QJsonObject data{{"versions_name", "1.3.9"}, {"update_details", "修复问题"}};
        // The "missing" case leaves the key out altogether, which must count as an update that may
        // be put off.
        if (!c.isUpdate.isUndefined())
            data.insert("is_update", c.isUpdate);
        view.setDataDic(data);
        EXPECT_EQ(view.closeBtn().isHidden(), c.closeHidden);
        EXPECT_EQ(view.versionTitleLabel().text(), "检测到新版本1.3.9");
    }

    // One view is refilled for three addresses. The opener's list carries over between the steps,
    // so the final count of one also shows that the earlier clicks opened nothing.
    VersionAlertView view(QRectF(0, 0, 375, 667));
    view.setDataDic(QJsonObject{{"versions_name", "2.0"}});
    view.sureBtnClick();
    EXPECT_TRUE(opener->opened.empty()) << "no download address: nothing";
    view.setDataDic(QJsonObject{{"download", "javascript:alert(1)"}});
    view.sureBtnClick();
    EXPECT_TRUE(opener->opened.empty()) << "only http and https are handed out";
    view.setDataDic(QJsonObject{{"download", "https://dl.example/app"}});
    view.sureBtnClick();
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0], QUrl("https://dl.example/app"));
}

// Takes the prompt through the application object, so it lands on the window's own view rather
// than on the page of the root controller.
TEST_F(OverlaysTest, VersionPromptOverTheKeyWindow) {
    VazAvaVud::defaultObj().alertVersionAlertViewWithDataDic(
        QJsonObject{{"versions_name", "1.4.0"},
                    {"update_details", "1. 新增投屏功能\n2. 修复已知问题"},
                    {"is_update", 0},
                    {"download", "https://dl.example/app"}});
    settle(310);
    auto prompt = std::dynamic_pointer_cast<VersionAlertView>(window.view()->subviews().back());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->frame(), QRectF(0, 0, 375, 667));
    EXPECT_EQ(prompt->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.4));
    const QImage shot = screenshot("version_prompt");
    const QRect sure = pixels::frameOf(prompt->sureBtn(), shot);
    // The title covers part of the button, so half of its area in orange is enough.
    EXPECT_GE(pixels::colourIn(shot, sure, QColor(0xff, 0xaa, 0x1d)), pixels::areaOf(sure) / 2)
        << "the update button is drawn orange";
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(prompt->versionTitleLabel(), shot)), 0)
        << "the title's text is drawn";
    EXPECT_GT(pixels::lightIn(shot, pixels::frameOf(prompt->closeBtn(), shot)), 0)
        << "the close button of a prompt that may be put off is drawn";
    window.tap(centre(prompt->sureBtn()));
    EXPECT_EQ(opener->opened.size(), 1u);
    window.tap(centre(prompt->closeBtn()));
    settle(310);
    EXPECT_EQ(prompt->superview(), nullptr);
}

// Walks through the sheet's life in one go: slide-up, drawing, sharing with and without WeChat, a
// tap on the backdrop, and cancel.
TEST_F(OverlaysTest, ShareSheetSlidesUpAndItsButtonsShare) {
    VazAvaVud::defaultObj().alertShareCustomViewWithPageName("首页");
    settle(310);
    auto sheet = std::dynamic_pointer_cast<ShareCustomView>(window.view()->subviews().back());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->frame(), QRectF(0, 0, 375, 667));
    EXPECT_EQ(sheet->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.5));
    EXPECT_EQ(sheet->pageName(), "首页");
    EXPECT_EQ(sheet->panel().backgroundColor(), QColor(0xf2, 0xf2, 0xf2));
    const QImage shot = screenshot("share_sheet");
    // No time passes between the two renderings, so they must be equal pixel for pixel. The second
    // call also writes the copy for the share folder.
    EXPECT_TRUE(screenshot("share-sheet", "share") == shot)
        << "the share folder holds the same picture";
    EXPECT_TRUE(pixels::near(pixels::at(shot, {187, 100}), kDimmedBy50))
        << "the backdrop dims the page above the sheet";
    for (int i = 0; i < 3; ++i) {
        const QRect button = pixels::frameOf(sheet->shareButton(i), shot);
        // Counts pixels that differ from the panel's grey, since the buttons' artwork has no
        // single colour to look for.
        EXPECT_GE(pixels::inkIn(shot, button, sheet->panel().backgroundColor()),
                  pixels::areaOf(button) / 2)
            << "share button " << i << " is drawn on the panel";
    }
    EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(sheet->cancelButton(), shot)), 0)
        << "the cancel button's title is drawn";
    // Without WeChat: the toast and nothing sent; the third button sends without asking. The
    // sheet stays open after each, and a tap on the backdrop does not close it.
    wechat->installed = false;
    window.tap(centre(sheet->shareButton(0)));
    window.tap(centre(sheet->shareButton(1)));
    // Two taps give two toasts: the message is repeated for each attempt.
    EXPECT_EQ(toasts, (QStringList{"您还未安装微信", "您还未安装微信"}));
    EXPECT_TRUE(wechat->sent.empty());
    window.tap(centre(sheet->shareButton(2)));
    ASSERT_EQ(wechat->sent.size(), 1u);
    EXPECT_EQ(wechat->sent[0].scene, kit::WeChatMessage::Scene::Session) << "type 4";
    wechat->installed = true;
    window.tap(centre(sheet->shareButton(1)));
    // The list still holds the message sent by the third button, so the new one is the second
    // entry.
    ASSERT_EQ(wechat->sent.size(), 2u);
    EXPECT_EQ(wechat->sent[1].scene, kit::WeChatMessage::Scene::Timeline);
    window.tap(QPointF(187, 100));
    // Had the tap on the backdrop started a close, its slide would be over by now and the sheet
    // detached.
    settle(310);
    EXPECT_NE(sheet->superview(), nullptr);
    // Cancel: the backdrop clears at once and the sheet slides out.
    window.tap(centre(sheet->cancelButton()));
    // Checked before any time passes: the colour is cleared when cancel is tapped, not when the
    // slide ends.
    EXPECT_FALSE(sheet->backgroundColor().isValid());
    settle(310);
    EXPECT_EQ(sheet->superview(), nullptr);
}

// Each overlay of the key window, shown upright and then turned with the window: its buttons
// lie in the turned window and its close answers there; turned back, it is as it was.
TEST_F(OverlaysTest, KeyWindowOverlaysFollowTheWindowThroughATurn) {
    // Describes one overlay by how to raise it and how to find its buttons, so that a single loop
    // can put unlike view classes through the same turns.
    struct Case {
        const char* name;
        std::function<void()> show;
        // The overlay's buttons, its close last.
        std::function<std::vector<View*>(View& overlay)> buttons;
    };
    const Case cases[] = {
        {"share_sheet", [] { VazAvaVud::defaultObj().alertShareCustomViewWithPageName("播放页"); },
         [](View& v) -> std::vector<View*> {
             // A cast to a reference throws if the topmost view is of another class, so a wrong
             // overlay fails here instead of being measured.
             auto& sheet = dynamic_cast<ShareCustomView&>(v);
             return {&sheet.shareButton(0), &sheet.shareButton(2), &sheet.cancelButton()};
         }},
        {"version_prompt",
         [] {
             VazAvaVud::defaultObj().alertVersionAlertViewWithDataDic(
                 QJsonObject{{"versions_name", "1.4.0"},
                             {"update_details", "1. 新增投屏功能"},
                             {"is_update", 0},
                             {"download", "https://dl.example/app"}});
         },
         [](View& v) -> std::vector<View*> {
             auto& prompt = dynamic_cast<VersionAlertView&>(v);
             return {&prompt.sureBtn(), &prompt.closeBtn()};
         }},
        {"privilege_alert",
         [] { VazAvaVud::defaultObj().alertWithUrl("", "", "2027-01-01", nullptr); },
         [](View& v) -> std::vector<View*> { return {&dynamic_cast<QZAlertView&>(v).closeBtn()}; }},
        {"vip_expire_notice", [] { VazAvaVud::defaultObj().alertVipExpireViewWithCurVc(nullptr); },
         [](View& v) -> std::vector<View*> {
             auto& notice = dynamic_cast<VipExpireView&>(v);
             return {&notice.rechargeBtn(), &notice.closeBtn()};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        settle(310);
        // The shared pointer keeps the overlay alive after its close detaches it, so the raw
        // button pointers stay usable and superview can still be read at the end.
        const ViewPtr overlay = window.view()->subviews().back();
        const std::vector<View*> buttons = c.buttons(*overlay);
        // Runs any pending layout now; the positions recorded next would otherwise be those from
        // before it.
        window.view()->layoutIfNeeded();
        std::vector<QRectF> upright;
        for (View* b : buttons)
            upright.push_back(b->convertRectTo(b->bounds(), nullptr));

        window.setLandscape(true);
        window.view()->layoutIfNeeded();
        const QRectF turned(0, 0, 667, 375);
        // The turn swaps 375 × 667 for 667 × 375, and the overlay must have been resized to cover
        // all of it.
        EXPECT_EQ(overlay->frame(), turned);
        screenshot(QStringLiteral("turned_") + c.name);
        for (View* b : buttons) {
            const QRectF place = b->convertRectTo(b->bounds(), nullptr);
            EXPECT_TRUE(turned.contains(place))
                << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
            // Being inside the window is not enough: the hit test must return the button itself,
            // which fails if another view covers its centre.
            EXPECT_EQ(window.view()->hitTest(place.center()), b) << "a tap reaches the button";
        }

        window.setLandscape(false);
        window.view()->layoutIfNeeded();
        // Compares exactly with the places recorded before the turn, so a layout that drifts with
        // each turn is caught.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->convertRectTo(buttons[i]->bounds(), nullptr), upright[i])
                << "upright again, button " << i << " is where it was";

        window.setLandscape(true);
        window.view()->layoutIfNeeded();
        // The close is last in each list, which is why back() picks it.
        window.tap(centre(*buttons.back()));
        settle(310);
        EXPECT_EQ(overlay->superview(), nullptr) << "its close answers in the turned window";
        // The next case records its upright positions first, so the window has to be upright again
        // before the loop goes on.
        window.setLandscape(false);
    }
}

} // namespace
