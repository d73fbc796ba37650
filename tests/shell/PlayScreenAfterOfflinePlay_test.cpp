// The play screen after a downloaded copy played in landscape over it: the program launched as
// main launches it, against its local backend on 127.0.0.1 with real HLS media and the real movie
// player, driven by mouse clicks on its window. A member downloads 锦绣山河 第1集 from the play
// screen, opens it from the download list, leaves the copy and the lists by their back arrows, and
// finds the play screen upright and whole, playing, and the first turn of the device to the left
// (Ctrl+Left) gives it full screen; the same after 此视频已下载完成 → 去观看, and for the download
// list itself when the copy was opened from 我的缓存 outside a play screen. A push payload that
// comes while 此视频已下载完成 is up opens its title once 忽略 closes the prompt. After a copy, the
// download list's long title still stops before 编辑, and the next title's corner card is its
// embedded size and closes.
#include "PlayScreenShellFixture.h"

#include "download/MediaCacheManager.h"
#include "download/screens/MediaCacheViewController.h"
#include "download/screens/MyCacheMediaHomeViewController.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "player/AllSelectCollectView.h"
#include "player/EpisodeCells.h"
#include "player/MediaPlayControllerView.h"
#include "player/MediaPlayHeaderView.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "promo/MediaPlayingAdSubview.h"
#include "util/UIView.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace {

using namespace kit::ui;
using PlayScreenAfterOfflinePlayTest = shelltest::PlayScreenShellTest;

TEST_F(PlayScreenAfterOfflinePlayTest, APushWhileThePromptOfTheDownloadedCopyIsUpOpensAtIgnore) {
    MediaPlaySubViewController* s = openTitle();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(playsOn(*s));
    ASSERT_NO_FATAL_FAILURE(downloadFirstEpisode(*s));

    // A push payload for 午夜列车 while 此视频已下载完成 is up: 忽略 closes the prompt and the
    // title opens.
    leavePlayScreen(*s);
    s = openTitle();
    ASSERT_NE(s, nullptr);
    settleWhile([&] { return !currentAs<AlertController>(); });
    ASSERT_NE(currentAs<AlertController>(), nullptr) << "此视频已下载完成 is up";
    m_delegate->notificationOpened(QJsonObject{{"type", 1}, {"vod_id", "1003"}});
    settle(1000);
    ASSERT_NE(currentAs<AlertController>(), nullptr) << "the payload waits for the prompt";
    answerAlert(QStringLiteral("忽略"));
    settleWhile([&] {
        auto* top = stackTopAs<MediaPlaySubViewController>();
        return !(top && top->mediaId() == QLatin1String("1003"));
    });
    auto* pushed = stackTopAs<MediaPlaySubViewController>();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->mediaId(), "1003") << "the payload's title opens once the prompt goes";
    EXPECT_EQ(current(), pushed);
}

TEST_F(PlayScreenAfterOfflinePlayTest, ThePlayScreenComesBackUprightAfterACopyPlayedOverIt) {
    MediaPlaySubViewController* s = openTitle();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(playsOn(*s));

    ASSERT_NO_FATAL_FAILURE(downloadFirstEpisode(*s));

    // 查看缓存列表 → 锦绣山河 → 第1集: the copy plays over the play screen, then every back arrow.
    click(s->mediaCroView()->mediaCacheListBtn());
    MyCacheMediaHomeViewController* home = nullptr;
    auto* list = openFirstTitleList(&home);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(list, nullptr);
    clickRow(list->tableView(), 0);
    playTheCopyAndLeaveIt();
    ASSERT_EQ(current(), list);
    leaveList();
    ASSERT_EQ(current(), home);
    leaveList();
    ASSERT_EQ(current(), s);
    expectUprightAndPlaying(*s, "download_list");
    expectTheFirstLeftTurnGivesFullScreen(*s, "download_list");

    // Opened again, the title offers its downloaded first episode: 去观看 plays the copy over it.
    leavePlayScreen(*s);
    s = openTitle();
    ASSERT_NE(s, nullptr);
    answerAlert(QStringLiteral("去观看"));
    playTheCopyAndLeaveIt();
    ASSERT_EQ(current(), s);
    expectUprightAndPlaying(*s, "go_watch");
    expectTheFirstLeftTurnGivesFullScreen(*s, "go_watch");

    // From 我的缓存 with no play screen: the download list is upright again after the copy.
    leavePlayScreen(*s);
    VazAvaVud::defaultObj().pushSomthingPageWithVcName(
        QStringLiteral("MyCacheMediaHomeViewController"), QJsonValue(), QString(), true, false);
    settle(1000);
    list = openFirstTitleList(&home);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(list, nullptr);
    clickRow(list->tableView(), 0);
    playTheCopyAndLeaveIt();
    ASSERT_EQ(current(), list);
    EXPECT_EQ(list->view()->frame(), QRectF(0, 0, 375, 812));
    EXPECT_TRUE(UIView::isDisplayedInScreen(list->tableView()));
    shot(QStringLiteral("after_offline_play_my_cache"));
}

