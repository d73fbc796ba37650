// The player view's time-driven half on the scripted player and the virtual clock: resume
// positions applied once, the next-episode tip, the episode end and the next episode, saving the
// watch position (backend history in milliseconds, "playmedias", a download's rows and task) and
// the sleep timer's end.
#include "PlayerFixture.h"

#include "BackendServer.h"
#include "app/AppNotifications.h"
#include "download/CacheHomeModel.h"
#include "download/CacheModel.h"
#include "download/DownloadPaths.h"
#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/Label.h"
#include "kit/ui/Slider.h"
#include "net/NetConfig.h"
#include "store/QRXDao.h"

#include <QDir>

#include <future>

namespace playertest {
namespace {

// readyEpisode() carries these tests: it loads an episode and brings its player to the point where
// the view applies resume positions and starts its ticks. The tests then move the time by hand.
class ProgressTest : public PlayerTest {
protected:
    // Loads episode `index` and makes its player ready with `duration` at position `time`.
    kit::FakeMoviePlayer& readyEpisode(const std::shared_ptr<model::MediaModel>& m, int index,
                                       double duration, double time = 0) {
        // An existing view is used again, so a test that loops over cases and wants a fresh one
        // calls makeView() itself.
        if (!view)
            makeView();
        // Waits for one player more than there are now, which lets a test load several episodes
        // without emptying the list.
        const std::size_t before = players.size();
        loadEpisode(m, index);
        EXPECT_TRUE(waitForPlayers(before + 1));
        kit::FakeMoviePlayer& p = last();
        // Duration and time come before becomeReady(), since a stored position is applied, or kept
        // back, when the player turns ready.
        p.setDuration(duration);
        p.setTime(time);
        p.becomeReady();
        return p;
    }
};

TEST_F(ProgressTest, ServerHistoryResumesAtItsPercentageOnce) {
    makeView();
    auto title = series(1);
    view->setModel(title);
    view->setCollectionModel(title->play_urls[0]);
    // 1440 s is 40 percent of the 3600 s set below, so the seconds and the percentage name the
    // same position.
    view->mediaPlayerLoadUrl(title->play_urls[0]->url, 1440, 40);
    ASSERT_TRUE(waitForPlayers(1));
    kit::FakeMoviePlayer& p = last();
    p.setDuration(3600);
    p.becomeReady();
    EXPECT_EQ(p.seeks, std::vector<double>{1440});
    // Back at 0 once applied, which is why the next load report finds nothing left to seek to.
    EXPECT_EQ(view->nowTime(), 0);
    p.sendLoadState(kit::MovieLoadStatePlayable | kit::MovieLoadStatePlaythroughOK);
    EXPECT_EQ(p.seeks.size(), 1u);
}

TEST_F(ProgressTest, StoredSecondsResumeOnceAndNotAfterAStall) {
    auto title = series(1);
    title->historyPalySeconds = 120;
    kit::FakeMoviePlayer& p = readyEpisode(title, 0, 3600);
    EXPECT_EQ(p.seeks, std::vector<double>{120});
    EXPECT_EQ(title->historyPalySeconds, 0u);
    EXPECT_GE(p.playCount, 2); // resumed
    // A stall and its recovery send the same kind of report as the first load. Because
    // historyPalySeconds is already 0, the viewer is not thrown back to 120 s.
    p.sendLoadState(kit::MovieLoadStatePlayable | kit::MovieLoadStateStalled);
    p.sendLoadState(kit::MovieLoadStatePlayable | kit::MovieLoadStatePlaythroughOK);
    EXPECT_EQ(p.seeks.size(), 1u);
}

TEST_F(ProgressTest, UnderAnotherScreenThePositionWaits) {
    // The view asks the router which screen is on top. With another one there, it neither seeks
    // nor plays, and it keeps the stored position.
    router->topScreen = QStringLiteral("AddMediaCommentViewController");
    auto title = series(1);
    title->historyPalySeconds = 120;
    kit::FakeMoviePlayer& p = readyEpisode(title, 0, 3600);
    EXPECT_TRUE(p.seeks.empty());
    EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Paused);
    router->topScreen = QStringLiteral("MediaPlaySubViewController");
    // Nothing happens at the moment the screen comes back; the next load report is what applies
    // the waiting position.
    p.sendLoadState(kit::MovieLoadStatePlayable | kit::MovieLoadStatePlaythroughOK);
    EXPECT_EQ(p.seeks, std::vector<double>{120});
    p.finishSeek(); // playable through again: the position is not applied twice
    EXPECT_EQ(p.seeks.size(), 1u);
    EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Playing);
}

