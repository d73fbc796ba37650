// Settings, about, privacy and system messages on the offscreen window against the local
// backend: the switches and what they store, the version row, the cache size and its clearing,
// the notification switch, the about rows, the privacy page and the messages' links.
#include "app/ShellFixture.h"
#include "support/Pixels.h"

#include "BackendServer.h"
#include "app/AppNotifications.h"
#include "app/DownloadQueueHooks.h"
#include "app/ScreenFactory.h"
#include "kit/cast/UpnpCastSender.h"
#include "kit/core/Settings.h"
#include "kit/net/HttpClient.h"
#include "kit/services/RecordingPushService.h"
#include "kit/services/RecordingUrlOpener.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/Switch.h"
#include "kit/ui/WebView.h"
#include "model/UserModel.h"
#include "net/NetConfig.h"
#include "player/LinkHelperViewController.h"
#include "support/WaitFor.h"
#include "user/AbountViewController.h"
#include "user/PrivacyViewController.h"
#include "user/SettingViewController.h"
#include "user/SysMsgModel.h"
#include "user/SysMsgTableViewCell.h"
#include "user/SysMsgViewController.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <thread>

namespace {

using namespace kit::ui;

// The colour the pixel counts look for on a switch that is on and on a message's link. It is the
// same #ffad43 that the link's title colour is compared with.
const QColor kOrange("#ffad43");

// Shows one screen at a time on an offscreen window against a backend started for the test. push_
// puts the screen on a new navigation stack and waits for its replies. The test then calls the
// screen's handlers or sends clicks, and judges the outcome from the controls, the settings store,
// the server's request log, the recording services or a rendered image.
class SettingsScreensTest : public shelltest::ShellTest {
protected:
    // The server starts before its address is written into the network configuration, and the
    // window is made last, so that a screen shown in it finds the backend and the recording
    // services in place. If the server does not start, the ASSERT ends SetUp and the test body is
    // not run.
    void SetUp() override {
        ShellTest::SetUp();
        server = std::make_unique<backend::BackendServer>();
        ASSERT_GT(server->start(0), 0);
        NetConfig::setFallbackHostOverride(server->baseUrl());
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
        kit::PushService::install(push);
        kit::UrlOpener::install(opener);
        makeWindow();
    }
    // Requests in flight get up to ten seconds to finish while the server can still answer them,
    // and the server stops after the base fixture has torn down. The host override and the
    // installed services are static, so they are reset here; otherwise the next test would begin
    // with this one's address and recorders.
    void TearDown() override {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        ShellTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
        kit::PushService::install(nullptr);
        kit::UrlOpener::install(nullptr);
    }
    static bool waitFor(const std::function<bool()>& done, int ms = 10000) {
        return testsupport::waitFor(done, ms);
    }
    // A click of the window's mouse on the middle of `v`, and what it started settled.
    void click(View& v) {
        // The click point is worked out from the view's place in the window, so a pending layout
        // has to be done first or the click could land where the view used to be.
        window->view()->layoutIfNeeded();
        const QPointF at = v.convertPointTo(v.bounds().center(), nullptr);
        QMouseEvent press(QEvent::MouseButtonPress, at, window->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &press);
        // In a Qt release event the last button argument is the state after the event, hence
        // NoButton here while the press above passes LeftButton twice.
        QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &release);
        settle(400);
    }
    // A screen pushed on a stack as the window's root, loaded and with its requests answered.
    template <class Screen> std::shared_ptr<Screen> push_(std::shared_ptr<Screen> screen = {}) {
        if (!screen)
            screen = std::make_shared<Screen>();
        // The screen goes on top of a plain root, so it is a pushed screen with something to go
        // back to. A second call in the same test builds a new stack, which lets a test see what a
        // freshly loaded screen makes of the stored settings.
        nav = std::make_shared<NavigationController>(std::make_shared<QRXBaseViewController>());
        ViewController::setRootViewController(*window, nav);
        nav->pushViewController(screen, false);
        // This first settle lets the screen load and send its requests; without it the wait below
        // could see zero in flight before anything was asked. The settle after the wait lets the
        // replies reach the controls.
        settle(10);
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        settle(10);
        return screen;
    }
    // Counts the logged requests whose path equals `path` exactly. It waits for the requests in
    // flight first, so one that was just sent is not missed.
    int requestsTo(const QString& path) {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        int count = 0;
        for (const auto& entry : server->requestLog())
            count += QString::fromStdString(entry.path) == path ? 1 : 0;
        return count;
    }
    // Follows the chain of presented controllers from `screen` upwards and returns the first alert
    // on it, or nullptr. An alert shown by a screen that is itself presented is therefore found
    // too, one step further along.
    AlertController* alertOn(ViewController* screen) {
        for (ViewController* c = screen; c; c = c->presentedViewController())
            if (auto* alert = dynamic_cast<AlertController*>(c->presentedViewController()))
                return alert;
        return nullptr;
    }
    // The image that is saved is also the one returned, so the pixel checks judge what the file
    // shows. A failed save fails the test but still returns the image.
    QImage userShot(const QString& name) {
        const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/user";
        QDir().mkpath(folder);
        settle(400);
        const QImage image = window->renderImage(2);
        EXPECT_TRUE(image.save(folder + "/" + name + ".png"));
        return image;
    }
    // Answers the version query with `versions`, as the backend's reply.
    void serveVersion(const QString& versions) {
        // The text serves as both `versions` and `versions_name`, while `is_update` stays 0. A
        // mark on the version row must then come from comparing versions, not from the flag.
        server->replaceData("/App/VersionInfo/newIndex",
                            QJsonObject{{"iOS", QJsonObject{{"versions", versions},
                                                            {"versions_name", versions},
                                                            {"update_details", "修复问题"},
                                                            {"is_update", 0}}}});
    }

