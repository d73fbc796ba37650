// The download list: edit mode and its selection, deleting one task at once and two after the
// confirmation, the swipe delete, alert A through the program's own alerts, and real downloads
// from a local media server followed live on the screens.
#include "DownloadScreensFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"
#include "support/screens/MediaPlayStandIn.h"

#include <QFile>

using namespace dlscreens;
using kit::ui::TableView;

namespace {

std::vector<std::shared_ptr<CacheModel>> finishedEpisodes(int count) {
    std::vector<store::CacheMediaRow> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back(DownloadScreensTest::row(QStringLiteral("锦绣山河"), i, 5, 100, 10 * i));
    DownloadScreensTest::loadRows(rows);
    return MediaCacheManager::manager().cacheArray().front()->taskList();
}

TEST_F(DownloadScreensTest, SelectingEveryRowSetsSelectAllAndDeselectingClearsIt) {
    auto& list = openList(finishedEpisodes(3), "锦绣山河");
    EXPECT_EQ(list.rightBtn().currentTitle(), "编辑");
    EXPECT_EQ(list.rightBtn().currentTitleColor(), QColor("#ffad43"));
    tapView(list.rightBtn());
    EXPECT_TRUE(VazAvaVud::defaultObj().mediaCacheEditing());
    EXPECT_EQ(list.rightBtn().currentTitleColor(), QColor("#cccccc"));
    EXPECT_FALSE(list.selectView().isHidden());
    auto& table = list.tableView();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(list.selectView().selectedAll());
        tapRow(table, i);
    }
    EXPECT_TRUE(list.selectView().selectedAll());
    EXPECT_EQ(list.selectView().selectdArray().size(), 3);
    EXPECT_EQ(list.selectView().selectdArray().first().toString(), list.dataArray()[0]->downUrl());
    tapRow(table, 2);
    EXPECT_FALSE(list.selectView().selectedAll());
    // Select-all twice: everything, then nothing.
    list.initSelectViewClickSelectAll(true, false);
    EXPECT_TRUE(list.selectView().selectedAll());
    EXPECT_EQ(table.indexPathsForSelectedRows().size(), 3u);
    list.initSelectViewClickSelectAll(true, false);
    EXPECT_FALSE(list.selectView().selectedAll());
    EXPECT_TRUE(table.indexPathsForSelectedRows().empty());
    EXPECT_TRUE(list.selectArray().empty());

    // The rows' buttons are inert in edit mode; leaving it clears the global flag.
    tapView(list.rightBtn());
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaCacheEditing());
    EXPECT_TRUE(list.selectView().isHidden());
}

TEST_F(DownloadScreensTest, OneTaskDeletesAtOnceTwoAskFirst) {
    installProgramHooks();
    auto tasks = finishedEpisodes(4);
    for (const auto& t : tasks) {
        QDir().mkpath(t->folderPath());
        QFile(t->folderPath() + "/movie.m3u8").open(QIODevice::WriteOnly);
    }
    auto& list = openList(tasks, "锦绣山河");
    auto& table = list.tableView();
    tapView(list.rightBtn());
    EXPECT_TRUE(table.isEditing());
    tapRow(table, 0);
    EXPECT_EQ(list.selectArray().size(), 1u);
    tapView(list.selectView().deleAllBtn());
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(waitFor([&] { return !list.isDeleting(); }));
    settleRows();
    EXPECT_EQ(list.dataArray().size(), 3u);
    EXPECT_FALSE(QDir(tasks[0]->folderPath()).exists());
    EXPECT_FALSE(table.isEditing());
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaCacheEditing());

    tapView(list.rightBtn());
    tapRow(table, 0);
    tapRow(table, 1);
    expectMarks(downloadShot("list_edit"), table, {true, true, false});
    tapView(list.selectView().deleAllBtn());
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->title(), "确定删除已缓存视频？");
    answerAlert("确定");
    EXPECT_TRUE(waitFor([&] { return !list.isDeleting(); }));
    settleRows();
    ASSERT_EQ(list.dataArray().size(), 1u);
    EXPECT_EQ(list.dataArray()[0], tasks[3]);
    EXPECT_EQ(MediaCacheManager::manager().downLoadArray().size(), 1u);
    EXPECT_TRUE(QDir(tasks[3]->folderPath()).exists());
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());

    // The swipe removes the last one; the placeholder takes the list's place.
    const QRectF r = table.rectForRowAtIndexPath({0, 0});
    drag(table.convertPointTo(QPointF(300, r.center().y()), nullptr),
         table.convertPointTo(QPointF(150, r.center().y() + 2), nullptr));
    ASSERT_EQ(table.swipedRow(), (kit::ui::IndexPath{0, 0}));
    kit::ui::View* button = table.deleteConfirmationButton();
    ASSERT_NE(button, nullptr);
    tapView(*button);
    settleRows();
    EXPECT_TRUE(list.dataArray().empty());
    EXPECT_TRUE(MediaCacheManager::manager().downLoadArray().empty());
    EXPECT_FALSE(list.noHaveView().isHidden());
    EXPECT_TRUE(table.isHidden());
    EXPECT_TRUE(list.rightBtn().isHidden());
}

