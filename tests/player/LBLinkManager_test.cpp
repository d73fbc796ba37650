// The casting glue over the scripted sender: the connection's order of steps, the cast item's
// fields, items after an episode change and on a second receiver, the single delegate, each
// report of the sender, seek, stop, and the failed or silent connection.
#include "CastFixture.h"

#include "app/VazAvaVud.h"

namespace playertest {
namespace {

using LinkManagerTest = CastTest;

// The order is proved by a snapshot taken inside the delegate's linked report, not by looking
// afterwards, when a wrong order could no longer be told from a right one. The indicator and the
// search are both running before the connection is asked for, so each 0 in the snapshot is a
// change the glue made.
TEST_F(LinkManagerTest, AConnectionTakesTheIndicatorDownStopsSearchingSetsTheFlagThenCasts) {
    RecordingLinkDelegate d;
    glue().setDelegate(&d);
    glue().setPlayerUrl(episodeUrl(1));
    glue().searchLinkBrower();
    ASSERT_TRUE(sender->browser && sender->browser->searching);
    Tools::showHUD();
    QStringList seenAtLink;
    // Runs in the middle of the glue's handling of reportConnected(). The booleans print as 0 or
    // 1, which is what the expected strings compare.
    d.onLinked = [&] {
        seenAtLink << QStringLiteral("hud %1").arg(kit::ui::ProgressHud::isVisible())
                   << QStringLiteral("searching %1").arg(sender->browser->searching)
                   << QStringLiteral("flag %1").arg(VazAvaVud::defaultObj().mediaIslinking())
                   << QStringLiteral("items %1").arg(sender->player->items.size());
    };
    const auto tv = receiver("客厅电视");
    glue().connectionLBLinkWithService(tv);
    EXPECT_EQ(sender->connection->receiver(), tv);
    EXPECT_EQ(glue().lelinkService(), tv);
    EXPECT_EQ(sender->connection->connectCount, 1);
    sender->connection->reportConnected();
    // "items 0" means the delegate hears of the link before anything is cast. The playlist still
    // has to be resolved by a request at this point, which is why the item is waited for at the
    // end.
    EXPECT_EQ(seenAtLink, QStringList({"hud 0", "searching 0", "flag 1", "items 0"}));
    EXPECT_EQ(d.calls, QStringList{"linked 客厅电视"});
    EXPECT_EQ(sender->player->connection, sender->connection);
    ASSERT_TRUE(waitFor([&] { return items().size() == 1; }));
}

TEST_F(LinkManagerTest, TheItemCarriesTheResolvedUrlWithKeyTheRefererAndStartsAtZero) {
    struct Case {
        const char* name;
        QString episode;
        QString referer;
        QString expectedUrl;
        QList<QPair<QString, QString>> headers;
    } cases[] = {
        {"a master resolves to its last variant",
         episodeUrl(1),
         kReferer,
         variantUrl(1),
         {{"referer", kReferer}}},
        {"a media playlist keeps its URL and key",
         url("/m/index.m3u8"),
         kReferer,
         url("/m/index.m3u8") + kKey,
         {{"referer", kReferer}}},
        {"no referer known: no header", episodeUrl(2), QString(), variantUrl(2), {}},
        {"no playlist at all: the URL and key",
         url("/none/index.m3u8"),
         kReferer,
         url("/none/index.m3u8") + kKey,
         {{"referer", kReferer}}},
    };
    // The rows share one glue, so items pile up and the newest is at the back. The referer and the
    // URL are set before connecting because the connection is what starts the cast.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VazAvaVud::defaultObj().setPlayRef(c.referer);
        glue().setPlayerUrl(c.episode);
        connectTo();
        const kit::CastItem& item = items().back();
        EXPECT_EQ(item.mediaType, 0);
        EXPECT_EQ(item.url, c.expectedUrl);
        EXPECT_EQ(item.startPosition, 0u);
        EXPECT_EQ(item.headerFields, c.headers);
    }
}

// Two URLs are kept apart here: the one being cast now, which an episode change replaces, and
// playerUrl, which it leaves alone. A connection starts from the second, so episode 1 comes back
// on the other receiver although episode 2 was playing.
TEST_F(LinkManagerTest, AnEpisodeChangeStopsAndCastsItButANewConnectionCastsPlayerUrlAgain) {
    glue().setPlayerUrl(episodeUrl(1));
    connectTo("客厅电视");
    auto* connection = sender->connection;
    auto* player = sender->player;
    glue().changeLinkPlayUrl(episodeUrl(2));
    // The stop goes out at once, while the new item has to wait for its playlist to be resolved.
    EXPECT_EQ(player->commands, QStringList{"stop"});
    ASSERT_TRUE(waitFor([&] { return items().size() == 2; }));
    EXPECT_EQ(items()[1].url, variantUrl(2));
    EXPECT_EQ(glue().playerUrl(), episodeUrl(1));

    connectTo("卧室电视"); // a second receiver: same connection and player, playerUrl from 0
    EXPECT_EQ(sender->connection, connection);
    EXPECT_EQ(sender->player, player);
    EXPECT_EQ(items()[2].url, variantUrl(1));
    EXPECT_EQ(items()[2].startPosition, 0u);
}

// Resolving is asynchronous, so an answer may arrive after it has gone out of date. Item 0 comes
// from the connection; episodes 2 and 3 are then asked for back to back, and item 1 has to be
// episode 3 with nothing for episode 2 before or after it.
TEST_F(LinkManagerTest, ANewerItemOrAStopDropsAResolutionStillOnItsWay) {
    glue().setPlayerUrl(episodeUrl(1));
    connectTo();
    glue().changeLinkPlayUrl(episodeUrl(2));
    glue().changeLinkPlayUrl(episodeUrl(3));
    ASSERT_TRUE(waitFor([&] { return items().size() == 2; }));
    // The wait above ends as soon as a second item exists. Letting the remaining requests finish
    // gives a late answer for episode 2 the chance to show up as a third item.
    settleRequests();
    ASSERT_EQ(items().size(), 2u);
    EXPECT_EQ(items()[1].url, variantUrl(3));

    // The same race with stop() as the later call: no item may start on the receiver after the
    // user has ended the cast.
    glue().changeLinkPlayUrl(episodeUrl(4));
    glue().stop();
    settleRequests();
    EXPECT_EQ(items().size(), 2u);
}

TEST_F(LinkManagerTest, TheLastDelegateSetHearsEveryReport) {
    RecordingLinkDelegate screen, player;
    glue().setDelegate(&screen);
    glue().setDelegate(&player);
    glue().setPlayerUrl(episodeUrl(1));
    connectTo();
    sender->player->reportStatus(2);
    EXPECT_TRUE(screen.calls.isEmpty());
    EXPECT_EQ(player.calls, QStringList({"linked 客厅电视", "status 2"}));
    {
        // The block ends this delegate's life without a setDelegate(nullptr). The glue must notice
        // that by itself: delegate() then answers null and the next report goes nowhere.
        RecordingLinkDelegate gone;
        glue().setDelegate(&gone);
    }
    sender->player->reportStatus(3); // a delegate that went away hears nothing and breaks nothing
    EXPECT_EQ(glue().delegate(), nullptr);
}

// The rows run in order on one connection and the state carries over, so the disconnection has to
// stay last: it clears the linking flag that the rows before it expect to be set. The search
// before connecting makes sure there is a browser to report through.
TEST_F(LinkManagerTest, EachSenderReportReachesTheDelegateOrNotAsItsRowSays) {
    RecordingLinkDelegate d;
    glue().setDelegate(&d);
    glue().setPlayerUrl(episodeUrl(1));
    glue().searchLinkBrower();
    connectTo();
    d.calls.clear();
    struct Case {
        const char* name;
        std::function<void()> report;
        QStringList calls;
        QString toast;
        bool flag;
    } cases[] = {
        {"receivers found",
         [&] {
             sender->browser->reportFound({receiver("A"), receiver("B")});
         },
         {"found A,B"},
         "",
         true},
        {"a browser error: its text as a toast",
         [&] { sender->browser->reportError("网络不可用"); },
         {},
         "网络不可用",
         true},
        {"status", [&] { sender->player->reportStatus(3); }, {"status 3"}, "", true},
        {"progress",
         [&] { sender->player->reportProgress(30, 120); },
         {"progress 30/120"},
         "",
         true},
        {"a player error", [&] { sender->player->reportError("boom"); }, {"error boom"}, "", true},
        {"an empty player error is dropped",
         [&] { sender->player->reportError(""); },
         {},
         "",
         true},
        {"disconnected: the flag goes, nobody is told",
         [&] { sender->connection->reportDisconnected(); },
         {},
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.calls.clear();
        // An empty toast replaces the one from the row before, so a text found afterwards belongs
        // to this row.
        Tools::showToast(QString());
        c.report();
        EXPECT_EQ(d.calls, c.calls);
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(VazAvaVud::defaultObj().mediaIslinking(), c.flag);
    }
    // The figures of the progress row are still there after the player errors and the
    // disconnection, since neither resets them.
    EXPECT_EQ(glue().progressInfo().currentTime, 30u);
    EXPECT_EQ(glue().progressInfo().duration, 120u);
}

// The fraction is multiplied by the last reported duration and cut down to whole seconds: 0.5 of
// 1801 is 900.5 and is sent as 900. A negative fraction becomes 0, and 1.0 gives the full 1801.
TEST_F(LinkManagerTest, SeekTurnsTheFractionIntoWholeSecondsOfTheLastDuration) {
    glue().setPlayerUrl(episodeUrl(1));
    connectTo();
    glue().seekTo(0.5); // no report yet: the duration counts as 0
    sender->player->reportProgress(12, 1801);
    glue().seekTo(0.5);
    glue().seekTo(-0.2);
    glue().seekTo(1.0);
    EXPECT_EQ(sender->player->commands, QStringList({"seek 0", "seek 900", "seek 0", "seek 1801"}));
    // NaN cannot be ordered against 0 or 1, and converting it to an unsigned integer is undefined,
    // so it needs an answer of its own: 0.
    EXPECT_EQ(LBLinkManager::seekSeconds(std::nan(""), 100), 0u);
}

TEST_F(LinkManagerTest, VolumePauseResumeAndStopReachTheReceiverInOrder) {
    glue().setPlayerUrl(episodeUrl(1));
    glue().searchLinkBrower();
    connectTo();
    glue().setVolume(40);
    glue().pauseLinkPlay();
    glue().startLinkPlay();
    glue().stop();
    EXPECT_EQ(sender->player->commands, QStringList({"volume 40", "pause", "resume", "stop"}));
    EXPECT_EQ(sender->connection->disconnectCount, 1);
    EXPECT_GE(sender->browser->stopCount, 2); // on connection, then on stop
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());
}

// Play after the connection was lost (the television switched off and on) searches again, since
// connecting stopped the search, connects to the same receiver once it is listed and plays the
// cast on; a receiver that does not come back ends the attempt at the connection time-out.
TEST_F(LinkManagerTest, PlayAfterTheConnectionWasLostFindsTheReceiverAgainAndPlaysOn) {
    // Unlike the next test, this one does not mark the player as living on, so play has to go
    // through a search and not straight to the known receiver.
    glue().setPlayerUrl(episodeUrl(1));
    connectTo();
    sender->connection->reportDisconnected();
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaIslinking());