    std::unique_ptr<backend::BackendServer> server;
    std::shared_ptr<NavigationController> nav;
    // Both recorders are shared with the services they are installed in, so a test can script the
    // push answer and read back the calls made and the addresses opened.
    std::shared_ptr<kit::RecordingPushService> push = std::make_shared<kit::RecordingPushService>();
    std::shared_ptr<kit::RecordingUrlOpener> opener = std::make_shared<kit::RecordingUrlOpener>();
};

TEST_F(SettingsScreensTest, CellularPlaybackAsksBeforeItTurnsOnAndTheOtherSwitchesStore) {
    auto screen = push_<SettingViewController>();
    auto& s = kit::Settings::standard();
    // Starts from off with no stored key, so that after the cancel a missing key shows that
    // nothing was written, which a stored "off" could not show.
    model::UserModel::current()->setIsCelluar(false);
    s.remove("isCellularDown");

    // The handler reads the switch's new position, so the switch is moved first and the handler
    // called after it, the order a real tap would give.
    screen->netSwitch().setOn(true);
    screen->netSwitchClick();
    AlertController* alert = alertOn(nav.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "移网络播放视频可能会导致流量超额，确认开启？");
    // The alert gets time to come into place before the button's position is turned into a window
    // point. Action 0 is the cancel and action 1, further down, the confirmation.
    settle(400);
    window->tap(alert->buttonForAction(0)->convertPointTo(
        alert->buttonForAction(0)->bounds().center(), nullptr)); // 取消
    settle(400);
    // A cancel has to undo the move: the switch was set on above, and must be off again with
    // nothing stored.
    EXPECT_FALSE(screen->netSwitch().isOn());
    EXPECT_FALSE(s.contains("isCellularDown"));

    screen->netSwitch().setOn(true);
    screen->netSwitchClick();
    alert = alertOn(nav.get());
    ASSERT_NE(alert, nullptr);
    settle(400);
    window->tap(alert->buttonForAction(1)->convertPointTo(
        alert->buttonForAction(1)->bounds().center(), nullptr)); // 确定
    settle(400);
    // The settings hold switches as text, "2222" for on and "1111" for off. A reader that expected
    // a boolean would misread both.
    EXPECT_EQ(s.string("isCellularDown"), "2222");
    screen->netSwitch().setOn(false);
    screen->netSwitchClick();
    EXPECT_EQ(s.string("isCellularDown"), "1111");
    EXPECT_EQ(alertOn(nav.get()), nullptr) << "off needs no question";

    struct Case {
        Switch& control;
        std::function<void()> click;
        const char* key;
    };
    const Case cases[] = {
        {screen->indexTipSwitch(), [&] { screen->indexTipSwitchClick(); }, "indextiphistory"},
        {screen->autoPlayNextSwitch(), [&] { screen->autoPlayNextMediaClick(); },
         "userautoplaynextmedia"},
        {screen->allowCellCacheSwitch(), [&] { screen->allowCellCacheMediaClick(); },
         "allowcellularcachemedia"},
    };
    for (const Case& c : cases) {
        // Off comes first and on second, so the second check also shows that the stored value is
        // replaced. The handlers are called directly and no alert is expected from these three.
        c.control.setOn(false);
        c.click();
        EXPECT_EQ(s.string(c.key), "1111") << c.key;
        c.control.setOn(true);
        c.click();
        EXPECT_EQ(s.string(c.key), "2222") << c.key;
    }
}

