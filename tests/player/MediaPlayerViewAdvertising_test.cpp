// The player view's advertising against the local backend's play advertising: the bottom
// advertisement's windows on the 0.5 s tick of a scripted player, the pre-roll from the
// full-screen episode panel holding the video until its countdown ends, taps by open type, and
// no advertising for a downloaded copy.
#include "PlayerFixture.h"

#include "BackendServer.h"
#include "app/QRXBaseViewController.h"
#include "app/ScreenFactory.h"
#include "kit/services/RecordingUrlOpener.h"
#include "kit/ui/Button.h"
#include "model/ReplyValue.h"
#include "net/NetConfig.h"
#include "promo/MediaAdModel.h"
#include "promo/MediaPlayingAdSubview.h"

#include <QJsonArray>
#include <QJsonObject>

namespace playertest {
namespace {

// The in-application web page: records the address it was given.
class RecordingPage : public QRXBaseViewController {
public:
    // Only the loadUrl field is recorded. Other fields are accepted with true and dropped, so
    // routing further values to the page does not fail.
    bool setRoutedValue(const QString& field, const QJsonValue& value) override {
        if (field == QLatin1String("loadUrl"))
            opened() << value.toString();
        return true;
    }
    // The list is shared by all pages, since the factory makes the page and a test holds no
    // pointer to it. It therefore outlives a test, which is why SetUp and the tap cases clear it.
    static QStringList& opened() {
        static QStringList list;
        return list;
    }
};

class AdvertisingTest : public PlayerTest {
protected:
    // The order matters: the backend has to be listening before its base address is known, and
    // that address goes to both the fallback host and the stored host list, so both lead to the
    // local backend. A start that gives no positive port ends the test here, before anything uses
    // the address.
    void SetUp() override {
        PlayerTest::SetUp();
        backend = std::make_unique<backend::BackendServer>();
        ASSERT_GT(backend->start(0), 0);
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        kit::Settings::standard().setValue("hostUrls", QJsonArray{backend->baseUrl()});
        kit::UrlOpener::install(opener);
        RecordingPage::opened().clear();
        // The name is bound to a maker that builds a new RecordingPage on demand. The
        // in-application case of TapsOpenByTheirType reads what such a page was given.
        ScreenFactory::registerScreen(QStringLiteral("EventViewController"),
                                      [] { return std::make_shared<RecordingPage>(); });
        auto user = std::make_shared<model::UserModel>();
        // This token comes back as uid=U7 at the end of the addresses expected in
        // TapsOpenByTheirType.
        user->setToken_id(QStringLiteral("U7"));
        model::UserModel::setCurrent(user);
        VazAvaVud::defaultObj().setIsFirstUseApp(false);
    }
    // Requests in flight are waited for first, while the backend can still answer them. The base
    // fixture is then torn down before the backend stops. The screen maker, the opener and the
    // host override are process-wide, so they are put back for the tests that follow.
    void TearDown() override {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        PlayerTest::TearDown();
        ScreenFactory::registerScreen(QStringLiteral("EventViewController"), {});
        kit::UrlOpener::install(nullptr);
        backend->stop();
        NetConfig::setFallbackHostOverride(QString());
    }