    glue().startLinkPlay();
    ASSERT_TRUE(sender->browser && sender->browser->searching);
    // A list without the earlier receiver must not start a connection, and the search has to go
    // on. The second list has that receiver behind another one, so taking the first entry would
    // fail.
    sender->browser->reportFound({receiver("书房电视")});
    EXPECT_EQ(sender->connection->connectCount, 1) << "another receiver is not the one cast to";
    const auto back = receiver("客厅电视");
    sender->browser->reportFound({receiver("书房电视"), back});
    EXPECT_EQ(sender->connection->receiver(), back);
    EXPECT_EQ(sender->connection->connectCount, 2);
    sender->connection->reportConnected();
    EXPECT_FALSE(sender->browser->searching);
    EXPECT_TRUE(VazAvaVud::defaultObj().mediaIslinking());
    // The play command was given while nothing was connected. It is kept until the connection
    // stands and then goes out as a plain resume.
    EXPECT_EQ(sender->player->commands, QStringList{"resume"});
    settleRequests();
    EXPECT_EQ(items().size(), 1u) << "the cast plays on: no new item from the start";

    // Given up: the bar hears the last status again, so its button matches its label.
    RecordingLinkDelegate d;
    glue().setDelegate(&d);
    sender->player->reportStatus(kit::CastStatusPaused);
    sender->connection->reportDisconnected();
    glue().startLinkPlay();
    EXPECT_TRUE(sender->browser->searching);
    // Cleared after the attempt has started, so that what is compared below is what the time-out
    // itself reports.
    d.calls.clear();
    advance(LBLinkManager::kConnectTimeoutMs);
    EXPECT_FALSE(sender->browser->searching);
    EXPECT_EQ(d.calls, QStringList{"status 3"});
    // The receiver turns up after the attempt was given up: the connect count stays at 2 and no
    // second resume is sent.
    sender->browser->reportFound({back});
    EXPECT_EQ(sender->connection->connectCount, 2);
    EXPECT_EQ(sender->player->commands, QStringList{"resume"});
}