TEST_F(SettingsScreensTest, TheCellularDownloadSwitchStopsAndResumesTheQueueOverCellular) {
    int stops = 0, starts = 0;
    DownloadQueueHooks hooks;
    hooks.stopCacheWithCelluarNet = [&] { ++stops; };
    hooks.startCacheWithAllowCelluarCache = [&] { ++starts; };
    VazAvaVud& app = VazAvaVud::defaultObj();
    // The hooks stand in for the download queue and count what the switch asks of it. They are set
    // before the screen exists, so its handlers find them whenever they run.
    app.setDownloadQueueHooks(hooks);
    // Type 2 is the cellular case here, against type 1 for Wi-Fi below. The same handler is used
    // for both, so the network type alone decides whether the queue is told.
    app.setNetType(2);
    auto screen = push_<SettingViewController>();
    screen->allowCellCacheSwitch().setOn(false);
    screen->allowCellCacheMediaClick();
    EXPECT_EQ(stops, 1);
    screen->allowCellCacheSwitch().setOn(true);
    screen->allowCellCacheMediaClick();
    EXPECT_EQ(starts, 1);
    app.setNetType(1); // over Wi-Fi the switch changes nothing in the queue
    screen->allowCellCacheSwitch().setOn(false);
    screen->allowCellCacheMediaClick();
    // The count is still the 1 from the cellular part; a stop asked for over Wi-Fi would have made
    // it 2.
    EXPECT_EQ(stops, 1);
}

TEST_F(SettingsScreensTest, TheVersionRowMarksANewerVersionAndItsDotUntilThePromptWasOpened) {
    struct Case {
        QString versions;
        bool newer;
    };
    const Case cases[] = {{"13904", true},
                          {"1.3.9.04", true},
                          {"1.4.0", true},
                          {"13903", false},
                          {"1.3.9.03", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versions.toStdString());
        // A version stored by an earlier prompt would hide the dot, so the key is dropped before
        // the screen loads and compares.
        kit::Settings::standard().remove("appupdateversion");
        serveVersion(c.versions);
        auto screen = push_<SettingViewController>();
        EXPECT_EQ(!screen->updateVersionRightIcon().isHidden(), c.newer);
        // The icon's width goes to 0 along with hiding it, so no gap of 21 points is left in the
        // row when there is nothing to mark.
        EXPECT_EQ(screen->updateVersionRightIconWidth(), c.newer ? 21 : 0);
        EXPECT_EQ(!screen->hasUpdateIcon().isHidden(), c.newer);
        EXPECT_EQ(screen->updateBtn().isSelected(), c.newer);
    }
    // Opening the prompt stores the version: the same one later shows the mark, not the dot.
    serveVersion("1.3.9.04");
    auto screen = push_<SettingViewController>();
    screen->updateVersionBtnClick();
    EXPECT_EQ(kit::Settings::standard().string("appupdateversion"), "1.3.9.04");
    EXPECT_TRUE(screen->hasUpdateIcon().isHidden());
    // Gives the opened prompt time to appear before the next push_ replaces the window's root
    // under it.
    settle(600);
    screen = push_<SettingViewController>();
    EXPECT_FALSE(screen->updateVersionRightIcon().isHidden());
    EXPECT_TRUE(screen->hasUpdateIcon().isHidden());
    // Clearing the cache forgets it: the dot comes back.
    screen->cleanSystemCacheBtnClick();
    screen = push_<SettingViewController>();
    EXPECT_FALSE(screen->hasUpdateIcon().isHidden());
}