    // The play advertising as the play screen keeps it: fetched from the backend, stored on a
    // reply with code 200.
    void fetchAdvertising() {
        // Both callbacks set the flag, so the wait also ends when the request fails. A failure or
        // a reply with another code stores nothing, and whatever an earlier fetch stored stays in
        // force.
        bool answered = false;
        QZRequestManager::manger().getMediaPlayAdSuccess(
            [&](const QJsonObject& reply) {
                if (model::ReplyValue::isSuccess(reply))
                    PlayAdvertising::store(reply.value("data").toObject());
                answered = true;
            },
            [&](const kit::HttpError&) { answered = true; });
        ASSERT_TRUE(waitFor([&] { return answered; }));
    }
    // The default reply with one entry changed (an undefined value removes it).
    void replaceEntry(const QString& key, const QJsonValue& entry) {
        // The reply is built afresh on each call, so changes from earlier calls do not add up. The
        // entry is replaced whole, not merged, so a caller has to repeat the id, type and picture
        // it wants to keep. The text {base} stands for the backend's own address, as the addresses
        // expected in TapsOpenByTheirType show.
        QJsonObject data{{"ptData", QJsonObject{{"id", "21"},
                                                {"play_ad_type", "0"},
                                                {"play_ad_url", "{base}/static/ad/preroll.png"},
                                                {"play_ad_web", "{base}/privacy?from=preroll"},
                                                {"play_ad_show", "1"}}},
                         {"cardData", QJsonObject{{"id", "23"},
                                                  {"play_ad_type", "0"},
                                                  {"play_ad_url", "{base}/static/ad/bottom.png"},
                                                  {"ad_time", QJsonArray{}}}}};
        if (entry.isUndefined())
            data.remove(key);
        else
            data.insert(key, entry);
        backend->replaceData("/App/Index/getPlayAdInfo", data);
    }
    // The pre-roll entry keeps its default here. Only the bottom entry's windows differ, and they
    // take effect at the next fetchAdvertising().
    void useWindows(const QJsonArray& windows) {
        replaceEntry("cardData", QJsonObject{{"id", "23"},
                                             {"play_ad_type", "0"},
                                             {"play_ad_url", "{base}/static/ad/bottom.png"},
                                             {"ad_time", windows}});
    }
    // Both bounds are in seconds; the begin belongs to the window and the end does not. A span of
    // 30 to 40 shows at 30 and 39 and is over at 40.
    static QJsonObject span(int begin, int end) { return {{"begin", begin}, {"end", end}}; }

    // An episode loaded and playing on a scripted player.
    kit::FakeMoviePlayer& playing() {
        // Each call makes a new view. The players are counted before the load, so a test that
        // calls this in a loop waits for the new player and does not take the previous case's one
        // for it. The duration is set before the player reports ready, and advance(0) then runs
        // what is already due.
        makeView();
        const std::size_t before = players.size();
        loadEpisode(series(3));
        EXPECT_TRUE(waitForPlayers(before + 1));
        last().setDuration(600);
        last().becomeReady();
        advance(0);
        return last();
    }
    // One tick at `second`, then the 0.1 s until a window shows.
    void tickAt(kit::FakeMoviePlayer& p, double second) {
        // The position has to be set before the clock moves, because the tick decides by the
        // position it finds.
        p.setTime(second);
        advance(500);
        advance(100);
    }
    // A view without a bottom advertisement has a null subview, which counts as not shown.
    bool bottomShown() const {
        return view->adBottomSubview() && !view->adBottomSubview()->isHidden();
    }