// The connection ended (取消 in a device list) while our cast lives on the receiver: each command
// of the bar connects to that receiver again, without a search, and is sent once connected, in
// order; when connecting fails the bar hears the last status and a sending error.
TEST_F(LinkManagerTest, CommandsAfterTheConnectionWasEndedReachTheLiveCastsReceiverAgain) {
    RecordingLinkDelegate d;
    glue().setDelegate(&d);
    glue().setPlayerUrl(episodeUrl(1));
    connectTo();
    const auto tv = sender->connection->receiver();
    // This is what sets the case apart from a lost connection: the cast goes on without us, so the
    // receiver can be reached again directly.
    sender->player->lives = true;
    sender->player->reportStatus(kit::CastStatusPlaying);
    // Gives the later seek its duration: 0.5 of 100 is the "seek 50" expected once connected.
    sender->player->reportProgress(10, 100);
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "connecting fails" : "connected");
        sender->connection->disconnect();
        // Both passes use the same sender, so the counts are compared with their values at the
        // start of the pass. There may be no browser, as this test never searches.
        const int connects = sender->connection->connectCount;
        const int searches = sender->browser ? sender->browser->startCount : 0;
        sender->player->commands.clear();
        d.calls.clear();
        glue().pauseLinkPlay();
        glue().setVolume(30);
        glue().seekTo(0.5);
        // Three commands lead to one connection attempt: the second and third join the queue of
        // the first.
        EXPECT_EQ(sender->connection->connectCount, connects + 1);
        EXPECT_EQ(sender->connection->receiver(), tv);
        EXPECT_EQ(sender->browser ? sender->browser->startCount : 0, searches);
        EXPECT_TRUE(sender->player->commands.isEmpty());
        if (fails) {
            // The queued commands are dropped, not sent later. Hearing status 2 again lets the bar
            // go back from "paused", which never reached the receiver, to playing.
            sender->connection->reportError("refused");
            EXPECT_TRUE(sender->player->commands.isEmpty());
            EXPECT_EQ(d.calls, QStringList({"status 2", "error Not connected to a receiver"}));
            EXPECT_EQ(toastText(), "投屏时发生错误，请重试");
        } else {
            sender->connection->reportConnected();
            EXPECT_EQ(sender->player->commands, QStringList({"pause", "volume 30", "seek 50"}));
            EXPECT_EQ(sender->player->connection, sender->connection);
            EXPECT_EQ(items().size(), 1u) << "the cast goes on: no new item";
        }
    }
}