TEST_F(SettingsScreensTest, CacheSizeTextsAndClearingKeepsTheUserAndConfiguration) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // The values sit on both sides of each unit's limit. The division drops the remainder:
    // 1'048'575 bytes are 1023.99 K and read "1023K", and 3'200'000 bytes are about 3.05 M and
    // read "3.0M", where rounding to one decimal would give 3.1.
    const Case cases[] = {{1023, "1023B"},        {1024, "1K"},        {1'048'575, "1023K"},
                          {1'048'576, "1.0M"},    {3'200'000, "3.0M"}, {1'073'741'823, "1023.0M"},
                          {1'073'741'824, "1.0G"}};
    for (const Case& c : cases)
        EXPECT_EQ(SettingViewController::fileSizeWithInterge(c.bytes), c.text) << c.bytes;

    QByteArray png;
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Puts one picture in the cache before the screen loads, so the size it shows cannot be "0B"
    // and the clearing has something to remove.
    ImageCache::shared().store(QUrl("http://pictures.test/settings.png"), png);
    auto& s = kit::Settings::standard();
    // Two kinds of value are stored for the clearing to tell apart: the user's id and the fallback
    // host must stay, while the auto-play switch and the navigation data must go.
    model::UserModel::current()->setToken_id("42");
    s.setValue("userautoplaynextmedia", "1111");
    s.setValue("net.fallbackHost", server->baseUrl());
    s.setValue("homenavdataarray", QJsonArray{"x"});
    auto screen = push_<SettingViewController>();
    EXPECT_NE(screen->systemCacheLabel().text(), "0B");
    const QImage image = userShot("settings");
    // Each switch is orange exactly when it is on.
    for (Switch* sw :
         {&screen->netSwitch(), &screen->indexTipSwitch(), &screen->autoPlayNextSwitch(),
          &screen->allowCellCacheSwitch(), &screen->allowNtfSwitch()}) {
        // Both sides are compared as booleans, so an orange switch that is off fails just as a
        // grey one that is on does. The auto-play switch, stored as "1111" above, provides the off
        // case.
        EXPECT_EQ(pixels::colourIn(image, pixels::frameOf(*sw, image), kOrange, 30) > 200,
                  sw->isOn());
    }
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(screen->systemCacheLabel(), image), 200), 20)
        << "the cache size";
    screen->cleanSystemCacheBtnClick();
    // The size is polled because the clearing may end after the click handler returns. The check
    // that follows reports the actual text if the wait ran out.
    waitFor([&] { return screen->systemCacheLabel().text() == "0B"; });
    EXPECT_EQ(screen->systemCacheLabel().text(), "0B");
    EXPECT_FALSE(s.contains("homenavdataarray"));
    EXPECT_FALSE(s.contains("userautoplaynextmedia"));
    EXPECT_EQ(s.string("net.fallbackHost"), server->baseUrl());
    EXPECT_EQ(model::UserModel::current()->token_id(), "42");
}