    std::unique_ptr<backend::BackendServer> backend;
    // The fixture keeps its own reference to the installed opener, so a test can read the
    // addresses sent to the browser.
    std::shared_ptr<kit::RecordingUrlOpener> opener = std::make_shared<kit::RecordingUrlOpener>();
};

TEST_F(AdvertisingTest, DefaultReplyGivesAPreRollAPausePictureAndTwoBottomWindows) {
    // The advertising is stored before playing() makes the view. The other tests keep this order
    // too.
    fetchAdvertising();
    VazAvaVud& app = VazAvaVud::defaultObj();
    EXPECT_TRUE(app.hasFullAd());
    EXPECT_TRUE(app.hasCenterAd());
    EXPECT_TRUE(app.hasBottomAd());
    playing();
    ASSERT_NE(view->adBottomSubview(), nullptr);
    EXPECT_TRUE(view->adBottomSubview()->isHidden());
    view->layoutIfNeeded();
    // The square of 44 sits 31 from the right edge and 39 from the bottom: x is 375 - 31 - 44 =
    // 300, and y is 210.9375 - 39 - 44 = 127.9375.
    EXPECT_EQ(view->adBottomSubview()->frame(),
              QRectF(375 - 31 - 44, 375.0 * 9 / 16 - 39 - 44, 44, 44));
    ASSERT_EQ(view->bottomAdDataArray().size(), 2u);
    EXPECT_EQ(view->bottomAdDataArray()[1], (BottomAdModel{40, 50}));
}

// A window is used up once playback passes its end, so seeking back into it shows nothing: with 30
// to 40, the tick at 40 hides the view and a later 35 leaves it hidden. With 10 to 20 and 15 to
// 30, second 16 lies in both, 25 only in the second, and 30 ends that one too. A tick at 0 is
// ignored, so a view shown at 6 stays although 0 is outside 5 to 15.
TEST_F(AdvertisingTest, BottomWindowsFollowTheTicks) {
    struct Step {
        double second;
        bool shown;
    };
    struct Case {
        const char* name;
        QJsonArray windows;
        std::vector<Step> steps;
    } cases[] = {
        {"30 to 40, then a seek back",
         {span(30, 40)},
         {{29, false}, {30, true}, {39, true}, {40, false}, {35, false}}},
        {"10, 35, 50", {span(30, 40)}, {{10, false}, {35, true}, {50, false}, {35, false}}},
        {"overlapping: the first listed, then the second",
         {span(10, 20), span(15, 30)},
         {{16, true}, {25, true}, {30, false}, {25, false}}},
        {"a tick at 0 changes nothing", {span(5, 15)}, {{6, true}, {0, true}, {16, false}}},
    };
    for (const Case& c : cases) {
        // Every case fetches again and gets a new view, because the windows used up by one case
        // would be missing in the next. Within a case the steps depend on each other and must keep
        // their order.
        useWindows(c.windows);
        fetchAdvertising();
        kit::FakeMoviePlayer& p = playing();
        for (const Step& s : c.steps) {
            tickAt(p, s.second);
            EXPECT_EQ(bottomShown(), s.shown) << c.name << " at " << s.second;
        }
    }
}

TEST_F(AdvertisingTest, ClosingConsumesTheWindowAndTheFirstUseTipHoldsIt) {
    useWindows({span(5, 15)});
    fetchAdvertising();
    kit::FakeMoviePlayer& p = playing();
    // Second 6 lies inside the window, so the visible tip alone keeps the advertisement back. The
    // window is not used up by waiting: once the tip is hidden, the tick at 7 shows it.
    view->firstTipView().setHidden(false);
    tickAt(p, 6);
    EXPECT_FALSE(bottomShown());
    view->firstTipView().setHidden(true);
    tickAt(p, 7);
    ASSERT_TRUE(bottomShown());
    // The close button (tag 122) reads "关闭".
    view->layoutIfNeeded();
    kit::ui::Button* close = view->adBottomSubview()->skipBtn();
    EXPECT_EQ(close->title(), "关闭");
    // The point is given in the button's own coordinates and converted to the window's, so the tap
    // goes through the window's normal touch path. The layout pass before it is needed for the
    // button to have its final frame.
    window->tap(close->convertPointTo(QPointF(20, 7), nullptr));
    EXPECT_FALSE(bottomShown());
    // Closing removes the window from the list, which is why the tick at 8 shows nothing although
    // 8 is still between 5 and 15.
    EXPECT_TRUE(view->bottomAdDataArray().empty());
    tickAt(p, 8);
    EXPECT_FALSE(bottomShown());
}

TEST_F(AdvertisingTest, LayoutSwitchPlacesTheBottomAdvertisementHalfASecondLater) {
    useWindows({span(5, 15)});
    fetchAdvertising();
    kit::FakeMoviePlayer& p = playing();
    tickAt(p, 6);
    ASSERT_TRUE(bottomShown());
    // The view is resized before the switch is announced, because the new place is worked out from
    // the view's size.
    view->setFrame(QRectF(0, 0, 812, 375));
    view->vcFullScreen(true);
    // 499 ms and then 1 ms pin the delay at exactly 500 ms: the old size of 44 holds up to the
    // last millisecond. The layout pass before each check makes the frame current.
    advance(499);
    view->layoutIfNeeded();
    EXPECT_EQ(view->adBottomSubview()->frame().size(), QSizeF(44, 44));
    advance(1);
    view->layoutIfNeeded();
    // In full screen the square grows to 80 and lies at x = 812 - 88 - 80 = 644 and y = 375 - 82 -
    // 80 = 213.
    EXPECT_EQ(view->adBottomSubview()->frame(), QRectF(812 - 88 - 80, 375 - 82 - 80, 80, 80));
    EXPECT_EQ(view->layoutConst().playNextMediaViewWidthConst, 150);
    EXPECT_TRUE(bottomShown());
    view->setFrame(QRectF(0, 0, 375, 375.0 * 9 / 16));
    view->vcFullScreen(false);
    advance(500);
    view->layoutIfNeeded();
    EXPECT_EQ(view->adBottomSubview()->frame().size(), QSizeF(44, 44));
    EXPECT_EQ(view->layoutConst().playNextMediaViewWidthConst, 120);
}

TEST_F(AdvertisingTest, PreRollFromTheEpisodePanelHoldsTheVideoUntilItEnds) {
    fetchAdvertising();
    kit::FakeMoviePlayer& first = playing();
    // Full screen is entered first because the episode panel belongs to it, and the pre-roll lays
    // itself out by that state.
    view->fullScreenMediaPlayerIsClickFull(true, &view->fullBtn());
    ASSERT_TRUE(view->fullScreen());
    auto title = view->model();
    view->verSelectMediaListPlayColModel(title->play_urls[1], 1);
    ASSERT_NE(view->adFullSubview(), nullptr);
    // The pre-roll covers the whole 375 by 812, not just the 16:9 area of the embedded player.
    EXPECT_EQ(view->adFullSubview()->frame(), QRectF(0, 0, 375, 812));
    EXPECT_TRUE(view->adFullSubview()->fullBtn()->isHidden()); // laid out for full screen
    EXPECT_TRUE(title->isHavePlayingAd);
    EXPECT_TRUE(VazAvaVud::defaultObj().fullAdShowing());
    EXPECT_FALSE(view->fullLoadingView().isHidden());
    // The old episode's player is shut down at once, before the next player is waited for, so
    // nothing plays under the pre-roll.
    EXPECT_TRUE(first.isShutDown());
    ASSERT_TRUE(waitForPlayers(2));
    kit::FakeMoviePlayer& second = last();
    EXPECT_EQ(second.prepareCount, 0); // held unprepared under the pre-roll
    // The two steps bracket the end of the countdown: the pre-roll is still up after 4.9 s and
    // gone by 5.1 s.
    advance(4900);
    EXPECT_NE(view->adFullSubview(), nullptr);
    advance(200);
    EXPECT_EQ(view->adFullSubview(), nullptr);
    // The end of the pre-roll undoes all that its start set: the application's flag, the loading
    // view and the title's flag. The waiting player is then prepared exactly once, and it starts
    // playing when it reports ready.
    EXPECT_FALSE(VazAvaVud::defaultObj().fullAdShowing());
    EXPECT_TRUE(view->fullLoadingView().isHidden());
    EXPECT_FALSE(title->isHavePlayingAd);
    EXPECT_EQ(second.prepareCount, 1);
    second.becomeReady();
    advance(0);
    EXPECT_TRUE(second.isPlaying());
    // Pause and play again: nothing holds playback any more.
    view->playBtnClick(&view->playBtn());
    EXPECT_FALSE(second.isPlaying());
    view->playBtnClick(&view->playBtn());
    EXPECT_TRUE(second.isPlaying());
}

// The value of play_ad_show picks the target: 2 opens the browser, 1 the in-application page and 0
// nothing. The user's token is appended with "&" because the address already carries a query.
TEST_F(AdvertisingTest, TapsOpenByTheirType) {
    struct Case {
        const char* name;
        int show;
        bool full;
        // An empty string means that this target must stay unused, so each case checks both
        // targets.
        QString browser, page;
    } cases[] = {
        {"browser", 2, false, "/privacy?from=preroll&uid=U7", ""},
        {"in-application page from full screen", 1, true, "", "/privacy?from=preroll&uid=U7"},
        {"nothing", 0, false, "", ""},
    };
    for (const Case& c : cases) {
        replaceEntry("ptData", QJsonObject{{"id", "21"},
                                           {"play_ad_type", "0"},
                                           {"play_ad_url", "{base}/static/ad/preroll.png"},
                                           {"play_ad_web", "{base}/privacy?from=preroll"},
                                           {"play_ad_show", c.show}});
        fetchAdvertising();
        playing();
        opener->opened.clear();
        RecordingPage::opened().clear();
        if (c.full)
            view->fullScreenMediaPlayerIsClickFull(true, &view->fullBtn());
        {
            auto title = view->model();
            view->verSelectMediaListPlayColModel(title->play_urls[1], 1);
        }
        ASSERT_NE(view->adFullSubview(), nullptr) << c.name;
        // The point lies within the top 210 of the screen, so it hits the pre-roll in the embedded
        // layout as well as in full screen.
        window->tap(QPointF(180, 100));
        // Full screen is left as soon as the tap arrives, while the page opens 300 ms later:
        // nothing after 299 ms, the address after one more.
        EXPECT_FALSE(view->fullScreen()) << c.name;
        advance(299);
        EXPECT_TRUE(RecordingPage::opened().isEmpty()) << c.name;
        advance(1);
        const QString base = backend->baseUrl();
        EXPECT_EQ(RecordingPage::opened(),
                  c.page.isEmpty() ? QStringList() : QStringList{base + c.page})
            << c.name;
        EXPECT_EQ(opener->opened.size(), c.browser.isEmpty() ? 0u : 1u) << c.name;
        // A failed EXPECT does not stop the test, so the list is checked again before its first
        // element is read.
        if (!c.browser.isEmpty() && !opener->opened.empty()) {
            EXPECT_EQ(opener->opened[0].toString(), base + c.browser) << c.name;
        }
        // This runs past the five seconds or so of the countdown, so the pre-roll is over before
        // the next case starts.
        advance(6000);
    }
}

TEST_F(AdvertisingTest, AbsentEntriesAndOfflinePlaybackMakeNoView) {
    // No pre-roll entry, and a bottom entry whose empty type makes it absent.
    backend->replaceData(
        "/App/Index/getPlayAdInfo",
        QJsonObject{
            {"cardData", QJsonObject{{"play_ad_type", ""}, {"ad_time", QJsonArray{span(1, 9)}}}}});
    // The bottom entry's window of 1 to 9 is well formed, so it is the empty type alone that makes
    // the entry absent.
    fetchAdvertising();
    kit::FakeMoviePlayer& p = playing();
    {
        auto title = view->model();
        view->verSelectMediaListPlayColModel(title->play_urls[1], 1);
    }
    EXPECT_EQ(view->adFullSubview(), nullptr);
    EXPECT_EQ(view->adBottomSubview(), nullptr);
    (void)p;

    backend->restoreData("/App/Index/getPlayAdInfo");
    fetchAdvertising();
    // This gives the checks below their meaning: a pre-roll is available again, so a missing view
    // is due to local playback and not to an empty reply.
    ASSERT_TRUE(VazAvaVud::defaultObj().hasFullAd());
    makeView();
    auto title = series(2);
    view->setModel(title);
    view->loadPlayer(QStringLiteral("http://127.0.0.1:8765/down/1011/index.m3u8"));
    ASSERT_TRUE(view->isLocal());
    view->verSelectMediaListPlayColModel(title->play_urls[1], 1);
    EXPECT_EQ(view->adFullSubview(), nullptr);
    EXPECT_EQ(view->adBottomSubview(), nullptr);
    // One more tick's worth of time passes, to show that the tick does not make the bottom view
    // later either.
    last().setTime(6);
    advance(600);
    EXPECT_EQ(view->adBottomSubview(), nullptr);
}

} // namespace
} // namespace playertest