TEST_F(DownloadScreensTest, AlertAOnCellularAndItsSettingsButton) {
    installProgramHooks();
    auto& app = VazAvaVud::defaultObj();
    app.setNetType(DownloadEnvironment::Cellular);
    app.setAllowCellurCacheMedia(false);
    auto paused = task(row("星海迷航", 1, 0, 0.3));
    auto& list = openList({paused}, "正在缓存");
    auto* cell = cellAt<MediaCacheTableViewCell>(list.tableView(), 0);
    ASSERT_NE(cell, nullptr);
    tapView(cell->cacheBtn());
    auto* a = alert();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->title(), " ");
    EXPECT_EQ(a->message(), "移动网络下已为您暂停缓存，待接入WiFi时自动开始缓存\n如您需要在移动"
                            "网络下缓存，请到“设置“中开启");
    const QImage image = downloadShot("alert_a");
    ASSERT_NE(a->box(), nullptr);
    const QRect box = pixels::frameOf(*a->box(), image);
    EXPECT_GT(pixels::lightIn(image, box), pixels::areaOf(box) / 2) << "the alert's panel is drawn";
    // Below the row the list is white; the dimming greys it around the panel.
    const QRect below =
        pixels::inPixels(list.tableView().convertRectTo(QRectF(0, 100, 375, 50), nullptr), image);
    EXPECT_EQ(pixels::lightIn(image, below), 0) << "the list behind the alert is dimmed";
    answerAlert("去设置");
    settleRows();
    auto* top = dynamic_cast<QRXBaseViewController*>(app.getCurrentVC());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->className(), "SettingViewController");
    EXPECT_EQ(paused->taskStatus(), 0);
}

// Real downloads from a media server on 127.0.0.1, through the program's wiring.
class LiveDownloadTest : public DownloadScreensTest {
protected:
    void SetUp() override {
        DownloadScreensTest::SetUp();
        installProgramHooks();
        VazAvaVud::defaultObj().setNetType(DownloadEnvironment::WiFi);
        server = std::make_unique<testsupport::TestMediaServer>(testsupport::HlsFixture::root());
    }
    void TearDown() override {
        clearDownloads();
        server->stop();
        DownloadScreensTest::TearDown();
    }
    QString url(const testsupport::MediaFixture& fixture) const {
        return QString::fromStdString(server->url(fixture.urlPath()));
    }
    std::unique_ptr<testsupport::TestMediaServer> server;
};