TEST_F(SettingsScreensTest, TheNotificationSwitchFollowsTheSystemsAnswer) {
    auto screen = push_<SettingViewController>();
    struct Case {
        kit::PushService::Authorization answer;
        bool before, after;
    };
    // For the two definite answers the switch starts in the opposite position, so a handler that
    // did nothing would fail. An undetermined answer must leave the switch alone, which takes both
    // starting positions to show.
    const Case cases[] = {{kit::PushService::Authorization::Authorized, false, true},
                          {kit::PushService::Authorization::Denied, true, false},
                          {kit::PushService::Authorization::NotDetermined, true, true},
                          {kit::PushService::Authorization::NotDetermined, false, false}};
    for (const Case& c : cases) {
        screen->allowNtfSwitch().setOn(c.before);
        screen->appdidBecome();
        // The answer is delivered from a worker thread, as a system callback may be. join() ends
        // that thread before the loop goes on, and the settle lets work queued for the main thread
        // run before the switch is read.
        std::thread([&] { push->answerSettings(c.answer); }).join();
        settle(10);
        EXPECT_EQ(screen->allowNtfSwitch().isOn(), c.after);
    }
    // The row opens the system settings; "appdidbecome" asks again while the screen is up.
    screen->pushNtfClick();
    ASSERT_FALSE(opener->opened.empty());
    EXPECT_EQ(opener->opened.back(), kit::UrlOpener::settingsUrl());
    // Calls recorded by the loop above are dropped, so the one found below must come from the
    // notification. It is looked for right after the post, with no settle, so the screen has to
    // ask while the post is being delivered.
    push->calls.clear();
    kit::NotificationCenter::defaultCenter().post(AppNotification::appdidbecome);
    EXPECT_TRUE(push->calls.contains("getNotificationSettings"));
}

TEST_F(SettingsScreensTest, PresentedByADownloadNoticeItsBackButtonClosesIt) {
    ScreenFactory::registerScreen("SettingViewController",
                                  [] { return std::make_shared<SettingViewController>(); });
    auto root = std::make_shared<QRXBaseViewController>();
    ViewController::setRootViewController(*window, root);
    settle(10);
    auto settingsScreen = ScreenFactory::make("SettingViewController");
    // Presented, not pushed: there is no stack to pop, so the back button has to dismiss the
    // screen itself.
    root->presentViewController(settingsScreen, false);
    settle(400);
    ASSERT_EQ(root->presentedViewController(), settingsScreen.get());
    settingsScreen->leftBtnClick();
    settle(600);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // An empty maker replaces the registration, so this test's screen is not handed out
    // afterwards.
    ScreenFactory::registerScreen("SettingViewController", {});
}

TEST_F(SettingsScreensTest, AboutRowsFromTheBackendAndTheBuildDetails) {
    auto about = push_<AbountViewController>();
    EXPECT_EQ(about->versionLabel().text(), "V 1.3.9");
    ASSERT_EQ(about->infoSubView().subviews().size(), 3u);
    EXPECT_EQ(about->infoSubView().frame().height(), 174);
    // The tops of the rows' last subviews. Rows are 58 points high (3 × 58 = 174) and this subview
    // starts half a point above the row's end: 57.5, then 58 + 57.5 = 115.5, then 116 + 57.5 =
    // 173.5.
    const double expected[] = {57.5, 115.5, 173.5};
    for (int i = 0; i < 3; ++i) {
        View& row = *about->infoSubView().subviews()[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.frame().y() + row.subviews().back()->frame().y(), expected[i]);
    }
    const QImage image = userShot("about");
    EXPECT_GT(pixels::darkIn(image, pixels::frameOf(about->versionLabel(), image)), 50);
    // The rows' captions and values are drawn on white.
    const QRect rows = pixels::frameOf(about->infoSubView(), image);
    EXPECT_GT(pixels::lightIn(image, rows, 250), rows.width() * rows.height() / 2);
    EXPECT_GT(pixels::darkIn(image, rows), 1000);
    // An empty reply removes the rows and folds the area to nothing. This comes after the shot
    // because the pixel checks need the rows.
    about->initWithData(QJsonArray());
    EXPECT_EQ(about->infoSubView().frame().height(), 0);
    EXPECT_TRUE(AbountViewController::debugVersionsText().contains(
        "\nVersionCode: 13903\nVersionBeta:  1.3.9(beta:03)\n"));
    EXPECT_EQ(requestsTo("/App/Config/Business"), 1);
}

