// The launch advertising screen on the virtual clock: the countdown from the picture's load, the
// skip and click rules at a start, and the return from the background through the shell's own
// router and the controller's life cycle.
#include "PromoFixture.h"

#include "app/AppNotifications.h"
#include "app/ScreenFactory.h"
#include "kit/core/NotificationCenter.h"
#include "kit/services/RecordingUrlOpener.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageCache.h"
#include "kit/ui/ImageView.h"
#include "model/UserModel.h"
#include "promo/AdViewController.h"

namespace {

using namespace kit::ui;
using promotest::PromoTest;

// Gives each test a window, a five-second show time and a picture from the local backend. Tests of
// a start build the screen themselves through startScreen, while tests of a return get it from the
// router.
class AdViewControllerTest : public PromoTest {
protected:
    void SetUp() override {
        PromoTest::SetUp();
        // The router creates the screen by this name on a return; startScreen does not need the
        // registration.
        ScreenFactory::registerScreen("AdViewController",
                                      [] { return std::make_shared<AdViewController>(); });
        // Records the addresses a tap opens, so that tests can compare them.
        opener = std::make_shared<kit::RecordingUrlOpener>();
        kit::UrlOpener::install(opener);
        VazAvaVud& app = makeWindow();
        app.setLaunchAdImageUrl(picture("blue.png"));
        app.setLaunchShowTime(5);
        // The return tests stay away for 301 s, one second more than this limit.
        app.setLaunchBackgroundTime(300);
    }
    void TearDown() override {
        ad.reset();
        // The opener and the screen registration are global, so both are taken back before the
        // next test.
        kit::UrlOpener::install(nullptr);
        ScreenFactory::registerScreen("AdViewController", {});
        PromoTest::TearDown();
    }

    // The screen as the window's root, as at a start, with its picture loaded (or failed).
    AdViewController& startScreen() {
        ad = std::make_shared<AdViewController>();
        // Replacing the root also removes whatever an earlier case left there, such as the shell
        // after a skip.
        ViewController::setRootViewController(*window, ad);
        waitForPicture(*ad);
        return *ad;
    }
    // Until the picture has loaded or failed; then the countdown's first firing (at once).
    void waitForPicture(AdViewController& screen) {
        // A second load of the same address tells when loading has ended, with a picture or an
        // error, since its callback sets the flag in both cases.
        bool ended = false;
        auto probe =
            ImageCache::shared().load(QUrl(VazAvaVud::defaultObj().launchAdImageUrl()),
                                      [&](const AnimatedImage&, const QString&) { ended = true; });
        // The end of the probe's load does not prove that the screen has handled its own, so a
        // running time or a set image is awaited too. A broken picture brings neither, hence the
        // comparison of addresses.
        waitFor([&] {
            return ended && (screen.time() != 0 || !screen.adImageView().image().isNull() ||
                             VazAvaVud::defaultObj().launchAdImageUrl() == brokenPicture());
        });
        // Lets the first firing run without moving the clock, so the title reads "5" before any
        // second has passed.
        settle(0);
    }
    // The shell counts as shown when the root is a tab bar controller; with no root the cast gives
    // null and the answer is false.
    bool mainShown() { return dynamic_cast<TabBarController*>(rootOf().get()) != nullptr; }
    std::shared_ptr<ViewController> rootOf() {
        return ViewController::rootViewController(window.get());
    }

