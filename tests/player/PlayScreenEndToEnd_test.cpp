// The play screen's episode panel end to end with libmpv, headless, against the local backend
// serving copies of the HLS fixtures: on the 120-episode series a tap on the all-episodes
// button, the second tab and "第51集" loads that episode's own address from the start and the
// header marks it; in download mode a member's tap on an episode queues a real download whose
// cell turns to downloaded when the copy is complete.
#include "EpisodeCells.h"
#include "ForgetDownloads.h"
#include "RealPlayFixture.h"

#include "download/MediaCacheManager.h"
#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"
#include "kit/media/MoviePlayer.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ViewController.h"
#include "model/MediaModel.h"
#include "player/AllSelectCollectView.h"
#include "player/AllSelectTopView.h"
#include "player/MediaPlayHeaderView.h"
#include "player/MediaPlaySubViewController.h"
#include "player/MediaPlayerView.h"
#include "player/SelectionsCollectionViewCell.h"
#include "store/QRXDao.h"
#include "support/HlsFixture.h"
#include "support/Pixels.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace playertest;
using testsupport::HlsFixture;

class PlayScreenEndToEnd : public RealPlayScreenTest {
protected:
    void SetUp() override {
        resetController(QJsonObject{{"localServerPort", 0}});
        forgetDownloads();
        // Series 1016 starts at demo04 and goes round the six demo titles: episode 51 is demo06
        // (the encrypted fixture here), under its own "ep51/" address.
        media = fs::path(folder.path().toStdString()) / "media";
        for (const char* name : {"demo01", "demo02", "demo03", "demo04", "demo05"})
            copyFolder(HlsFixture::plain().dir, media / name);
        copyFolder(HlsFixture::encrypted().dir, media / "demo06");
        startPlayBackend(server, media);
        window = makePhoneWindow();
    }

    void TearDown() override {
        forgetDownloads();
        closeScreen();
        model::UserModel::setCurrent(std::make_shared<model::UserModel>());
        VazAvaVud::resetForTesting();
    }

    MediaPlaySubViewController& open(const QString& id) {
        screen = std::make_shared<MediaPlaySubViewController>();
        screen->setMediaId(id);
        kit::ui::ViewController::setRootViewController(*window, screen);
        window->view()->layoutIfNeeded();
        return *screen;
    }

    // Taps the middle of `view` as a finger would; the caller waits for what the tap brings.
    void tap(kit::ui::View& view) {
        window->view()->layoutIfNeeded();
        window->tap(view.convertPointTo(view.bounds().center(), nullptr));
        QCoreApplication::processEvents();
        window->view()->layoutIfNeeded();
    }
    AllSelectCollectView* panelOf(MediaPlaySubViewController& s) {
        waitFor([&] { return s.allMediaListsSelectView() != nullptr; });
        return s.allMediaListsSelectView();
    }

    SelectionsCollectionViewCell* episodeCell(AllSelectCollectView& panel, int page, int row) {
        window->view()->layoutIfNeeded();
        return episodeCellOf(panel, page, row);
    }
};