TEST_F(SettingsScreensTest, MessagesInReplyOrderWithTheirLinks) {
    auto screen = push_<SysMsgViewController>();
    ASSERT_EQ(screen->dataArray().size(), 3u);
    EXPECT_EQ(screen->dataArray()[0]->title, "新春活动上线");
    EXPECT_EQ(screen->dataArray()[2]->title, "欢迎使用Velmora影视");
    settle(10);
    // Looks the cell up anew on each call. It gives null when the row has no cell on screen or the
    // cell is of another class, hence the ASSERT before the first use.
    auto cell = [&](int row) {
        return std::dynamic_pointer_cast<SysMsgTableViewCell>(
            screen->tableView().cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
    };
    ASSERT_NE(cell(0), nullptr);
    EXPECT_FALSE(cell(0)->urlSubView().isHidden());
    EXPECT_EQ(cell(0)->urlSubViewHeight(), 60);
    EXPECT_EQ(cell(0)->urlPathBtn().currentTitleColor(), QColor(0xff, 0xad, 0x43));
    EXPECT_TRUE(cell(0)->urlPathBtn().titleLabel().font().underline());
    EXPECT_TRUE(cell(1)->urlSubView().isHidden()) << "a caption without an address";
    EXPECT_TRUE(cell(2)->urlSubView().isHidden()) << "an address without a caption";
    // The link part must really take up room: a cell with it is at least its 60 points taller than
    // one where it is hidden.
    EXPECT_EQ(cell(0)->frame().height() - cell(1)->frame().height() >= 60, true);
    const QImage image = userShot("system-messages");
    EXPECT_GT(pixels::colourIn(image, pixels::frameOf(cell(0)->urlPathBtn(), image), kOrange, 30),
              100)
        << "the orange link";
    for (int row = 0; row < 3; ++row) {
        EXPECT_GT(pixels::darkIn(image, pixels::frameOf(*cell(row), image)), 500) << row;
    }
    cell(0)->urlPathBtnClick();
    ASSERT_FALSE(opener->opened.empty());
    EXPECT_EQ(opener->opened.back().toString(), server->baseUrl() + "/share");
    // A link that is not a web address is refused with the toast.
    auto bad =
        SysMsgModel::initWithDic({{"sys_end_name", "x"}, {"sys_end_url", "file:///etc/passwd"}});
    cell(0)->setModel(bad);
    // The address opened above is still in the list, so a refusal shows as an unchanged count and
    // not as an empty list.
    const auto openedBefore = opener->opened.size();
    cell(0)->urlPathBtnClick();
    EXPECT_EQ(opener->opened.size(), openedBefore);
}

TEST_F(SettingsScreensTest, ThePrivacyPageLoadsTheBackendsPageUnderTheBar) {
    auto privacy = push_<PrivacyViewController>();
    EXPECT_EQ(PrivacyViewController::pageAddress(), server->baseUrl() + "/privacy");
    // The page fills what the 88-point bar leaves of the 812-point screen, 724 points. The title
    // check at the end looks at the bar's lower half, from 44 to 88.
    EXPECT_EQ(privacy->webView().frame(), QRectF(0, 88, 375, 812 - 88));
    waitFor([&] { return privacy->webView().title() == "Privacy Policy"; }, 20000);
    EXPECT_EQ(privacy->webView().title(), "Privacy Policy");
    // The browser paints only on a shown window, and a moment after the page loaded.
    window->makeKeyAndVisible();
    const auto pageInk = [&](const QImage& image) {
        return pixels::darkIn(image, pixels::frameOf(privacy->webView(), image));
    };
    // Renders again and again until the page's text is there. The result of the wait is not used;
    // the count on the saved shot decides.
    waitFor([&] { return pageInk(window->renderImage(2)) > 1000; }, 20000);
    const QImage image = userShot("privacy");
    EXPECT_GT(pageInk(image), 1000) << "the page's heading and text";
    EXPECT_GT(pixels::lightIn(image, pixels::inPixels({0, 44, 375, 44}, image), 240), 200)
        << "the white title on the dark bar";
}

TEST_F(SettingsScreensTest, AfterClearingTheSwitchesReadAsOnAtTheNextStartAndTheUserStays) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.initUserLocalData();
    auto user = model::UserModel::current();
    user->setToken_id("42");
    user->setUserName("小明");
    // The flag is stored as true so that the false read after the restart can only mean its key
    // was cleared.
    app.setIsFirstLoginApp(true);
    app.setIsFirstCacheMedia(false);
    auto screen = push_<SettingViewController>();
    // All four switches turned off by the user.
    const auto switches = [](SettingViewController& s) {
        return std::vector<Switch*>{&s.netSwitch(), &s.indexTipSwitch(), &s.autoPlayNextSwitch(),
                                    &s.allowCellCacheSwitch()};
    };
    // A click toggles, so a switch that is already off is left alone; clicking it would turn it
    // on.
    for (Switch* control : switches(*screen)) {
        if (control->isOn())
            click(*control);
        ASSERT_FALSE(control->isOn());
    }
    EXPECT_EQ(settings().string("userautoplaynextmedia"), "1111");

    click(screen->systemCacheLabel()); // the clear-cache row under it
    for (const char* key : {"isCellularDown", "indextiphistory", "userautoplaynextmedia",
                            "allowcellularcachemedia", "isFirstLoginApp", "isFirstCacheMedia"})
        EXPECT_FALSE(settings().contains(key)) << key;

    // The next start.
    nav.reset();
    ViewController::setRootViewController(*window, nullptr);
    // `app` and `user` belong to the run that has ended. From here on the state is read through
    // `next` and UserModel::current(), which shows what came back from storage.
    VazAvaVud& next = restart();
    EXPECT_FALSE(next.isFirstLoginApp());
    EXPECT_EQ(model::UserModel::current()->userName(), "小明");
    EXPECT_EQ(model::UserModel::current()->token_id(), "42");
    screen = push_<SettingViewController>();
    for (Switch* control : switches(*screen))
        EXPECT_TRUE(control->isOn());
}