// 星河彼岸的少年与他的十六封旧来信 第1集 downloaded, then 查看缓存列表 → the title → the copy,
// back: the window turned twice under the list, whose long title still stops before 编辑; back,
// back, and 锦绣山河 opened by a link: its corner card is the embedded one, 44 × 44 in the window,
// and its 关闭 closes it (the copy's full screen ended with the copy).
TEST_F(PlayScreenAfterOfflinePlayTest,
       AfterACopyTheListTitleStopsBeforeEditAndTheNextCornerCardCloses) {
    // The corner card alone, from the 5th to the 15th second of every episode.
    m_server->replaceData(
        "/App/Index/getPlayAdInfo",
        QJsonObject{{"cardData", QJsonObject{{"id", "23"},
                                             {"play_ad_type", "0"},
                                             {"play_ad_url", "{base}/static/ad/bottom.png"},
                                             {"play_ad_web", "{base}/privacy"},
                                             {"play_ad_show", "1"},
                                             {"ad_time", QJsonArray{QJsonObject{{"begin", 5},
                                                                                {"end", 15}}}}}}});
    MediaPlaySubViewController* s = openTitle(QStringLiteral("1031"));
    ASSERT_NE(s, nullptr);
    ASSERT_NO_FATAL_FAILURE(downloadFirstEpisode(*s));

    click(s->mediaCroView()->mediaCacheListBtn());
    MyCacheMediaHomeViewController* home = nullptr;
    auto* list = openFirstTitleList(&home);
    ASSERT_NE(home, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->titleLable().text(), QStringLiteral("星河彼岸的少年与他的十六封旧来信"));
    const auto titleEndsBeforeEdit = [&](const char* when) {
        SCOPED_TRACE(when);
        Label& title = list->titleLable();
        Button& edit = list->rightBtn();
        ASSERT_FALSE(edit.isHidden());
        EXPECT_EQ(edit.title(), QStringLiteral("编辑"));
        const QRectF titleFrame = title.convertRectTo(title.bounds(), nullptr);
        const QRectF editFrame = edit.convertRectTo(edit.bounds(), nullptr);
        EXPECT_LE(titleFrame.right(), editFrame.left()) << "the title ends before 编辑";
        EXPECT_NEAR(titleFrame.center().x(), 375.0 / 2, 0.5) << "centred on the bar";
    };
    titleEndsBeforeEdit("as built");
    clickRow(list->tableView(), 0);
    playTheCopyAndLeaveIt();
    ASSERT_EQ(current(), list);
    titleEndsBeforeEdit("after the copy turned the window and back");
    // As drawn: the title's white letters end left of 编辑's orange, on the bar (two pixels a
    // point).
    const QImage bar = shot(QStringLiteral("list_title_after_offline_play"));
    int whiteEnd = -1, orangeStart = bar.width();
    for (int y = 100; y < 160; ++y)
        for (int x = 0; x < bar.width(); ++x) {
            const QColor c = bar.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                whiteEnd = std::max(whiteEnd, x);
            else if (c.red() > 200 && c.green() > 120 && c.green() < 200 && c.blue() < 120)
                orangeStart = std::min(orangeStart, x);
        }
    EXPECT_LT(whiteEnd, orangeStart) << "the title is drawn under 编辑";
    EXPECT_FALSE(VazAvaVud::defaultObj().isScreenFull()) << "the copy's full screen ended";

    leaveList();
    ASSERT_EQ(current(), home);
    leaveList();
    ASSERT_EQ(current(), s);
    MediaPlaySubViewController* next = openTitle();
    ASSERT_NE(next, nullptr);
    ASSERT_NE(next, s);
    MediaPlayerView& player = *next->playView();
    ASSERT_TRUE(VazAvaVud::defaultObj().hasBottomAd()) << "the corner card is offered";
    ASSERT_TRUE(playsOn(*next)) << "锦绣山河 plays";
    // The player's position moves on the real clock and its progress ticks on the kit's: both
    // run while the card is waited for.
    testsupport::waitFor(
        [&] {
            settle(250);
            return player.adBottomSubview() && !player.adBottomSubview()->isHidden();
        },
        30'000);
    MediaPlayingAdSubview* card = player.adBottomSubview();
    ASSERT_TRUE(card && !card->isHidden()) << "the corner card shows from the 5th second";
    shown().view()->layoutIfNeeded();
    const QRectF window(QPointF(0, 0), QSizeF(shown().screenSize()));
    const QRectF cardFrame = card->convertRectTo(card->bounds(), nullptr);
    EXPECT_EQ(cardFrame.size(), QSizeF(44, 44));
    EXPECT_TRUE(window.contains(cardFrame)) << "the card lies inside the window";
    EXPECT_EQ(card->bottomImageView()->frame(), card->bounds()) << "its picture fills it";
    Button& close = *card->skipBtn();
    EXPECT_TRUE(card->bounds().contains(close.frame())) << "关闭 lies where taps reach it";
    click(close);
    EXPECT_TRUE(card->isHidden()) << "关闭 closes the card";
}

} // namespace