TEST_F(PlayScreenEndToEnd, TheSecondTabOfTheLongSeriesPlaysEpisodeFiftyOneFromTheStart) {
    MediaPlaySubViewController& s = open("1016");
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    ASSERT_EQ(s.model()->play_urls.size(), 120u);
    EXPECT_TRUE(player()->url().contains("/media/demo04/index.m3u8"))
        << player()->url().toStdString();

    tap(s.mediaHeaderView()->allSectionsBtn());
    AllSelectCollectView* panel = panelOf(s);
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->topArray().size(), 3);
    // The panel turns its pages to the playing episode's 100 ms after it opens, on a timer of its
    // own that nothing shows: a tab tapped before would be turned back. A timer of the same length
    // started now falls due after the panel's and runs after it on the main queue.
    const auto panelTimerRan = std::make_shared<bool>(false);
    kit::OneShot::after(100, kit::mainQueue(), [panelTimerRan] { *panelTimerRan = true; });
    ASSERT_TRUE(waitFor([&] { return *panelTimerRan; }));
    std::shared_ptr<kit::ui::CollectionViewCell> tab;
    ASSERT_TRUE(waitFor([&] {
        panel->topView().collectionView().layoutIfNeeded();
        tab = panel->topView().collectionView().cellForItemAtIndexPath({0, 1});
        return tab != nullptr;
    }));
    tap(*tab);
    // The second page is laid out and has come to rest in the window (a tap while the pages
    // still move would only stop them).
    SelectionsCollectionViewCell* cell = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const auto& pages = *panel->collectionView();
        cell = episodeCell(*panel, 1, 0);
        return cell && !pages.isAnimatingOffset() && !pages.isDecelerating() &&
               window->view()->bounds().contains(
                   cell->convertPointTo(cell->bounds().center(), nullptr));
    })) << "cell "
        << (cell != nullptr) << ", pages at x " << panel->collectionView()->contentOffset().x()
        << ", moving " << panel->collectionView()->isAnimatingOffset()
        << panel->collectionView()->isDecelerating();
    EXPECT_EQ(cell->mediaIndex(), "第51集");
    // The page on screen is the tab's: the cell is where the finger lands.
    const QPointF centre = cell->convertPointTo(cell->bounds().center(), nullptr);
    EXPECT_TRUE(window->view()->bounds().contains(centre));
    tap(*cell);

    ASSERT_TRUE(waitFor([&] {
        return player() && player()->url().contains("/media/demo06/ep51/index.m3u8");
    })) << (player() ? player()->url().toStdString() : std::string("no player"));
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    // From the start, not at the first episode's position.
    EXPECT_LT(player()->currentPlaybackTime(), 2.0);
    EXPECT_EQ(s.curPlayIndex(), 50u);
    EXPECT_EQ(s.playTitle(), "第51集");
    EXPECT_EQ(s.playView()->collectionModel(), s.model()->play_urls[50]);
    EXPECT_EQ(s.mediaHeaderView()->curPlayTitle(), "第51集");
    // The header's strip scrolls to the episode and marks its chip (a second later).
    MediaPlayHeaderView& header = *s.mediaHeaderView();
    ASSERT_TRUE(waitFor([&] {
        header.collectionView().layoutIfNeeded();
        auto chip = std::dynamic_pointer_cast<SelectionsCollectionViewCell>(
            header.collectionView().cellForItemAtIndexPath({0, 50}));
        return chip && chip->cellType() == SelectionsCollectionViewCell::Playing;
    }));
    for (const auto& visible : header.collectionView().visibleCells()) {
        auto& chip = static_cast<SelectionsCollectionViewCell&>(*visible);
        EXPECT_EQ(chip.cellType() == SelectionsCollectionViewCell::Playing,
                  chip.mediaIndex() == "第51集")
            << chip.mediaIndex().toStdString();
    }
    EXPECT_EQ(s.allMediaListsSelectView(), panel); // the panel stays open
    // "Playing" comes before the first frame: the picture is taken once a frame is shown.
    auto mostlyBlack = [&](const QImage& image) {
        const QRect video = pixels::frameOf(*s.playView(), image);
        return pixels::colourIn(image, video, Qt::black) >= video.width() * video.height() / 2;
    };
    ASSERT_TRUE(waitFor([&] {
        return player() && !player()->currentFrame().isNull() &&
               !mostlyBlack(window->renderImage(2));
    })) << "the episode's picture is drawn in the player";
    const QImage shot = screenshot("play_screen_episode_51_real");
    EXPECT_FALSE(mostlyBlack(shot)) << "the episode's picture is drawn in the player";
    cell = episodeCell(*panel, 1, 0);
    ASSERT_TRUE(cell);
    const QRect chip = pixels::frameOf(*cell, shot);
    EXPECT_GT(pixels::colourIn(shot, chip, QColor(0xff, 0xad, 0x43)),
              chip.width() * chip.height() / 2)
        << "the panel marks episode 51 in orange";
}