    std::shared_ptr<AdViewController> ad;
    std::shared_ptr<kit::RecordingUrlOpener> opener;
};

TEST_F(AdViewControllerTest, StartCountsDownFromTheLoadAndSkipsOnlyAtOneOrAfter) {
    struct Case {
        const char* name;
        int secondsBeforeSkip; // after the load
        QString titleAtSkip;
        bool leaves;
    };
    // With a show time of 5, two seconds leave "3", where a tap is ignored, and four leave "1",
    // where it works. After five the title is the skip word, not "0".
    const Case cases[] = {
        {"at 3", 2, "3", false}, {"at 1", 4, "1", true}, {"at 跳过", 5, "跳过", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdViewController& screen = startScreen();
        EXPECT_TRUE(VazAvaVud::defaultObj().isShowAdVc());
        EXPECT_EQ(screen.adImageView().backgroundColor(), QColor(0xdd, 0xdd, 0xdd));
        QStringList titles{screen.skipButton().title()};
        for (int i = 0; i < c.secondsBeforeSkip; ++i) {
            settle(1000);
            titles << screen.skipButton().title();
        }
        // Only the longest case sees the whole sequence; the shorter ones check their last title
        // alone.
        if (c.secondsBeforeSkip == 5) {
            EXPECT_EQ(titles, (QStringList{"5", "4", "3", "2", "1", "跳过"}));
        }
        EXPECT_EQ(titles.last(), c.titleAtSkip);
        // The shot at the skip word is named "launch-skip"; the others take the digit, as in
        // "launch-3".
        const QImage image =
            promoShot(QString("launch-%1").arg(c.secondsBeforeSkip == 5 ? "skip" : titles.last()));
        const QRect picture = pixels::frameOf(screen.adImageView(), image);
        EXPECT_GE(pixels::colourIn(image, picture, QColor(0x3a, 0x7b, 0xd5), 16),
                  pixels::areaOf(picture) * 3 / 4)
            << "the advertising picture covers the screen, not the grey placeholder";
        // The button's title is written in white on its dark pill.
        const QRect skip = pixels::frameOf(screen.skipButton(), image);
        EXPECT_GT(pixels::lightIn(image, skip), promotest::textInk(skip))
            << "the skip button shows its title";
        // A tap on the window at the button's centre goes through touch handling, unlike a direct
        // call of skipBtn, so a covered or misplaced button would fail here.
        window->tap(
            screen.skipButton().convertPointTo(screen.skipButton().bounds().center(), nullptr));
        settle(10);
        EXPECT_EQ(mainShown(), c.leaves);
        // Six seconds outlast the three still left in the "at 3" case, so no countdown runs on
        // into the next one.
        settle(6000); // the countdown runs out, the screen goes
        // The window and the fixture both hold the screen. Both let go of it before the flag is
        // checked, and the next case expects the flag to be set anew.
        ViewController::setRootViewController(*window, nullptr);
        ad.reset();
        settle(10);
        EXPECT_FALSE(VazAvaVud::defaultObj().isShowAdVc());
    }
}

TEST_F(AdViewControllerTest, APictureThatFailsLeavesTheSkipButtonWorkingAtOnce) {
    VazAvaVud::defaultObj().setLaunchAdImageUrl(brokenPicture());
    AdViewController& screen = startScreen();
    // Two seconds would have moved a running countdown; the time stays 0, and a skip at 0 leaves
    // at once.
    settle(2000);
    EXPECT_EQ(screen.time(), 0) << "no countdown";
    EXPECT_FALSE(screen.skipButton().isHidden());
    screen.skipBtn();
    EXPECT_TRUE(mainShown());
}

TEST_F(AdViewControllerTest, AShowTimeOfZeroShowsSkipAtTheFirstFiring) {
    VazAvaVud::defaultObj().setLaunchShowTime(0);
    AdViewController& screen = startScreen();
    // Ten milliseconds are far less than a tick, so the skip word cannot have waited for a full
    // second.
    settle(10);
    EXPECT_EQ(screen.skipButton().title(), "跳过");
}

TEST_F(AdViewControllerTest, ClickOpensTheJumpAddressWithTheUserAndSetsTheFlag) {
    model::UserModel::current()->setToken_id("77");
    struct Case {
        QString jump, opened;
    };
    // The user's id is joined with "?" when the address has no query and with "&" when it has one.
    const Case cases[] = {{"https://ad.example/p", "https://ad.example/p?uid=77"},
                          {"https://ad.example/p?a=1", "https://ad.example/p?a=1&uid=77"}};
    for (const Case& c : cases) {
        VazAvaVud::defaultObj().setLaunchAdUrl(c.jump);
        // The previous pass set the flag, so without this reset the second case would pass even if
        // its tap did nothing.
        VazAvaVud::defaultObj().setIsLaunchClickAd(false);
        AdViewController& screen = startScreen();
        screen.tapAdImageViewGesture();
        EXPECT_TRUE(VazAvaVud::defaultObj().isLaunchClickAd());
        // Stops the test here if nothing was opened, because back() on an empty container is
        // undefined.
        ASSERT_FALSE(opener->opened.empty());
        EXPECT_EQ(opener->opened.back().toString(), c.opened);
    }
    // Without a jump address a tap does nothing.
    VazAvaVud::defaultObj().setLaunchAdUrl(QString());
    VazAvaVud::defaultObj().setIsLaunchClickAd(false);
    startScreen().tapAdImageViewGesture();
    EXPECT_FALSE(VazAvaVud::defaultObj().isLaunchClickAd());
}

// Adds the return from the background. The screen is then created and owned by the shell, and the
// fixture's `ad` stays empty.
class AdReturnTest : public AdViewControllerTest {
protected:
    // Leaves for 301 s and comes back: the controller's own decision, through the shell's router.
    AdViewController* returnAfterLongAbsence() {
        VazAvaVud& app = VazAvaVud::defaultObj();
        app.qzplayobj_applicationDidEnterBackground();
        settle(301'000);
        app.qzplayobj_applicationDidBecomeActive();
        // Gives the router time to present the screen before the current controller is asked for.
        settle(400);
        // Null when no advertising screen came up, so callers assert first. The pointer does not
        // own the screen and must not be used once it has closed.
        auto* shown = dynamic_cast<AdViewController*>(app.getCurrentVC());
        if (shown)
            waitForPicture(*shown);
        return shown;
    }
    int dismissedNotices = 0;
    // Declared after the counter and so destroyed before it; the observers write to that counter.
    kit::Observations observations{this};
};

TEST_F(AdReturnTest, ReturnPresentsTheScreenWhichClosesItselfAndPostsOnce) {
    showShell();
    // The chosen tab and the stack are compared again at the end, where a rebuilt shell would show
    // itself.
    tabs().setSelectedIndex(3);
    settle();
    const auto stackBefore = stackNames();
    observations.observe(AppNotification::launchAdDissmissed, [this] { ++dismissedNotices; });

    AdViewController* screen = returnAfterLongAbsence();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(VazAvaVud::defaultObj().launchAdIsShow());
    // No second screen while one exists.
    VazAvaVud::defaultObj().qzplayobj_applicationDidEnterBackground();
    // This absence is over the limit too, yet a single notice is expected in the end: a second
    // screen would have run its own countdown and posted another.
    settle(301'000);
    VazAvaVud::defaultObj().qzplayobj_applicationDidBecomeActive();
    settle(6000);
    EXPECT_EQ(dismissedNotices, 1);
    EXPECT_FALSE(VazAvaVud::defaultObj().launchAdIsShow());
    EXPECT_FALSE(VazAvaVud::defaultObj().isShowAdVc());
    EXPECT_EQ(tabs().selectedIndex(), 3) << "the shell is not rebuilt";
    EXPECT_EQ(stackNames(), stackBefore);
    EXPECT_EQ(dynamic_cast<AdViewController*>(VazAvaVud::defaultObj().getCurrentVC()), nullptr);
}

TEST_F(AdReturnTest, SkipAfterAReturnClosesWithoutNoticeAndAClickedScreenStays) {
    showShell();
    observations.observe(AppNotification::launchAdDissmissed, [this] { ++dismissedNotices; });
    AdViewController* screen = returnAfterLongAbsence();
    ASSERT_NE(screen, nullptr);
    // The skip comes right after the picture has loaded, with the countdown barely begun. At a
    // start it would be ignored this early; after a return it closes the screen.
    screen->skipBtn();
    // Seven seconds go past the whole show time, so a countdown still running after the skip would
    // have posted its notice by now.
    settle(7000);
    EXPECT_EQ(dismissedNotices, 0);
    EXPECT_EQ(dynamic_cast<AdViewController*>(VazAvaVud::defaultObj().getCurrentVC()), nullptr);

    // A screen whose picture was tapped stays after its countdown, and no return adds another.
    screen = returnAfterLongAbsence();
    ASSERT_NE(screen, nullptr);
    // Without a jump address the tap would do nothing, and the countdown would close the screen as
    // usual.
    VazAvaVud::defaultObj().setLaunchAdUrl(QString("https://ad.example/"));
    screen->tapAdImageViewGesture();
    settle(7000);
    // The very same screen is still current two seconds after its countdown should have ended, and
    // no notice was posted.
    EXPECT_EQ(VazAvaVud::defaultObj().getCurrentVC(), screen);
    EXPECT_EQ(dismissedNotices, 0);
    VazAvaVud::defaultObj().qzplayobj_applicationDidEnterBackground();
    settle(301'000);
    VazAvaVud::defaultObj().qzplayobj_applicationDidBecomeActive();
    settle(400);
    EXPECT_EQ(VazAvaVud::defaultObj().getCurrentVC(), screen) << "no second screen";
}

} // namespace
