// The player view's engine core on the scripted player: URL preparation, the cellular gate, the
// pre-roll hold, the engine's states and finish reasons, one player per load, and loads that
// overlap a playlist fetch.
#include "PlayerFixture.h"

#include "app/AppNotifications.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

namespace playertest {
namespace {

using kit::MoviePlaybackState;

// Follows an online load from end to end: the view fetches the episode's master playlist, picks
// the variant out of it and hands that address to the player.
TEST_F(PlayerTest, OnlineMasterResolvesWithKeyAndRefererAndStarts) {
    MediaPlayerView& v = makeView();
    loadEpisode(series(2));
    ASSERT_TRUE(waitForPlayers(1));
    kit::FakeMoviePlayer& p = last();
    EXPECT_EQ(p.url(), variantUrl(1));
    // The referer reaches the engine as a header option, apart from the one sent with the playlist
    // request that is checked further down.
    EXPECT_EQ(p.options().formatOption("headers"), "referer:" + kReferer);
    EXPECT_EQ(p.options().playerOption("framedrop"), 4);
    EXPECT_EQ(p.prepareCount, 1);
    EXPECT_EQ(p.playCount, 1);
    EXPECT_TRUE(p.shouldAutoplay());
    EXPECT_TRUE(p.allowsExternalPlayback());
    // The engine's view sits at the back of the video container.
    EXPECT_EQ(v.playView().subviews().front().get(), static_cast<kit::ui::View*>(p.view().get()));
    // The loopback server (127.0.0.1 at another port than the local web server) is online:
    // the playlist was fetched with the key and the referer.
    const auto log = server->requests();
    // Fatal on purpose, since front() on an empty log is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().path, "/e1/index.m3u8");
    EXPECT_EQ(log.front().query, "key=K1");
    EXPECT_EQ(log.front().header("referer"), kReferer.toStdString());
    EXPECT_FALSE(v.isLocal());
    EXPECT_TRUE(v.isHttp());
    // The view keeps the episode's own address here, although the player was given the variant's.
    EXPECT_EQ(v.play_url(), episodeUrl(1));
}

// Loads that must end without a player. The second case has a usable address and is stopped only
// by the back flag.
TEST_F(PlayerTest, UrlPreparationRefusals) {
    struct Case {
        const char* name;
        std::function<void(MediaPlayerView&)> before;
        QString url;
        QString toast;
    } cases[] = {
        {"a file path is no resource", {}, "/tmp/movie.m3u8", "资源错误"},
        {"after the back action nothing loads", [](MediaPlayerView& v) { v.setIsBack(true); },
         episodeUrl(1), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        players.clear();
        // A toast left from the first case would make the second fail, as that one expects none.
        kit::ui::Toast::hideAll(root->view()->sharedFromThis());
        MediaPlayerView& v = makeView();
        // An empty std::function throws when called, so cases without a preparation step skip it.
        if (c.before)
            c.before(v);
        v.mediaPlayerLoadUrl(c.url, 0, 0);
        // A check that no player appeared means something only once a fetch that may have started
        // has ended and the steps due right after it have run.
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        advance(0);
        EXPECT_TRUE(players.empty());
        EXPECT_EQ(toastText(), c.toast);
    }
}

// A local address is handed to the player unchanged and without a playlist fetch. The view
// replaces the title record with a new one, so settings made on the old record do not carry over.
TEST_F(PlayerTest, LocalCopyPlaysAsItIsWithoutRefererAndTurnsToFullScreen) {
    MediaPlayerView& v = makeView();
    auto title = series(1);
    // Values that differ from the defaults, so the aspect-fit scaling and the rate of 1 checked
    // below show that this record was not used.
    title->scalMode = 2;
    title->playBackRate = 1.5;
    v.setModel(title);
    v.setMediaName(QStringLiteral("锦绣山河 第1集"));
    const QString local = QStringLiteral("http://127.0.0.1:8765/%E9%94%A6/movie.m3u8");
    v.loadPlayer(local);
    // Checked without waiting: the player of a local copy exists as soon as loadPlayer returns.
    ASSERT_EQ(players.size(), 1u);
    kit::FakeMoviePlayer& p = last();
    EXPECT_EQ(p.url(), local);
    EXPECT_TRUE(v.isLocal());
    EXPECT_TRUE(p.options().formatOption("headers").isEmpty());
    EXPECT_EQ(p.scalingMode(), kit::MovieScalingMode::AspectFit);
    EXPECT_EQ(p.playbackRate(), 1.0f);
    EXPECT_EQ(v.local_playurl(), local);
    EXPECT_NE(v.model(), title); // a fresh record
    EXPECT_EQ(v.model()->playBackRate, 1);
    EXPECT_FALSE(v.mediaNameTitleLabel().isHidden());
    EXPECT_EQ(v.mediaNameTitleLabel().text(), "锦绣山河 第1集");
    // Full screen (landscape only) 0.1 s later.
    EXPECT_FALSE(VazAvaVud::defaultObj().onlyRight());
    // 99 ms and then 1 ms pin the turn to exactly 100 ms after the load.
    advance(99);
    EXPECT_FALSE(VazAvaVud::defaultObj().onlyRight());
    advance(1);
    EXPECT_TRUE(VazAvaVud::defaultObj().onlyRight());
}

// Header lines end at a line break, so the text after it would become a header of its own. The
// whole referer is dropped rather than cut at the break, and the other options stay as they are.
TEST_F(PlayerTest, RefererWithALineBreakIsLeftOutOfTheHeaders) {
    VazAvaVud::defaultObj().setPlayRef(QStringLiteral("https://a.example/\nX-Evil: 1"));
    MediaPlayerView& v = makeView();
    EXPECT_TRUE(v.options().formatOption("headers").isEmpty());
    EXPECT_EQ(v.options().playerOption("framedrop"), 4);
    // The application object is shared between tests, so the usual referer is put back. The same
    // view then yields one header field, which shows that options() reads the referer at each
    // call.
    VazAvaVud::defaultObj().setPlayRef(kReferer);
    EXPECT_EQ(v.options().headerFields().size(), 1);
}

// With network type 2 and cellular use not allowed, the load waits behind a prompt. Either the
// prompt's button or the application's notice lets it go on, and the loop tries each on a new
// view.
TEST_F(PlayerTest, CellularGateWaitsForTheButtonOrTheNotice) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setNetType(2);
    for (const bool byNotice : {false, true}) {
        SCOPED_TRACE(byNotice ? "notice" : "button");
        players.clear();
        // Set again in each turn, so that nothing the previous turn changed can open the gate
        // early.
        app.userModel()->setIsCelluar(false);
        MediaPlayerView& v = makeView();
        loadEpisode(series(1));
        EXPECT_FALSE(v.cellNetSubview().isHidden());
        EXPECT_EQ(v.cellNetType(), 1);
        EXPECT_EQ(v.cellnetTitleLabel().text(), "未连接WIFI，播放将消耗流量");
        EXPECT_EQ(v.cellnetBtn().title(), "继续播放");
        // Waits for the network to be idle before expecting no player, so that a load which
        // slipped past the gate would have had time to show.
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        EXPECT_TRUE(players.empty());
        if (byNotice)
            kit::NotificationCenter::defaultCenter().post(AppNotification::iscellulardown_ON);
        else
            v.cellnetBtnClick();
        ASSERT_TRUE(waitForPlayers(1));
        EXPECT_EQ(last().url(), variantUrl(1));
    }
    // Allowed over cellular: no prompt.
    players.clear();
    app.userModel()->setIsCelluar(true);
    MediaPlayerView& v = makeView();
    loadEpisode(series(1));
    EXPECT_TRUE(v.cellNetSubview().isHidden());
    EXPECT_TRUE(waitForPlayers(1));
}

// Unlike the cellular gate, this prompt does not hold the load back: a player appears without a
// press on the button.
TEST_F(PlayerTest, NoNetworkShowsThePromptAndLoadsAnyway) {
    VazAvaVud::defaultObj().setNetType(0);
    MediaPlayerView& v = makeView();
    loadEpisode(series(1));
    EXPECT_EQ(v.cellNetType(), 0);
    EXPECT_EQ(v.cellnetTitleLabel().text(), "网络无连接，请检查网络重试");
    EXPECT_EQ(v.cellnetBtn().title(), "重试");
    EXPECT_TRUE(waitForPlayers(1));
    v.cellnetBtnClick();
    // The button leaves the retry to the delegate, and that is the only call the delegate has
    // received so far.
    EXPECT_EQ(delegate.calls, QStringList{"reload"});
    EXPECT_FALSE(v.cellNetSubview().isHidden()); // still no network
}

// A title with a pre-roll gets its player at once, but the player is only paused, neither prepared
// nor played. continueMedia() then does both, once each, and marks the two play buttons as
// selected.
TEST_F(PlayerTest, PrerollHoldsThePlayerUnpreparedUntilContinue) {
    MediaPlayerView& v = makeView();
    auto title = series(1);
    title->isHavePlayingAd = true;
    loadEpisode(title);
    ASSERT_TRUE(waitForPlayers(1));
    kit::FakeMoviePlayer& p = last();
    EXPECT_EQ(p.prepareCount, 0);
    EXPECT_EQ(p.playCount, 0);
    EXPECT_EQ(p.pauseCount, 1);
    EXPECT_FALSE(v.playBtn().isSelected());
    v.continueMedia();
    EXPECT_EQ(p.prepareCount, 1);
    EXPECT_EQ(p.playCount, 1);
    EXPECT_TRUE(v.playBtn().isSelected());
    EXPECT_TRUE(v.centerPlayBtn().isSelected());
}

TEST_F(PlayerTest, PlayButtonPausesAndPlays) {
    // Adds the play and pause callbacks to the shared recorder, so that their order can be
    // compared as one list.
    struct Recorder : RecordingDelegate {
        void mediaPlayPaused() override { calls << "paused"; }
        void sendPlayConutine() override { calls << "continue"; }
        void mediaPlayerViewPlayBtnClick(kit::ui::Button*) override { calls << "button"; }
    } recorder;
    MediaPlayerView& v = makeView();
    v.setDelegate(&recorder);
    loadEpisode(series(1));
    ASSERT_TRUE(waitForPlayers(1));
    kit::FakeMoviePlayer& p = last();
    p.becomeReady();
    // Selected is how the button looks while the episode plays, so the first click is a pause and
    // the second resumes.
    v.playBtn().setSelected(true);
    v.playBtnClick(&v.playBtn());
    EXPECT_EQ(p.playbackState(), MoviePlaybackState::Paused);
    EXPECT_FALSE(v.centerPlayBtn().isSelected());
    v.playBtnClick(&v.playBtn());
    EXPECT_EQ(p.playbackState(), MoviePlaybackState::Playing);
    EXPECT_TRUE(v.centerPlayBtn().isSelected());
    // On each click the delegate hears of the change of playback before it hears of the click
    // itself.
    EXPECT_EQ(recorder.calls, (QStringList{"paused", "button", "continue", "button"}));
    // The recorder is a local that dies with this body, while the view is owned elsewhere and
    // would keep pointing at it.
    v.setDelegate(&delegate);
}

TEST_F(PlayerTest, EngineStatesMapOntoThePlayerState) {
    MediaPlayerView& v = makeView();
    loadEpisode(series(1));
    ASSERT_TRUE(waitForPlayers(1));
    kit::FakeMoviePlayer& p = last();
    struct Case {
        MoviePlaybackState state;
        std::int64_t playerType;
        // The player types are 0 for playing, 1 for paused, 2 for a seek in either direction, 3
        // for stopped and 4 for interrupted. Only the seeks bring up the loading view.
        bool loadingShown;
    } cases[] = {
        {MoviePlaybackState::SeekingForward, 2, true},  {MoviePlaybackState::Playing, 0, false},
        {MoviePlaybackState::SeekingBackward, 2, true}, {MoviePlaybackState::Paused, 1, false},
        {MoviePlaybackState::Interrupted, 4, false},    {MoviePlaybackState::Stopped, 3, false},
    };
    for (const auto& c : cases) {
        // Each state starts with the loading view hidden and the progress tip shown, so a change
        // in either comes from the state just sent.
        v.loadWebView().setHidden(true);
        v.centerProgressSubview().setHidden(false);
        p.sendPlaybackState(c.state);
        EXPECT_EQ(v.playerType(), c.playerType) << int(c.state);
        EXPECT_EQ(!v.loadWebView().isHidden(), c.loadingShown) << int(c.state);
        // A seek keeps the tip on screen, and so does an interruption; the other three states hide
        // it.
        const bool tipHides = c.state == MoviePlaybackState::Playing ||
                              c.state == MoviePlaybackState::Paused ||
                              c.state == MoviePlaybackState::Stopped;
        EXPECT_EQ(v.centerProgressSubview().isHidden(), tipHides) << int(c.state);
    }
    // Playing hides the replay view.
    v.hiddenReplaySubView(false);
    p.sendPlaybackState(MoviePlaybackState::Playing);
    EXPECT_TRUE(v.centerReplaySUbview().isHidden());
    // A stall hides the centre play view.
    v.playCenterView().setHidden(false);
    // The stall is sent together with the playable flag, so the view must test for the stalled bit
    // and not compare the whole value.
    p.sendLoadState(kit::MovieLoadStatePlayable | kit::MovieLoadStateStalled);
    EXPECT_TRUE(v.playCenterView().isHidden());
}

TEST_F(PlayerTest, FinishReasons) {
    // With auto-play off, an ended episode stays where it is and offers a replay.
    VazAvaVud::defaultObj().setAutoPlayNextMedia(false);
    struct Case {
        const char* name;
        kit::MovieFinishReason reason;
        bool ended;
        QString toast;
    } cases[] = {
        {"ended: the episode end", kit::MovieFinishReason::PlaybackEnded, true, ""},
        {"error: a toast, no retry", kit::MovieFinishReason::PlaybackError, false, "播放错误"},
        {"user exited: nothing", kit::MovieFinishReason::UserExited, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players.clear();
        kit::ui::Toast::hideAll(root->view()->sharedFromThis());
        MediaPlayerView& v = makeView();
        loadEpisode(series(1));
        ASSERT_TRUE(waitForPlayers(1));
        last().setDuration(60);
        last().finish(c.reason);
        // Only a true end sets the flag and shows the replay view. An error leaves both alone and
        // is reported by a toast.
        EXPECT_EQ(v.isPlayEnd(), c.ended);
        EXPECT_EQ(!v.centerReplaySUbview().isHidden(), c.ended);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(players.size(), 1u); // never retried
    }
}

TEST_F(PlayerTest, ASecondLoadReleasesTheFirstPlayerAndItsTimer) {
    MediaPlayerView& v = makeView();
    auto title = series(2);
    loadEpisode(title);
    ASSERT_TRUE(waitForPlayers(1));
    // Keeps the old player reachable after the view lets go of it, so its shutdown count can be
    // read and its time changed.
    auto first = players.back();
    first->setDuration(100);
    first->setTime(30);
    // Half a second is enough for the view's timer to copy the player's time into the label.
    advance(500);
    EXPECT_EQ(v.curTimeLabel().text(), "00:30");

    v.setCollectionModel(title->play_urls[1]);
    v.mediaPlayerLoadUrl(title->play_urls[1]->url, 0, 0);
    // The old player is shut down as soon as the new load begins, without waiting for the
    // playlist.
    EXPECT_EQ(first->shutdownCount, 1);
    EXPECT_EQ(v.player(), nullptr); // released while the playlist is fetched
    EXPECT_EQ(v.curTimeLabel().text(), "00:00:00");
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(last().url(), variantUrl(2));
    EXPECT_EQ(v.playView().subviews().front().get(),
              static_cast<kit::ui::View*>(last().view().get()));
    // Only the new player drives the view: the old one's notices and time are gone.
    first->setTime(90);
    last().setDuration(100);
    last().setTime(10);
    advance(500);
    EXPECT_EQ(v.curTimeLabel().text(), "00:10");
    // Counts the engine views by type, because the container may hold other children. A second one
    // would mean that the old player's view was left in place.
    int engineViews = 0;
    for (const auto& child : v.playView().subviews())
        engineViews += dynamic_cast<kit::MoviePlayerView*>(child.get()) != nullptr;
    EXPECT_EQ(engineViews, 1);
}

// The playlist's answer arrives after the user has left, either by the back flag or by a shutdown,
// and must not create a player.
TEST_F(PlayerTest, LeavingDuringTheFetchStartsNoPlayer) {
    // The delay keeps the fetch open while the test leaves the view.
    server->setResponseDelay(std::chrono::milliseconds(200));
    for (const bool byShutdown : {false, true}) {
        SCOPED_TRACE(byShutdown ? "shut down" : "back");
        players.clear();
        const int before = server->requestCount();
        MediaPlayerView& v = makeView();
        loadEpisode(series(1));
        if (byShutdown)
            v.shutDownMedia();
        else
            v.setIsBack(true);
        ASSERT_TRUE(waitFor([&] {
            // An idle client alone could also mean that the request had not gone out yet, so the
            // server must have seen a new one too.
            return server->requestCount() > before && kit::HttpClient::shared().inFlight() == 0;
        }));
        advance(0);
        EXPECT_TRUE(players.empty());
    }
}

// Both fetches are open at the same time. Both answers arrive, but only the newer load may turn
// its answer into a player.
TEST_F(PlayerTest, OverlappingLoadsEndOnTheNewerUrl) {
    server->setResponseDelay(std::chrono::milliseconds(150));
    MediaPlayerView& v = makeView();
    auto title = series(2);
    loadEpisode(title, 0);
    loadEpisode(title, 1);
    ASSERT_TRUE(waitFor(
        [&] { return server->requestCount() >= 2 && kit::HttpClient::shared().inFlight() == 0; }));
    advance(0);
    // Exactly one: a player made for the first address and replaced later would still be counted
    // here.
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(last().url(), variantUrl(2));
    EXPECT_EQ(v.player().get(), players.back().get());
}

} // namespace
} // namespace playertest