// The flag is set to a different value in each pass and has to survive it, which shows that a
// failure neither sets nor clears it.
TEST_F(LinkManagerTest, AFailedOrSilentConnectionTakesTheIndicatorDownWithAToastOnly) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "no answer in 10 s" : "a connection error");
        VazAvaVud::defaultObj().setMediaIslinking(silent); // kept whatever it is
        Tools::showToast(QString());
        Tools::showHUD();
        glue().connectionLBLinkWithService(receiver("客厅电视"));
        if (silent) {
            // One millisecond short of the limit the indicator must still be up; the next one ends
            // the attempt. This pins the time-out from both sides.
            advance(LBLinkManager::kConnectTimeoutMs - 1);
            EXPECT_TRUE(kit::ui::ProgressHud::isVisible());
            advance(1);
        } else {
            sender->connection->reportError("refused");
        }
        EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
        EXPECT_EQ(toastText(), "投屏时发生错误，请重试");
        EXPECT_EQ(VazAvaVud::defaultObj().mediaIslinking(), silent);
        EXPECT_TRUE(sender->player == nullptr || sender->player->items.empty());
    }
    // A connection that does answer in time is not reported as failed later.
    Tools::showToast(QString());
    // The time-out has to be called off by the answer. If it kept running, moving the clock on by
    // its full length would bring up the error toast under a working cast.
    glue().setPlayerUrl(episodeUrl(1));
    connectTo();
    advance(LBLinkManager::kConnectTimeoutMs);
    EXPECT_EQ(toastText(), "");
}

} // namespace
} // namespace playertest