// Clearing keeps the keys their readers declare kept: with the casting interfaces, the casting
// help link and the backend configured, 清理缓存 clicked on the settings screen removes a switch
// and keeps the configuration, which casting still reads.
TEST_F(SettingsScreensTest, ClearingKeepsTheCastingAndBackendConfiguration) {
    const QString helpLink = server->baseUrl() + "/share";
    settings().setValue("cast.interfaces", QJsonArray{"lo"});
    settings().setValue("cast.helpLink", helpLink);
    settings().setValue("net.fallbackHost", server->baseUrl());
    settings().setValue("userautoplaynextmedia", "1111");
    auto screen = push_<SettingViewController>();
    // Shows that the stored "1111" was read on loading, so the clearing below has a real setting
    // to remove.
    EXPECT_FALSE(screen->autoPlayNextSwitch().isOn());
    click(screen->systemCacheLabel()); // the 清理缓存 row under it

    EXPECT_FALSE(settings().contains("userautoplaynextmedia"));
    EXPECT_EQ(settings().value("cast.interfaces").toArray(), QJsonArray{"lo"});
    EXPECT_EQ(settings().string("cast.helpLink"), helpLink);
    EXPECT_EQ(settings().string("net.fallbackHost"), server->baseUrl());
    // The stored values alone would not show that casting still works from them, so the readers
    // are asked as well.
    EXPECT_EQ(kit::UpnpCastBrowser::configuredInterfaces(), QStringList{"lo"});
    EXPECT_EQ(LinkHelperViewController::helpLink(), helpLink);
}

} // namespace