TEST_F(LiveDownloadTest, QueueMovesLivePausesResumesAndFinishesIntoATitle) {
    server->setResponseDelay(std::chrono::milliseconds(30));
    auto& manager = MediaCacheManager::manager();
    manager.addCacheTaskWithDownUrl(url(testsupport::HlsFixture::hundredSegments()), "第1集",
                                    "星海迷航", "1002");
    manager.addCacheTaskWithDownUrl(url(testsupport::HlsFixture::plain()), "第2集", "星海迷航",
                                    "1002");
    auto first = manager.taskListArray().at(0);
    auto second = manager.taskListArray().at(1);

    auto& home = openHome();
    auto* queueRow = cellAt<MyCacheMediaTableViewCell>(home.tableView(), 0);
    ASSERT_NE(queueRow, nullptr);
    EXPECT_EQ(queueRow->downloadCountLabel().text(), "2");
    ASSERT_TRUE(waitFor([&] {
        settleRows(10);
        return queueRow->downloadProgress().progress() > 0.05;
    }));
    EXPECT_EQ(queueRow->subTitleLabel().text(), "星海迷航 第1集");
    EXPECT_TRUE(queueRow->bottpmLabel().text().endsWith("/S"));

    tapRow(home.tableView(), 0);
    auto* queue = dynamic_cast<MediaCacheViewController*>(selectedNav().topViewController());
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(queue->dataArray().size(), 2u);
    auto* running = cellAt<MediaCacheTableViewCell>(queue->tableView(), 0);
    ASSERT_NE(running, nullptr);
    const double before = running->cacheProgress().progress();
    ASSERT_TRUE(waitFor([&] {
        settleRows(10);
        return running->cacheProgress().progress() > before + 0.05;
    }));
    EXPECT_TRUE(running->cacheInfoLabel().text().startsWith("缓存中 "));
    EXPECT_EQ(cellAt<MediaCacheTableViewCell>(queue->tableView(), 1)->cacheInfoLabel().text(),
              "等待缓存");
    const QImage image = downloadShot("list_queue");
    auto* waiting = cellAt<MediaCacheTableViewCell>(queue->tableView(), 1);
    ASSERT_NE(waiting, nullptr);
    EXPECT_GT(filledWidth(image, running->cacheProgress()), 0) << "the running row's bar fills";
    EXPECT_GT(orangeIn(image, running->cacheBtn()), 0) << "the running row shows the pause button";
    EXPECT_EQ(filledWidth(image, waiting->cacheProgress()), 0) << "the waiting row's bar is empty";
    EXPECT_EQ(orangeIn(image, waiting->cacheBtn()), 0) << "the waiting row shows the start button";

    // Pause: the second episode runs to its end and leaves the queue screen.
    tapView(running->cacheBtn());
    EXPECT_EQ(first->taskStatus(), 0);
    EXPECT_TRUE(running->cacheBtn().isSelected());
    // The finish reloads the table from a main-queue turn, which may be the settle's last: its
    // rows come back at the next layout, so the paused row is waited for too.
    MediaCacheTableViewCell* paused = nullptr;
    ASSERT_TRUE(waitFor([&] {
        settleRows(10);
        paused = cellAt<MediaCacheTableViewCell>(queue->tableView(), 0);
        return second->isok() && queue->dataArray().size() == 1 && paused;
    }));
    EXPECT_EQ(paused->cacheInfoLabel().text(), "已暂停");

    // Resume from the row; it finishes too and the queue screen empties.
    tapView(paused->cacheBtn());
    EXPECT_TRUE(first->taskStatus() == 1 || first->taskStatus() == 2);
    ASSERT_TRUE(waitFor(
        [&] {
            settleRows(10);
            return first->isok() && queue->dataArray().empty();
        },
        60000));
    EXPECT_FALSE(queue->noHaveView().isHidden());

    selectedNav().popViewControllerAnimated(false);
    settleRows();
    ASSERT_EQ(home.dataArray().size(), 1u);
    auto* titleRow = cellAt<MyCacheMediaTableViewCell>(home.tableView(), 0);
    EXPECT_EQ(titleRow->titleLabel().text(), "星海迷航");
    EXPECT_EQ(titleRow->bottpmLabel().text(), "2个视频");

    // Its first episode plays from the local copy.
    tapRow(home.tableView(), 0);
    settleRows();
    auto* title = dynamic_cast<MediaCacheViewController*>(selectedNav().topViewController());
    ASSERT_NE(title, nullptr);
    tapRow(title->tableView(), 0);
    settleRows();
    auto* play = dynamic_cast<MediaPlayStandIn*>(VazAvaVud::defaultObj().getCurrentVC());
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->localPlayUrl(), first->localPlayUrl());
    EXPECT_TRUE(QFile::exists(first->folderPath() + "/movie.m3u8"));
}

TEST_F(LiveDownloadTest, DeletingTheQueueMidSegmentLeavesNoTransfer) {
    server->setResponseDelay(std::chrono::milliseconds(300));
    MediaCacheManager::manager().addCacheTaskWithDownUrl(
        url(testsupport::HlsFixture::hundredSegments()), "第1集", "星海迷航", "1002");
    auto& home = openHome();
    ASSERT_TRUE(waitFor([&] { return server->inFlight() > 0 && server->requestCount() > 1; }));
    tapView(home.rightBtn());
    tapRow(home.tableView(), 0);
    tapView(home.selectView().deleAllBtn());
    answerAlert("确定");
    ASSERT_TRUE(waitFor([&] { return !home.isDeleting(); }));
    EXPECT_TRUE(waitFor([&] { return server->inFlight() == 0; }, 30000));
    const int after = server->requestCount();
    // A fixed window: it proves no transfer goes on once the queue is gone. One left running asks
    // for its next segment within each 300 ms answer delay, so at least twice in 800 ms; a single
    // request sent before the deletion may still be read by a busy server after its count of
    // requests in flight fell to 0.
    waitFor([] { return false; }, 800);
    EXPECT_LE(server->requestCount(), after + 1);
    EXPECT_TRUE(MediaCacheManager::manager().downLoadArray().empty());
    settleRows();
    EXPECT_TRUE(home.dataArray().empty());
}

} // namespace