TEST_F(ProgressTest, StoredPositionAtTheDurationEndsTheEpisodeAndDurationZeroWaits) {
    VazAvaVud::defaultObj().setAutoPlayNextMedia(true);
    auto title = series(2);
    title->historyPalySeconds = 60;
    // With a duration of 0, a stored 60 s would look as if it lay past the end, so the view has to
    // wait for a real duration before judging it.
    kit::FakeMoviePlayer& waiting = readyEpisode(title, 0, 0);
    EXPECT_TRUE(waiting.seeks.empty());
    EXPECT_EQ(title->historyPalySeconds, 60u); // no duration yet: kept for a later report
    EXPECT_FALSE(view->isPlayEnd());
    waiting.setDuration(60);
    // Now 60 of 60 s: there is nothing left to play, so the position counts as the end of the
    // episode.
    waiting.sendLoadState(kit::MovieLoadStatePlayable | kit::MovieLoadStatePlaythroughOK);
    // At the duration: the episode ends at once and continuous play moves on, once.
    EXPECT_EQ(title->historyPalySeconds, 0u);
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(last().url(), variantUrl(2));
    last().setDuration(60);
    last().becomeReady();
    EXPECT_TRUE(last().seeks.empty());
    // Still two players: the spent position did not end the second episode as well, though that
    // one also lasts 60 s.
    EXPECT_EQ(players.size(), 2u);
}

