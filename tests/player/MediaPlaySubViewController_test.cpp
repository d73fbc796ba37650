// The play screen's loading against the local backend on scripted players: the order of the
// requests and what the reply fills in, the resume lookup, the history start, a reply without
// episodes, a failed request, the downloaded-copy offer and offline mode, and the comment list
// (the empty block, further pages, a failing page, a new comment).
#include "PlayScreenFixture.h"

#include "app/AppNotifications.h"
#include "app/OrientationControl.h"
#include "browse/HomeChildCollectionViewCell.h"
#include "browse/HomeChildTableViewCell.h"
#include "download/DownloadPaths.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/LoadMoreFooter.h"
#include "kit/ui/TopLeftLabel.h"
#include "model/HomeChildCellModel.h"
#include "player/CommentDetailListTableViewCell.h"
#include "player/CommentView.h"
#include "support/Pixels.h"
#include "util/UIColor.h"

#include <QDir>
#include <QJsonDocument>

namespace playertest {
namespace {

// The demo series 1011: episode e plays from its own folder of the demo media, in turn from
// demo05.
QString episodePath(int e) {
    // Takes the folders 5, 6, 1, 2, 3, 4 in a ring. For e = 3, (4 + 2) % 6 + 1 gives 1, so the
    // path is /media/demo01/ep3/index.m3u8; episode 1 has no ep folder and sits directly in
    // demo05.
    const int demo = (5 - 1 + e - 1) % 6 + 1;
    return QStringLiteral("/media/demo%1/%2index.m3u8")
        .arg(demo, 2, 10, QLatin1Char('0'))
        .arg(e == 1 ? QString() : QStringLiteral("ep%1/").arg(e));
}

// Whether every picture under `view` that comes from an address has arrived (a placeholder is
// shown until then).
bool picturesArrived(const kit::ui::View& view) {
    // An image view without an address never holds the result back. One whose picture stays away
    // keeps it false, so a caller waiting on this function cannot pass with a placeholder still
    // showing.
    if (auto* image = dynamic_cast<const kit::ui::ImageView*>(&view);
        image && !image->imageURL().isEmpty() && image->animatedImage().isNull())
        return false;
    // Goes depth first and stops at the first missing picture. Only views that exist now are
    // visited, so cells not yet made by the table do not count.
    for (const auto& child : view.subviews())
        if (!picturesArrived(*child))
            return false;
    return true;
}

// Holding the advertising reply freezes the load halfway, so the test can look at what has been
// sent by then. After the release it checks the request log, the player, the stored row and the
// models, and last the drawn pixels.
TEST_F(PlayScreenTest, OpeningASeriesLoadsInOrderFillsTheScreenAndPlaysEpisodeOne) {
    VazAvaVud::defaultObj().setUrlVodid("1020"); // a pending deep link
    // Advertising and count at once; the play data waits for the advertising's answer.
    backend::Fault hold;
    // A held request reaches the backend but gets no answer until releaseHeld, which makes the
    // moment between the two loading steps observable.
    hold.kind = backend::Fault::Kind::Hold;
    backend->setFault("/App/Index/getPlayAdInfo", hold);
    // Taken before the screen opens, because finishLoading needs the number of players that were
    // there beforehand to tell the new one apart.
    const std::size_t earlier = players.size();
    MediaPlaySubViewController& opened = open("1011");
    // Both conditions must hold together: the comment count has to go out while the advertising is
    // still unanswered, which shows that it does not wait for it.
    ASSERT_TRUE(waitFor([&] {
        return backend->heldRequests() == 1 && count("/App/Index/playCommentTotal") == 1;
    }));
    // Gives work that is already queued a turn before the absence of indexPlay is checked;
    // otherwise the zero could merely mean that the test looked too early.
    advance(0);
    EXPECT_EQ(count("/App/UserInfo/indexPlay"), 0);
    // The fault goes first, so that an advertising request sent after the release would not be
    // held as well.
    backend->clearFaults();
    backend->releaseHeld();
    MediaPlaySubViewController& s = finishLoading(opened, earlier);
    EXPECT_TRUE(VazAvaVud::defaultObj().urlVodid().isEmpty())
        << VazAvaVud::defaultObj().urlVodid().toStdString();

    // The play data after the advertising, then the comments.
    const QStringList log = paths();
    // Gives the position of the first request to a path, or -1 when there was none.
    const auto at = [&](const char* p) { return log.indexOf(QString::fromLatin1(p)); };
    // Needed before the comparisons: a missing advertising request would give -1, which is less
    // than any real position, and the next check would pass for the wrong reason. The later paths
    // need no such guard, since a -1 on the right side fails.
    ASSERT_GE(at("/App/Index/getPlayAdInfo"), 0);
    EXPECT_LT(at("/App/Index/getPlayAdInfo"), at("/App/UserInfo/indexPlay"));
    EXPECT_LT(at("/App/UserInfo/indexPlay"), at("/App/Index/playComment"));

    // Episode 1 from 0, with its first row stored.
    EXPECT_TRUE(last().url().contains(episodePath(1))) << last().url().toStdString();
    EXPECT_EQ(s.curPlayIndex(), 0u);
    EXPECT_EQ(s.playTitle(), "第1集");
    EXPECT_EQ(s.model()->historyPalySeconds, 0u);
    EXPECT_EQ(store::QRXDao::dao().selectHavePlayProgressInTableWithModel(*s.model()), "第1集");
    EXPECT_DOUBLE_EQ(s.playView()->curVolume(), volume->volume());

    // The header, the recommendations and the comments.
    MediaPlayHeaderView& header = *s.mediaHeaderView();
    EXPECT_EQ(s.uploadUserId(), "20002");
    EXPECT_EQ(header.uploadTitle(), "追剧达人");
    EXPECT_TRUE(header.uploadUserHeaderPath().endsWith("/static/avatar/2.png"));
    EXPECT_TRUE(header.adDic().value("ad_pic").toString().endsWith("/static/ad/play_1011.png"))
        << QJsonDocument(header.adDic()).toJson().toStdString();
    EXPECT_TRUE(s.model()->hasAd);
    EXPECT_EQ(header.curPlayTitle(), "第1集");
    EXPECT_EQ(header.commentCount(), 5u);
    ASSERT_EQ(s.commentList().size(), 5u);
    // The first two comments differ in membership on purpose: the colour check at the end of the
    // test relies on row 0 being a plain user and row 1 a member.
    EXPECT_FALSE(s.commentList()[0]->isVip);
    EXPECT_TRUE(s.commentList()[1]->isVip);
    EXPECT_TRUE(s.commentList()[2]->isVip); // "2" as text
    // Section 0 holds the recommendations and section 1 the comments, which is why the index paths
    // further down are {0, 0} and {1, r}. A title without comments has one section only.
    EXPECT_EQ(s.tableView()->numberOfSections(), 2);
    EXPECT_EQ(s.homeChildModel()->title, "猜你喜欢");
    EXPECT_EQ(s.homeChildModel()->dataArray.size(), 6u);
    EXPECT_EQ(s.tableView()->tableHeaderView().get(), s.mediaHeaderView());
    EXPECT_EQ(s.mediaCroView()->superview(), s.contentView());
    EXPECT_EQ(s.mediaCroView()->model(), s.model());
    advance(2000);
    window->view()->layoutIfNeeded(); // the cells that load pictures are made by the layout
    // This wait has to follow the layout. Before it the picture cells need not exist, and
    // picturesArrived would return true without having seen them.
    EXPECT_TRUE(waitFor([&] { return picturesArrived(*s.view()); }));
    {
        const QImage shot = screenshot("play_screen_375x812_header_recommendations");
        ASSERT_TRUE(header.adImageView());
        const QRect ad = pixels::frameOf(*header.adImageView(), shot);
        // The grey fills the area while no picture is there, so less than a quarter of it means
        // something was drawn over it. The quarter leaves room for similar pixels in the picture:
        // a 300 by 100 frame allows fewer than 7500.
        EXPECT_LT(pixels::colourIn(shot, ad, UIColor::hexString("f2f2f2")),
                  ad.width() * ad.height() / 4)
            << "the header's advertising picture arrived";
        auto chip = header.collectionView().cellForItemAtIndexPath({0, 0});
        ASSERT_TRUE(chip);
        const QRect first = pixels::frameOf(*chip, shot);
        // Half the area is enough, because the chip's text covers part of the orange.
        EXPECT_GT(pixels::colourIn(shot, first, QColor(0xff, 0xad, 0x43)),
                  first.width() * first.height() / 2)
            << "the playing first episode's chip is orange";
        auto row = std::dynamic_pointer_cast<HomeChildTableViewCell>(
            s.tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(row);
        auto poster = std::dynamic_pointer_cast<HomeChildCollectionViewCell>(
            row->collectionView().cellForItemAtIndexPath({0, 0}));
        ASSERT_TRUE(poster);
        // The part of the poster above the bar.
        const QRect shown = pixels::frameOf(poster->mediaImageView(), shot)
                                .intersected(pixels::frameOf(*s.tableView(), shot));
        // The poster may reach below the visible table, so only the overlap is measured. If
        // nothing overlapped, the pixel limits below would be meaningless, so the test stops here.
        ASSERT_FALSE(shown.isEmpty());
        const int quarter = shown.width() * shown.height() / 4;
        // White and the placeholder's grey are checked separately, because a poster still showing
        // its placeholder has little white and would pass this check alone.
        EXPECT_LT(pixels::colourIn(shot, shown, Qt::white), quarter)
            << "the first recommendation's poster is drawn";
        EXPECT_LT(pixels::colourIn(shot, shown, QColor(0xe9, 0xe9, 0xe9)), quarter)
            << "the first recommendation's poster arrived in place of its placeholder";
    }
    // Puts the top of the comment section's header 100 below the top edge of the table: with the
    // header at 900 the offset becomes 800. The first comment rows then follow underneath.
    s.tableView()->setContentOffset(
        QPointF(0, s.tableView()->rectForHeaderInSection(1).top() - 100));
    advance(500);
    const QImage shot = screenshot("play_screen_375x812_comments");
    // The first comment's author is a plain user, the second a member, written in red.
    const QColor member = UIColor::hexString("f34e4e");
    for (int r : {0, 1}) {
        SCOPED_TRACE(r);
        auto cell = std::dynamic_pointer_cast<CommentDetailListTableViewCell>(
            s.tableView()->cellForRowAtIndexPath({1, r}));
        ASSERT_TRUE(cell);
        EXPECT_GT(pixels::darkIn(shot, pixels::frameOf(cell->commentContentLabel(), shot)), 0)
            << "the comment is written";
        const QRect name = pixels::frameOf(cell->userNameTitleLabel(), shot);
        // Comparing with r == 1 checks both directions at once: row 0 must have no red pixel and
        // row 1 at least one. The tolerance of 24 admits shades close to the member colour, as
        // smoothed letter edges produce.
        EXPECT_EQ(pixels::colourIn(shot, name, member, 24) > 0, r == 1)
            << "only a member's name is red";
    }
}

TEST_F(PlayScreenTest, TopicsOfTheTitleReachTheHeader) {
    MediaPlaySubViewController& s = openLoaded("1017");
    const auto& topics = s.mediaHeaderView()->specialArray();
    ASSERT_EQ(topics.size(), 3u); // listed by three topics; the one of every title is left out
    EXPECT_EQ(topics[0]->specialId, "300");
    EXPECT_TRUE(s.model()->hasSpecial);
    EXPECT_FALSE(s.model()->hasAd);
    ASSERT_NE(s.mediaHeaderView()->bottomSpecialView(), nullptr);
    // The block under the header must be given the same three topics as the header's own array,
    // not just exist.
    EXPECT_EQ(s.mediaHeaderView()->bottomSpecialView()->dataArray().size(), 3u);
}

// Each case stores a row before the screen opens, since the lookup happens during loading, and
// then compares the chosen episode and the seek. The last part opens with an empty table and shows
// that a position set by the caller is dropped.
TEST_F(PlayScreenTest, TheStoredEpisodeAndPositionResume) {
    // The stored row's episode text, the episode titles of the reply (empty: the backend's), the
    // episode that plays and the position it resumes at.
    struct Case {
        const char* name;
        const char* stored;
        bool breakInThirdTitle;
        std::size_t index;
        quint64 seconds;
    } cases[] = {
        {"its episode", "第2集", false, 1, 42},
        {"an episode no longer listed: the first, at the title's position", "第99集", false, 0, 42},
        {"a title stored without its line break", "第3集", true, 2, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table outlives a single case, so a row from the case before would otherwise be found
        // by this one's lookup.
        store::QRXDao::dao().inDatabase(
            [](kit::db::Database& db) { db.exec("delete from playmedias"); });
        model::MediaModel row;
        row.vod_id = "1011";
        row.play_index = c.stored;
        store::QRXDao::dao().insertPlayModelWithPlayUrl("u", row, 42);
        // Only the reply carries the line break, while the stored text has none. Episode 3 is
        // found only if the break is disregarded in the comparison; a plain one would fall back to
        // index 0.
        if (c.breakInThirdTitle) {
            QJsonArray urls;
            for (int e = 1; e <= 3; ++e)
                urls.append(QJsonObject{{"vod_key", e == 3 ? QStringLiteral("第3\n集")
                                                           : QStringLiteral("第%1集").arg(e)},
                                        {"vod_play", episodeUrl(e)},
                                        {"vod_down", episodeUrl(e)}});
            backend->replaceData(
                "/App/UserInfo/indexPlay",
                QJsonObject{{"list", QJsonArray{QJsonObject{{"vod_id", "1011"},
                                                            {"vod_name", "锦绣山河"},
                                                            {"vod_urlArr", urls}}}}});
        }
        // Forgets the players of the previous case, so that last() below can only mean one made
        // for this case.
        players.clear();
        MediaPlaySubViewController& s = openLoaded("1011");
        EXPECT_EQ(s.curPlayIndex(), c.index);
        // The position belongs to the title and not to the episode: the row with 第99集 matches no
        // episode and falls back to index 0, yet still resumes at 42.
        EXPECT_EQ(s.lastPlayProgress(), c.seconds);
        // The player resumes there once the stream is ready.
        EXPECT_EQ(last().seeks, std::vector<double>{double(c.seconds)});
        // Compares the objects themselves: the play view must hold the very entry of the model's
        // list, not an equal one.
        EXPECT_EQ(s.playView()->collectionModel(), s.model()->play_urls[c.index]);
        EXPECT_EQ(s.mediaHeaderView()->curPlayTitle(), s.playTitle());
        EXPECT_FALSE(s.playTitle().contains('\n'));
        // Without this the reply with the line break would also serve the opens that follow,
        // including the first-visit part after the loop.
        backend->restoreData("/App/UserInfo/indexPlay");
        // The screen is left and given a second to finish before the fixture's pointer is reset,
        // so that the next case opens on a settled window. The reference s must not be used after
        // that.
        screen->goBack();
        advance(1000);
        screen.reset();
    }

    // A first visit ignores a position handed in by the entry and stores episode 1 at 0.
    store::QRXDao::dao().inDatabase(
        [](kit::db::Database& db) { db.exec("delete from playmedias"); });
    players.clear();
    // Opens without an id and sets the values in the callback, because the 99 has to be in place
    // before the title's load looks up the stored position.
    MediaPlaySubViewController& s = open("", [](MediaPlaySubViewController& p) {
        p.setLastPlayProgress(99);
        p.setMediaId("1011");
    });
    ASSERT_TRUE(waitForPlayers(1));
    ASSERT_TRUE(waitFor([&] { return s.playView()->collectionModel() != nullptr; }));
    EXPECT_EQ(s.model()->historyPalySeconds, 0u);
    // Starts at -1 so that a callback that never ran can be told from a stored position of 0.
    qint64 stored = -1;
    store::QRXDao::dao().selectPlayProgressInTableWithMediaId("1011",
                                                              [&](qint64 v) { stored = v; });
    EXPECT_EQ(stored, 0);
}

// The record brings its own URL and position, so the episode list only serves to mark the matching
// title. With a URL outside the list the same URL still plays, but no title is set.
TEST_F(PlayScreenTest, AHistoryRecordStartsAtItsUrlAndServerPosition) {
    struct Case {
        const char* name;
        QString url;
        QString title; // the episode marked, empty when the URL matches none
    } cases[] = {
        {"an episode of the title", backend->baseUrl() + episodePath(3), "第3集"},
        {"a URL no episode has", episodeUrl(4), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto history = std::make_shared<model::MediaModel>();
        history->vod_id = "1011";
        history->vod_name = "锦绣山河";
        history->history_zizi = c.url;
        // The position comes in two forms, and both must reach the play view: the seconds
        // unchanged as 120, and the progress text "50" as the fraction 0.5.
        history->nowTime = 120;
        history->play_progress = "50";
        players.clear();
        backend->clearLog();
        MediaPlaySubViewController& s =
            open("", [&](MediaPlaySubViewController& p) { p.setHistroyModel(history); });
        ASSERT_TRUE(waitForPlayers(1));
        EXPECT_EQ(s.mediaId(), "1011");
        EXPECT_EQ(s.playView()->media_url(), c.url);
        EXPECT_EQ(s.playView()->nowTime(), 120);
        EXPECT_DOUBLE_EQ(s.playView()->hisProgress(), 0.5);
        EXPECT_EQ(s.playTitle(), c.title);
        // With no matching episode there is no title to mark, so the header is compared only in
        // the first case.
        if (!c.title.isEmpty()) {
            EXPECT_EQ(s.mediaHeaderView()->curPlayTitle(), c.title);
        }
        EXPECT_EQ(s.playView()->mediaName(), "锦绣山河");
        // No local lookup: no row is written.
        EXPECT_EQ(store::QRXDao::dao().selectHavePlayProgressInTableWithModel(*s.model()), "");
        screen->goBack();
        advance(1000);
        screen.reset();
    }
}

TEST_F(PlayScreenTest, AReplyWithoutEpisodesShowsTheTitleAndPlaysNothing) {
    backend->replaceData(
        "/App/UserInfo/indexPlay",
        QJsonObject{{"list", QJsonArray{QJsonObject{{"vod_id", "1011"},
                                                    {"vod_name", "锦绣山河"},
                                                    {"vod_urlArr", QJsonArray{}}}}},
                    {"username", "影视小编"}});
    MediaPlaySubViewController& s = open("1011");
    // The attached mediaCroView is the sign that the reply was handled. Waiting for a player would
    // not work here, since none may appear.
    ASSERT_TRUE(waitFor([&] { return s.mediaCroView() && s.mediaCroView()->superview(); }));
    EXPECT_EQ(toastText(), "资源错误");
    EXPECT_TRUE(players.empty());
    EXPECT_EQ(s.mediaHeaderView()->model()->vod_name, "锦绣山河");
    EXPECT_EQ(s.mediaHeaderView()->uploadTitle(), "影视小编");

    // No list at all: the same.
    backend->replaceData("/App/UserInfo/indexPlay", QJsonObject{});
    // Loads again on the same screen, so the second reply meets a model that is already filled;
    // the episode list must still end up empty and no player may be made.
    s.mediaPlayerViewRelaodMediaPlayDataClick();
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    advance(0);
    EXPECT_TRUE(players.empty());
    EXPECT_TRUE(s.model()->play_urls.empty());
}

TEST_F(PlayScreenTest, AFailedRequestShowsTheNoNetworkPromptsAndRetriesLoadAgain) {
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    backend->setFault("/App/UserInfo/indexPlay", drop);
    MediaPlaySubViewController& s = open("1011");
    // A net type of 0 on the play view marks the failed load. After a successful retry it is 2
    // again, as the end of this test checks.
    ASSERT_TRUE(waitFor([&] { return s.playView()->cellNetType() == 0; }));
    EXPECT_FALSE(s.playView()->cellNetSubview().isHidden());
    EXPECT_NE(s.hasNONetWorkSubView(), nullptr);
    EXPECT_TRUE(players.empty());
    backend->clearFaults();
    backend->clearLog();
    s.playView()->cellnetBtnClick(); // "重试": the advertising, then the play data again
    ASSERT_TRUE(waitForPlayers(1));
    EXPECT_EQ(s.hasNONetWorkSubView(), nullptr);
    EXPECT_LT(paths().indexOf("/App/Index/getPlayAdInfo"),
              paths().indexOf("/App/UserInfo/indexPlay"));

    // The base screen's retry does the same once the network is back.
    backend->clearLog();
    // With the app's net type at 0 the base screen's retry must send nothing. Only after it
    // becomes 3 does the same call load, and the player it makes is the second, as the retry above
    // made the first.
    VazAvaVud::defaultObj().setNetType(0);
    s.refreshBtnClick();
    advance(0);
    EXPECT_EQ(count("/App/Index/getPlayAdInfo"), 0);
    VazAvaVud::defaultObj().setNetType(3);
    s.refreshBtnClick();
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(s.playView()->cellNetType(), 2);
}

TEST_F(PlayScreenTest, AFailedAdvertisingRequestKeepsThePreviousAdvertisingAndStillLoads) {
    VazAvaVud& app = VazAvaVud::defaultObj();
    app.setHasFullAd(true);
    app.setFullAdData(QJsonObject{{"play_ad_type", "1"}});
    // This is an answered request with an error code, not a dropped connection. The advertising
    // stored beforehand must survive it, and openLoaded finishes only if the play data is still
    // requested.
    backend::Fault code;
    code.code = 500;
    code.msg = "busy";
    backend->setFault("/App/Index/getPlayAdInfo", code);
    openLoaded("1011");
    EXPECT_TRUE(app.hasFullAd());
    EXPECT_EQ(app.fullAdData().value("play_ad_type"), "1");
}

TEST_F(PlayScreenTest, ADownloadedEpisodeIsOfferedOnceAndWatchedOfflineInLandscape) {
    // The device orientation is static state shared by the tests, so it is set to a known value
    // here and put back at the end, after the landscape part.
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
    // The copy is found by its download address, so this must be exactly the address of the
    // episode that plays on opening.
    const QString down = backend->baseUrl() + episodePath(1);
    const QString local = url("/m/index.m3u8"); // stands in for the local web server's copy
    store::CacheMediaRow copy;
    copy.vod_title = "锦绣山河 第1集";
    copy.downUrl = down;
    copy.isok = true;
    copy.taskStatus = 5;
    copy.progress = 100;
    copy.localPlayUrl = local;
    copy.vod_id = "1011";
    store::QRXDao::dao().insertCacheModelWithModel(copy);
    QDir().mkpath(DownloadPaths::folderPath(copy.vod_title)); // as the engine leaves it
    // The watched position is kept in a row of its own, tied to the copy by the same localPlayUrl.
    // Its curTime of 7 is what the offline play view must report as its local progress.
    store::CacheMediaRow position;
    position.localPlayUrl = local;
    position.curTime = 7;
    position.totalTime = 10;
    store::QRXDao::dao().insertCacheMediaWithPlayCacheModel(position);
    store::QRXDao::dao().updateCacaheMediaWithPlayCacheModel(position);

    MediaPlaySubViewController& s = openLoaded("1011");
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "此视频已下载完成，观看本地视频更流畅");
    EXPECT_EQ(alert()->title(), " ");
    EXPECT_TRUE(s.localHasCacheViewIsShow());
    EXPECT_FALSE(s.shouldAutorotate());

    // Emptied before the offline screen opens, so that the zero counts further down speak of that
    // screen alone and not of the online load.
    backend->clearLog();
    answer("去观看");
    // The cast gives null both when nothing is presented and when it is another kind of screen, so
    // one check covers the two.
    auto* offline = dynamic_cast<MediaPlaySubViewController*>(nav->presentedViewController());
    ASSERT_NE(offline, nullptr);
    EXPECT_FALSE(s.localHasCacheViewIsShow());
    EXPECT_TRUE(offline->isOffline());
    EXPECT_TRUE(window->isLandscape());
    // Two players in all: players[0] belongs to the online screen, and the second to the offline
    // one.
    ASSERT_TRUE(waitForPlayers(2));
    EXPECT_EQ(last().url(), local);
    EXPECT_EQ(offline->playView()->localPlayProgress(), 7u);
    EXPECT_EQ(offline->playView()->mediaName(), "锦绣山河 第1集");
    EXPECT_EQ(offline->tableView()->superview(), nullptr);
    EXPECT_EQ(offline->contentView()->backgroundColor(), QColor(Qt::black));
    EXPECT_TRUE(offline->contentFrame().isEmpty());
    // Only one orientation is allowed: 8 is 1 shifted left by 3, the bit of the preferred
    // orientation 3 expected below.
    EXPECT_EQ(offline->supportedInterfaceOrientations(), 8u);
    EXPECT_FALSE(offline->shouldAutorotate());
    EXPECT_EQ(offline->preferredInterfaceOrientationForPresentation(), 3);
    // Leaves time for a delayed request to go out before the counts are compared with zero; a
    // check right after the opening could miss one.
    advance(2000);
    EXPECT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    // No title request: there is no title id.
    for (const char* p : {"/App/Index/getPlayAdInfo", "/App/UserInfo/indexPlay",
                          "/App/Index/playComment", "/App/Index/playCommentTotal"})
        EXPECT_EQ(count(p), 0) << p;
    {
        const QImage shot = screenshot("play_screen_offline_landscape");
        EXPECT_GT(shot.width(), shot.height()) << "the screen is in landscape";
        // The white page of the screen under it would make most of its lower half light.
        const QRect lower(0, shot.height() / 2, shot.width(), shot.height() / 2);
        EXPECT_LT(pixels::lightIn(shot, lower), lower.width() * lower.height() / 4)
            << "the offline screen covers the window in black";
    }
    EXPECT_FALSE(players[0]->isPlaying()) << "the online screen stays paused";

    // Leaving the offline screen dismisses it; the same episode is not offered again.
    offline->goBack();
    advance(1000);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    s.checkLocalHasCacheWithDownUrl(down);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_FALSE(s.localHasCacheViewIsShow());
    OrientationControl::setDeviceOrientation(OrientationControl::Portrait);
}

TEST_F(PlayScreenTest, IgnoringTheOfferPlaysOn) {
    // No episode of the title has this address, so opening the screen raises no offer. The offer
    // appears only when the address is passed in by the call further down.
    const QString down = QStringLiteral("http://127.0.0.1:1/ignored/index.m3u8");
    store::CacheMediaRow copy;
    copy.vod_title = "锦绣山河 第2集";
    copy.downUrl = down;
    copy.isok = true;
    copy.taskStatus = 5;
    copy.progress = 100;
    copy.localPlayUrl = url("/m/index.m3u8");
    store::QRXDao::dao().insertCacheModelWithModel(copy);
    QDir().mkpath(DownloadPaths::folderPath(copy.vod_title)); // as the engine leaves it
    MediaPlaySubViewController& s = openLoaded("1011");
    EXPECT_EQ(alert(), nullptr); // episode 1 has no copy
    // Switching to another address runs the same lookup as opening does, so the offer can also
    // come in the middle of watching.
    s.didPlayNextMediaWithPlayUrl("u", down);
    ASSERT_NE(alert(), nullptr);
    answer("忽略");
    // The flag must drop on refusal as well as on acceptance, and the player must be running again
    // with no offline screen presented.
    EXPECT_FALSE(s.localHasCacheViewIsShow());
    EXPECT_TRUE(last().isPlaying());
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// ---- comments ----

TEST_F(PlayScreenTest, ATitleWithoutCommentsShowsTheEmptyBlockAndNoFooter) {
    MediaPlaySubViewController& s = openLoaded("1014");
    EXPECT_TRUE(s.commentList().empty());
    EXPECT_EQ(s.tableView()->numberOfSections(), 1);
    // Without a footer, scrolling to the end has nothing that could ask for another page. The
    // table's footer view carries the empty block instead.
    EXPECT_EQ(s.commentFooter(), nullptr);
    ASSERT_NE(s.commentView(), nullptr);
    EXPECT_EQ(s.tableView()->tableFooterView()->frame().height(), 168);
    EXPECT_EQ(s.commentView()->superview(), s.tableView()->tableFooterView().get());
    EXPECT_EQ(s.mediaHeaderView()->commentCount(), 0u);
    advance(2000);
    kit::ui::TableView& table = *s.tableView();
    table.layoutIfNeeded();
    // Scrolls to the last full screen, where the block sits: content 1000 high in a table of 600
    // gives an offset of 400.
    table.setContentOffset(QPointF(0, table.contentSize().height() - table.bounds().height()));
    advance(500);
    const QImage shot = screenshot("play_screen_375x812_empty_comments");
    const QRect empty = pixels::frameOf(s.commentView()->noCommentImageView(), shot);
    EXPECT_GT(pixels::inkIn(shot, empty, Qt::white), 0) << "the empty block's picture is drawn";
    EXPECT_TRUE(pixels::frameOf(*s.tableView(), shot).contains(empty))
        << "the empty block's picture is on screen above the bar";
}

TEST_F(PlayScreenTest, FurtherPagesComeWithTheFooterUntilThereAreNoMore) {
    MediaPlaySubViewController& s = openLoaded("1013"); // 620 comments
    // The backend hands out 500 comments a page, so the 620 come as 500, then 120, then an empty
    // page.
    ASSERT_EQ(s.commentList().size(), 500u);
    kit::ui::LoadMoreFooter* footer = s.commentFooter();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(s.mediaHeaderView()->commentCount(), 620u);

    // Scrolling to the end pulls page 2 (120), then page 3 (empty): no more data.
    const auto pullUp = [&] {
        kit::ui::TableView& table = *s.tableView();
        table.layoutIfNeeded();
        // The offset is the whole content height, further than the last resting position, so the
        // footer is certainly reached.
        table.setContentOffset(QPointF(0, table.contentSize().height()));
        // A failed ASSERT returns from this lambda only; the checks after the pullUp call still
        // run and report their own failures.
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        advance(0);
    };
    pullUp();
    EXPECT_EQ(s.curCommentPage(), 2);
    EXPECT_EQ(s.commentList().size(), 620u);
    EXPECT_EQ(s.commentList().back()->comment, "第620条评论");
    // Page 2 brings just 120 of a possible 500, yet the footer stays ready: a short page does not
    // end the list, only an empty one does.
    EXPECT_EQ(footer->state(), kit::ui::LoadMoreFooter::State::Idle);
    pullUp();
    EXPECT_EQ(s.curCommentPage(), 3);
    EXPECT_EQ(footer->state(), kit::ui::LoadMoreFooter::State::NoMoreData);
    EXPECT_EQ(s.commentList().size(), 620u);

    // A new comment asks for the first page and the count again, and the footer may pull again.
    backend->clearLog();
    kit::NotificationCenter::defaultCenter().post(AppNotification::addcommentsuccess);
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    advance(0);
    EXPECT_EQ(count("/App/Index/playComment"), 1);
    EXPECT_EQ(count("/App/Index/playCommentTotal"), 1);
    EXPECT_EQ(s.curCommentPage(), 1);
    // The two requests may come in either order, so their page numbers are added: the list's 1 and
    // the count's absent value, read as 0, make 1 both ways.
    EXPECT_EQ(backend->requestLog().front().params.toObject().value("page").toVariant().toInt() +
                  backend->requestLog().back().params.toObject().value("page").toVariant().toInt(),
              1)
        << "page 1 for the list (the count has no page)";
    // Page 1 replaces the list: appending it to the 620 would give 1120.
    EXPECT_EQ(s.commentList().size(), 500u);
    EXPECT_EQ(footer->state(), kit::ui::LoadMoreFooter::State::Idle);
}

// Both kinds of failure run one after the other on the same screen, so anything left over from the
// first would show up in the second and in the final successful pull.
TEST_F(PlayScreenTest, AFailedFurtherPageTakesItsNumberBackAndLetsTheFooterPullAgain) {
    MediaPlaySubViewController& s = openLoaded("1013");
    kit::ui::LoadMoreFooter* footer = s.commentFooter();
    ASSERT_NE(footer, nullptr);
    backend::Fault drop;
    drop.kind = backend::Fault::Kind::Drop;
    backend::Fault code;
    code.code = 500;
    code.msg = "busy";
    for (const backend::Fault& fault : {drop, code}) {
        backend->setFault("/App/Index/playComment", fault);
        s.footerRefreshAction();
        ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
        advance(0);
        EXPECT_EQ(s.curCommentPage(), 1);
        // A footer left in the refreshing state would look busy for good, so it must have left
        // that state after either failure.
        EXPECT_NE(footer->state(), kit::ui::LoadMoreFooter::State::Refreshing);
        EXPECT_EQ(s.commentList().size(), 500u);
        backend->clearFaults();
    }
    // This pull must ask for page 2 again. Had the two failures kept their page numbers, it would
    // ask for a later, empty page and the list would stay at 500.
    s.footerRefreshAction();
    ASSERT_TRUE(waitFor([] { return kit::HttpClient::shared().inFlight() == 0; }));
    advance(0);
    EXPECT_EQ(s.commentList().size(), 620u);
}

TEST_F(PlayScreenTest, ARecommendedTitleLoadsIntoTheSameScreen) {
    MediaPlaySubViewController& s = openLoaded("1011");
    // Copied before the click, because loading the new title may replace the recommendations this
    // id is read from.
    const QString next = s.homeChildModel()->dataArray[1]->vod_id;
    s.homeChildTableCellMediaListCellClick({0, 1});
    // The new id and the emptied comment list are checked right after the click, without waiting:
    // comments of the old title must not remain while the new one loads.
    EXPECT_EQ(s.mediaId(), next);
    EXPECT_TRUE(s.commentList().empty());
    ASSERT_TRUE(waitForPlayers(2));
    // A second player alone does not show that the reply arrived in the model, so the model's own
    // id is awaited too.
    ASSERT_TRUE(waitFor([&] { return s.model()->vod_id == next; }));
    EXPECT_EQ(s.histroyModel(), nullptr);
}

} // namespace
} // namespace playertest