TEST_F(PlayScreenEndToEnd, AMembersTappedEpisodeDownloadsAndItsCellTurnsDownloaded) {
    VazAvaVud::defaultObj().openLocalSever();
    MediaPlaySubViewController& s = open("1016");
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    model::UserModel::current()->setIsVip(true);

    tap(s.mediaHeaderView()->downloadBtn());
    AllSelectCollectView* panel = panelOf(s);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(panel->isDown());
    SelectionsCollectionViewCell* cell = nullptr;
    ASSERT_TRUE(waitFor([&] { return (cell = episodeCell(*panel, 0, 1)) != nullptr; }));
    const auto episode = s.model()->play_urls[1];
    EXPECT_EQ(cell->downUrl(), episode->downUrl);
    EXPECT_EQ(cell->cellType(), SelectionsCollectionViewCell::Plain);
    const QString before = player()->url();
    // The tap alone, without running the main loop: the short demo copy would otherwise be
    // complete before the first look.
    window->tap(cell->convertPointTo(cell->bounds().center(), nullptr));
    // The panel reloads its pages after a tap: the cell is looked up again each time.
    const auto secondCell = [&] { return episodeCell(*panel, 0, 1); };

    const auto& tasks = MediaCacheManager::manager().downLoadArray();
    ASSERT_EQ(tasks.size(), 1u);
    const MediaCacheManager::Task task = tasks.front();
    EXPECT_EQ(task->downUrl(), episode->downUrl);
    EXPECT_EQ(task->vod_id(), "1016");
    ASSERT_TRUE(secondCell());
    if (!task->isok()) {
        EXPECT_EQ(secondCell()->cellType(), SelectionsCollectionViewCell::Downloading);
    }

    ASSERT_TRUE(waitFor([&] { return task->isok(); }, 60'000));
    ASSERT_TRUE(waitFor([&] {
        SelectionsCollectionViewCell* c = secondCell();
        return c && c->cellType() == SelectionsCollectionViewCell::Downloaded;
    }));
    EXPECT_FALSE(secondCell()->typeImageView().isHidden());
    EXPECT_EQ(player()->url(), before); // download mode plays nothing else
    EXPECT_TRUE(QFile::exists(task->folderPath() + "/movie.m3u8"));
    EXPECT_TRUE(task->localPlayUrl().startsWith(
        QStringLiteral("http://%1/").arg(VazAvaVud::defaultObj().localSeverPath())))
        << task->localPlayUrl().toStdString();
    const QImage shot = screenshot("play_screen_download_done_real");
    // The corner mark on the chip's grey: on the downloaded second episode only.
    const QColor chip(0xf3, 0xf3, 0xf3);
    SelectionsCollectionViewCell* first = episodeCell(*panel, 0, 0);
    ASSERT_TRUE(first);
    EXPECT_GT(pixels::inkIn(shot, pixels::frameOf(secondCell()->typeImageView(), shot), chip), 0)
        << "the second episode's chip carries the downloaded mark";
    EXPECT_EQ(pixels::inkIn(shot, pixels::frameOf(first->typeImageView(), shot), chip), 0)
        << "the first episode's chip has no mark";
}

TEST_F(PlayScreenEndToEnd, AfterThePlayerMovesOnByItselfThePanelMarksTheHeadersEpisode) {
    // From the first episode: no position kept by an earlier test resumes another one.
    store::QRXDao& dao = store::QRXDao::dao();
    dao.dbInit();
    dao.createPlayMediaTable();
    dao.inDatabase([](kit::db::Database& db) { db.exec("delete from playmedias"); });
    VazAvaVud::defaultObj().setAutoPlayNextMedia(true);
    MediaPlaySubViewController& s = open("1016");
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    // Near the end of the first episode: continuous play moves on to the second (demo05).
    player()->setCurrentPlaybackTime(player()->duration() - 0.5);
    ASSERT_TRUE(waitFor([&] { return player() && player()->url().contains("/media/demo05/"); }))
        << (player() ? player()->url().toStdString() : std::string("no player"));
    ASSERT_TRUE(waitFor([&] { return playing(); }));
    EXPECT_EQ(s.mediaHeaderView()->curPlayTitle(), "第2集");

    tap(s.mediaHeaderView()->allSectionsBtn());
    AllSelectCollectView* panel = panelOf(s);
    ASSERT_TRUE(panel);
    ASSERT_TRUE(waitFor([&] {
        SelectionsCollectionViewCell* playingCell = episodeCell(*panel, 0, 1);
        return playingCell && playingCell->cellType() == SelectionsCollectionViewCell::Playing;
    }));
    for (int row : {0, 1, 2}) {
        SelectionsCollectionViewCell* cell = episodeCell(*panel, 0, row);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->cellType() == SelectionsCollectionViewCell::Playing, row == 1)
            << cell->mediaIndex().toStdString();
    }
}

} // namespace