TEST_F(ProgressTest, NextEpisodeTip) {
    // The names count the position in whole seconds. 96.2 is taken as 96, so a duration of 100.9
    // leaves 4.9 and shows the tip, while 101 leaves 5.0 and does not. With the fraction kept,
    // both would be under 5.
    struct Case {
        const char* name;
        int episodes;
        int current;
        double duration;
        double time;
        bool autoPlay;
        bool shown;
    } cases[] = {
        {"4.9 s left before another episode", 2, 0, 100.9, 96.2, true, true},
        {"5.0 s left", 2, 0, 101, 96.2, true, false},
        {"continuous play off", 2, 0, 100.9, 96.2, false, false},
        {"last episode", 2, 1, 100.9, 96.2, true, false},
        {"duration still 0", 2, 0, 0, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VazAvaVud::defaultObj().setAutoPlayNextMedia(c.autoPlay);
        makeView();
        kit::FakeMoviePlayer& p = readyEpisode(series(c.episodes), c.current, c.duration, c.time);
        view->playNextMediaView().setHidden(!c.shown); // the opposite of what the tick decides
        p.setTime(c.time);
        // Half a second of virtual time is enough for the progress tick to run and decide.
        advance(500);
        EXPECT_EQ(!view->playNextMediaView().isHidden(), c.shown);
    }
}

TEST_F(ProgressTest, ProgressTickShowsPositionAndSlider) {
    kit::FakeMoviePlayer& p = readyEpisode(series(1), 0, 3600, 0);
    // The label drops the fraction, so 1800.7 s reads 30:00. Of 3600 s that is half the slider,
    // within the tolerance. The total reaches an hour and so gets an hours field.
    p.setTime(1800.7);
    advance(500);
    EXPECT_EQ(view->curTimeLabel().text(), "30:00");
    EXPECT_NEAR(view->playSlider().value(), 0.5, 0.001);
    EXPECT_EQ(view->totalTimeLabel().text(), "01:00:00");
}

TEST_F(ProgressTest, EpisodeEndTable) {
    // The rows fix which rule wins. A local copy shows the replay whatever else is set. Online,
    // continuous play comes before the end-of-episode choice, as the first row has both and moves
    // on. Without a next episode, or without either setting, the replay shows.
    struct Case {
        const char* name;
        bool local;
        bool autoPlay;
        std::int64_t timeOption;
        int episodes;
        const char* expect; // "next", "alert" or "replay"
    } cases[] = {
        {"online, continuous play: next episode", false, true, 1, 2, "next"},
        {"online, continuous play, last episode: replay", false, true, 0, 1, "replay"},
        {"online, end of episode chosen: alert", false, false, 1, 2, "alert"},
        {"online, other: replay", false, false, 2, 2, "replay"},
        {"local copy: replay", true, true, 1, 2, "replay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VazAvaVud& app = VazAvaVud::defaultObj();
        app.setAutoPlayNextMedia(c.autoPlay);
        app.setTimeOption(c.timeOption);
        // Emptied so that the counts of 1 and 2 below belong to this case alone.
        players.clear();
        makeView();
        auto title = series(c.episodes);
        if (c.local) {
            view->setModel(title);
            // Makes its player at once, so this branch needs no wait, unlike the online one.
            view->loadPlayer(QStringLiteral("http://127.0.0.1:8765/t/movie.m3u8"));
        } else {
            loadEpisode(title);
            ASSERT_TRUE(waitForPlayers(1));
        }
        last().setDuration(60);
        last().becomeReady();
        last().finish(kit::MovieFinishReason::PlaybackEnded);
        const QString expect = c.expect;
        if (expect == "next")
            EXPECT_TRUE(waitForPlayers(2));
        else
            EXPECT_EQ(players.size(), 1u);
        EXPECT_EQ(!view->centerReplaySUbview().isHidden(), expect == "replay");
        auto* alert = view->timeAlertView();
        // The pointer is null as long as the view has had no alert to show, hence the check before
        // isShow().
        EXPECT_EQ(alert && alert->isShow(), expect == "alert");
        if (alert && alert->isShow()) {
            // The alert hangs in the window, not in the view, so it would still be there in the
            // next case. It is removed by hand because its buttons would also act on the player.
            alert->removeFromSuperview();
            alert->setIsShow(false);
        }
    }
}

TEST_F(ProgressTest, NextEpisodeStepsInOrderAndTheButtonDoesNotOfferTheDownload) {
    VazAvaVud::defaultObj().setAutoPlayNextMedia(true);
    auto title = series(3);
    readyEpisode(title, 0, 60);
    last().finish(kit::MovieFinishReason::PlaybackEnded);
    ASSERT_TRUE(waitForPlayers(2));
    const QString url2 = title->play_urls[1]->url;
    // The owner first hears that a change is coming, then gets the new URL with its download
    // address, and last the title with its index from 0.
    EXPECT_EQ(delegate.calls,
              (QStringList{"willNext", "didNext " + url2 + " down2", "title 第2集 1"}));
    EXPECT_EQ(title->play_index, "第2集");
    EXPECT_EQ(view->media_url(), url2);
    delegate.calls.clear();
    // With false, as from the button, the didNext call that carries the download address is left
    // out; the other steps stay the same.
    view->playNextMediaWithAutoPlay(false);
    ASSERT_TRUE(waitForPlayers(3));
    EXPECT_EQ(delegate.calls, (QStringList{"willNext", "title 第3集 2"}));
    EXPECT_EQ(last().url(), variantUrl(3));
}

TEST_F(ProgressTest, AnEpisodeTitleWithALineBreakStillLeadsToTheNext) {
    VazAvaVud::defaultObj().setAutoPlayNextMedia(true);
    auto title = series(2);
    // play_index loses the line break while the entry in play_urls keeps it. Comparing the two as
    // they stand would not find the current episode, and so no next one either.
    title->play_urls[0]->title = QStringLiteral("第1\n集");
    readyEpisode(title, 0, 60);
    EXPECT_EQ(title->play_index, "第1集");
    last().finish(kit::MovieFinishReason::PlaybackEnded);
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(last().url(), variantUrl(2));
}

TEST_F(ProgressTest, TwoSleepTimerEndNoticesShowOneAlert) {
    kit::FakeMoviePlayer& p = readyEpisode(series(1), 0, 60);
    // Loading may already have paused the player, so the check below counts from here.
    const int pausesBefore = p.pauseCount;
    // Posted from the sleep timer's queue; the alert appears on the main queue.
    for (int i = 0; i < 2; ++i) {
        // Makes the test wait until the notice has really been posted from the other queue;
        // otherwise advance(0) could run too early. The wait also keeps the promise alive for the
        // block, which holds it by reference.
        std::promise<void> posted;
        kit::globalQueue().async([&] {
            kit::NotificationCenter::defaultCenter().post(AppNotification::hasClosePlayerTimeEnd);
            posted.set_value();
        });
        posted.get_future().wait();
    }
    // Runs what the notices put on the main queue without letting time pass.
    advance(0);
    int alerts = 0;
    // Counts the alerts in the window itself, since the view's pointer would show one even if two
    // had been added.
    for (const auto& v : window->view()->subviews())
        alerts += dynamic_cast<MediaPlayerTimeAlertView*>(v.get()) != nullptr;
    EXPECT_EQ(alerts, 1);
    ASSERT_NE(view->timeAlertView(), nullptr);
    EXPECT_TRUE(view->timeAlertView()->isShow());
    // The second notice must not pause again either, so the count rises by exactly one.
    EXPECT_EQ(p.pauseCount, pausesBefore + 1);
    view->timeAlertView()->continueBtnClick(); // go on: the sleep choice was not end of episode
    EXPECT_FALSE(view->timeAlertView()->isShow());
    EXPECT_EQ(p.playbackState(), kit::MoviePlaybackState::Playing);
}

// Saving against the backend and the database.
class SaveTest : public ProgressTest {
protected:
    // The server starts on port 0, which lets the system pick a free one, so its address can be
    // read only after start(). The database has to be open before its tables are created.
    void SetUp() override {
        ProgressTest::SetUp();
        backend = std::make_unique<backend::BackendServer>();
        ASSERT_GT(backend->start(0), 0);
        NetConfig::setFallbackHostOverride(backend->baseUrl());
        store::QRXDao& dao = store::QRXDao::dao();
        dao.dbInit();
        dao.createCacheMediaTable();
        dao.createPlayMediaTable();
        dao.createCacheMediaPlayTable();
    }
    void TearDown() override {
        // Requests still under way need the server to answer them, so they are waited for before
        // it stops.
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        ProgressTest::TearDown();
        backend->stop();
        NetConfig::setFallbackHostOverride(QString());
        // The manager is shared and would carry this test's tasks into the next one.
        MediaCacheManager::manager().reset();
    }
    // The history requests the backend received: "totaltime nowtime title".
    QStringList historyRequests() {
        // Saving sends its request in the background. An empty list means "nothing sent" only once
        // no request is in flight.
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        QStringList out;
        for (const auto& r : backend->requestLog())
            if (r.path == "/App/UserHistory/add") {
                const QJsonObject p = r.params.toObject();
                // The title's id comes last, as in "2700000 630400 第1集 1011".
                out << p["totaltime"].toString() + " " + p["nowtime"].toString() + " " +
                           p["play_title"].toString() + " " + p["vod_id"].toString();
            }
        return out;
    }
    std::unique_ptr<backend::BackendServer> backend;
};

TEST_F(SaveTest, OnlinePositionGoesToTheHistoryInMillisecondsAndToPlaymedias) {
    auto title = series(1);
    title->play_urls[0]->title = QStringLiteral("第1\n集");
    // The row exists with position 0 beforehand, so the 630 read later comes from the save.
    store::QRXDao::dao().insertPlayModelWithPlayUrl(title->play_urls[0]->url, *title, 0);
    kit::FakeMoviePlayer& p = readyEpisode(title, 0, 2700, 0);
    historyRequests(); // the one of the start has arrived
    backend->clearLog();
    // One position, two units: the history gets 630400 ms with the fraction kept, the table 630
    // whole seconds. The line break in the episode's title is gone from the request.
    p.setTime(630.4);
    view->updatePlayHistory();
    EXPECT_EQ(historyRequests(), QStringList{"2700000 630400 第1集 1011"});
    // Starts at -1, so that a query that finds no row cannot pass for a stored 0.
    qint64 stored = -1;
    store::QRXDao::dao().selectPlayProgressInTableWithMediaId("1011",
                                                              [&](qint64 s) { stored = s; });
    EXPECT_EQ(stored, 630);

    // Without the title id, the URL or the episode title no history is sent; the row still is.
    struct Case {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"no title id", [&] { view->setMedia_id(QString()); }},
        {"no episode title",
         [&] {
             view->setMedia_id("1011");
             view->collectionModel()->title = QStringLiteral("\n");
         }},
        {"no episode URL (refused as a resource, the player stays)",
         [&] {
             view->collectionModel()->title = QStringLiteral("第1集");
             view->setMedia_url(QString());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        backend->clearLog();
        // The cases build on each other: each puts back what the one before took away and then
        // removes its own value, so their order matters. A title of just a line break counts as
        // empty once the break is removed.
        c.spoil();
        p.setTime(700);
        view->updatePlayHistory();
        EXPECT_TRUE(historyRequests().isEmpty());
        store::QRXDao::dao().selectPlayProgressInTableWithMediaId("1011",
                                                                  [&](qint64 s) { stored = s; });
        EXPECT_EQ(stored, 700);
    }
}

TEST_F(SaveTest, HistoryAt1030Of45MinutesCarriesMilliseconds) {
    kit::FakeMoviePlayer& p = readyEpisode(series(1), 0, 45 * 60, 0);
    historyRequests(); // the one of the start has arrived
    backend->clearLog();
    p.setTime(10 * 60 + 30);
    VazAvaVud::defaultObj().setAutoPlayNextMedia(false);
    // Going to the background is itself a reason to save; the test does not call
    // updatePlayHistory(). 630 s of 2700 s become 630000 and 2700000 ms.
    kit::NotificationCenter::defaultCenter().post(AppNotification::appEnterBackGround);
    EXPECT_EQ(historyRequests(), QStringList{"2700000 630000 第1集 1011"});
}

// The end of an episode is saved once, whether the next episode follows or the replay shows.
TEST_F(SaveTest, AnEpisodeEndSavesTheHistoryOnce) {
    struct Case {
        const char* name;
        bool autoPlay;
        int episodes;
        std::size_t players; // after the end
    } cases[] = {
        {"continuous play: the next episode loads", true, 2, 2},
        {"continuous play, last episode: replay", true, 1, 1},
        {"no continuous play: replay", false, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VazAvaVud::defaultObj().setAutoPlayNextMedia(c.autoPlay);
        // Neither off nor the end of the episode, so without a next episode the replay shows and
        // not the alert.
        VazAvaVud::defaultObj().setTimeOption(2);
        players.clear();
        makeView();
        kit::FakeMoviePlayer& p = readyEpisode(series(c.episodes), 0, 60, 0);
        historyRequests(); // the one of the start has arrived
        backend->clearLog();
        p.setTime(60);
        p.finish(kit::MovieFinishReason::PlaybackEnded);
        if (c.players > 1) {
            // Waits until the next episode has its player, so that a second save made on the way
            // there would be in the log.
            ASSERT_TRUE(waitForPlayers(c.players));
        }
        // Joined into one string, two requests would read "... | ...", so this checks the number
        // and the content together.
        EXPECT_EQ(historyRequests().join(" | ").toStdString(), "60000 60000 第1集 1011");
        EXPECT_EQ(players.size(), c.players);
    }
}

TEST_F(SaveTest, LocalCopyPositionGoesToItsRowsAndItsTask) {
    const QString local = QStringLiteral("http://127.0.0.1:8765/t1/movie.m3u8");
    store::CacheMediaRow row;
    row.vod_title = QStringLiteral("锦绣山河 第1集");
    row.downUrl = QStringLiteral("down1");
    row.isok = true;
    row.taskStatus = 5;
    row.localPlayUrl = local;
    row.progress = 100;
    row.vod_mediaTitle = QStringLiteral("锦绣山河");
    row.vod_id = QStringLiteral("1011");
    row.localPlayProgress = 0.25;
    store::QRXDao& dao = store::QRXDao::dao();
    dao.insertCacheModelWithModel(row);
    dao.insertCacheMediaWithPlayCacheModel(row);
    QDir().mkpath(DownloadPaths::folderPath(row.vod_title)); // as the engine leaves it
    // The tasks are built from the rows, so the manager is emptied and read again after the row
    // was inserted.
    MediaCacheManager::manager().reset();
    MediaCacheManager::manager().getCacheData();
    // Its own task: another test's row may name the same folder.
    std::shared_ptr<CacheModel> task;
    for (const auto& t : MediaCacheManager::manager().downLoadArray())
        if (t->localPlayUrl() == local)
            task = t;
    ASSERT_TRUE(task);
    // A fraction other than 0, so that the check at duration 0 can tell "kept" from "overwritten
    // with 0".
    task->setLocalPlayProgress(0.25);

    makeView();
    view->loadPlayer(local);
    kit::FakeMoviePlayer& p = last();
    // Duration 0: the rows stay; the task keeps its fraction.
    p.setTime(5);
    view->updatePlayHistory();
    qint64 stored = -1;
    dao.selectCacheMediaProgressInTableWithUrl(local, [&](qint64 s) { stored = s; });
    EXPECT_EQ(stored, 0);
    EXPECT_DOUBLE_EQ(task->localPlayProgress(), 0.25);

    p.setDuration(200);
    // The fraction is taken from whole seconds: 100.8 becomes 100, and 100 / 200 is exactly 0.5,
    // where 100.8 / 200 would give 0.504.
    p.setTime(100.8);
    view->updatePlayHistory();
    dao.selectCacheMediaProgressInTableWithUrl(local, [&](qint64 s) { stored = s; });
    EXPECT_EQ(stored, 100);
    EXPECT_EQ(task->curTime(), 100u);
    EXPECT_EQ(task->totalTime(), 200u);
    EXPECT_DOUBLE_EQ(task->localPlayProgress(), 0.5);
    EXPECT_TRUE(historyRequests().isEmpty()); // a local copy sends no history
}

} // namespace
} // namespace playertest
