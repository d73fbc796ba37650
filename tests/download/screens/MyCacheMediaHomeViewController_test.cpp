// The downloads home: rows from the manager, cut titles, the header advertising against the
// local backend, geometry on both phone sizes, the idle switch, edit mode and deletion.
#include "DownloadScreensFixture.h"

#include "BackendServer.h"
#include "download/DownloadPaths.h"
#include "download/screens/CacheBottomFileUseView.h"
#include "kit/net/HttpClient.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "net/NetConfig.h"
#include "promo/ADManager.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <filesystem>

using namespace dlscreens;

namespace {

// Two finished titles (the first with three episodes, 1234.56 MB in all, and a 16-character
// name) and three paused tasks of a third title.
void loadCatalogue() {
    // The tests address this data by row number: the home shows the queue at row 0, this title at
    // row 1 and 长河落日 at row 2. Rows with status 5 come out as finished episodes, while 锦绣山河 with
    // statuses 0, 0 and 4 lands in the queue. Changing a count, size or status here shifts
    // expectations in several tests at once.
    const QString longName = QStringLiteral("一二三四五六七八九十一二三四五六");
    DownloadScreensTest::loadRows({
        DownloadScreensTest::row(longName, 1, 5, 100, 400.0),
        DownloadScreensTest::row(longName, 2, 5, 100, 400.0),
        DownloadScreensTest::row(longName, 3, 5, 100, 434.56),
        DownloadScreensTest::row(QStringLiteral("长河落日"), 1, 5, 100, 88.8),
        DownloadScreensTest::row(QStringLiteral("锦绣山河"), 1, 0, 0.2),
        DownloadScreensTest::row(QStringLiteral("锦绣山河"), 2, 0, 0),
        DownloadScreensTest::row(QStringLiteral("锦绣山河"), 3, 4, 0.1),
    });
}

// The limit is 15 characters as a reader counts them. An emoji such as 😀 takes two UTF-16 units in
// a QString, so a cut by QString length would shorten titles too early or leave half an emoji at
// the end.
TEST(CutTitleTest, CharactersNotCodeUnits) {
    struct Case {
        const char* name;
        QString title;
        QString shown;
    };
    const QString fifteen = QStringLiteral("一二三四五六七八九十一二三四五");
    const QString emoji14 = QStringLiteral("一二三四五六七八九十一二三四");
    // Fourteen characters plus 😀 plus 尾 are 16 characters but 17 units: the cut falls after the
    // emoji, keeping both of its halves. Fourteen plus 😀 alone are 15 characters in 16 units, so
    // nothing is cut although size() exceeds 15. The dots come on top of the 15 kept characters.
    const Case cases[] = {
        {"15 characters whole", fifteen, fifteen},
        {"16 characters cut", fifteen + "六", fifteen + "..."},
        {"emoji 15th stays whole", emoji14 + "😀" + "尾", emoji14 + "😀..."},
        {"emoji 16th goes whole", fifteen + "😀", fifteen + "..."},
        {"emoji last of 15", emoji14 + "😀", emoji14 + "😀"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CacheListParts::cutTitle(c.title), c.shown) << c.name;
}

TEST_F(DownloadScreensTest, HomeRowsQueueFirstThenTitles) {
    loadCatalogue();
    auto& home = openHome();
    ASSERT_EQ(home.dataArray().size(), 3u);
    auto& table = home.tableView();
    auto* queue = cellAt<MyCacheMediaTableViewCell>(table, 0);
    auto* first = cellAt<MyCacheMediaTableViewCell>(table, 1);
    auto* second = cellAt<MyCacheMediaTableViewCell>(table, 2);
    ASSERT_TRUE(queue && first && second);
    EXPECT_EQ(home.qztitle(), "我的缓存");
    // The badge counts the three queued tasks, the one with status 4 included. None of them is
    // running, so the row reads 已暂停, names no episode and keeps its bar at 0, even though the
    // first task was loaded with progress 0.2.
    EXPECT_EQ(queue->titleLabel().text(), "正在缓存");
    EXPECT_EQ(queue->downloadCountLabel().text(), "3");
    EXPECT_FALSE(queue->downloadCountLabel().isHidden());
    EXPECT_EQ(queue->downloadCountLabel().backgroundColor(), QColor("#e22f2f"));
    EXPECT_EQ(queue->bottpmLabel().text(), "已暂停");
    EXPECT_EQ(queue->subTitleLabel().text(), "");
    EXPECT_EQ(queue->downloadProgress().progress(), 0);
    EXPECT_FALSE(queue->downloadProgress().isHidden());
    EXPECT_TRUE(queue->fileSizeLabel().isHidden());
    EXPECT_FALSE(queue->leftImageView().image().isNull());

    EXPECT_EQ(first->titleLabel().text(), "一二三四五六七八九十一二三四五...");
    EXPECT_EQ(first->bottpmLabel().text(), "3个视频");
    // The three sizes are summed and rounded to one decimal: 400 + 400 + 434.56 = 1234.56, shown
    // as 1234.6M.
    EXPECT_EQ(first->fileSizeLabel().text(), "1234.6M");
    EXPECT_TRUE(first->downloadCountLabel().isHidden());
    EXPECT_TRUE(first->downloadProgress().isHidden());
    EXPECT_EQ(second->titleLabel().text(), "长河落日");
    EXPECT_EQ(second->bottpmLabel().text(), "1个视频");
    EXPECT_EQ(second->fileSizeLabel().text(), "88.8M");
    EXPECT_EQ(queue->frame().height(), 84.5);
    EXPECT_FALSE(home.rightBtn().isHidden());
    EXPECT_TRUE(home.noHaveView().isHidden());

    // With the queue empty there is no queue row.
    for (const auto& t : std::vector(MediaCacheManager::manager().taskListArray()))
        MediaCacheManager::manager().downloadCancelWithModel(t);
    // The loop above walks a copy because cancelling a task takes it out of the manager's own
    // list. The home is not reopened: it has to drop the queue row by itself once the rows settle,
    // which takes its data from three entries to two. The cell pointers fetched earlier should not
    // be used past this point.
    settleRows();
    ASSERT_EQ(home.dataArray().size(), 2u);
    EXPECT_TRUE(home.dataArray().front()->downStatus);
}

TEST_F(DownloadScreensTest, EmptyHomeShowsThePlaceholderAndNoEditButton) {
    auto& home = openHome();
    EXPECT_TRUE(home.dataArray().empty());
    EXPECT_FALSE(home.noHaveView().isHidden());
    // The placeholder has a fixed size and is centred on the whole 375 x 812 window, not on the
    // space left between the bars.
    EXPECT_EQ(home.noHaveView().frame().size(), QSizeF(134, 168));
    EXPECT_EQ(home.noHaveView().center(), QPointF(375 / 2.0, 812 / 2.0));
    EXPECT_FALSE(home.noHaveView().image().isNull());
    EXPECT_TRUE(home.rightBtn().isHidden());
    // A hidden button cannot be tapped, so the handler is called directly: even then an empty home
    // must stay out of edit mode.
    home.rightBtnClick(home.rightBtn());
    EXPECT_FALSE(home.tableView().isEditing());
    const QImage image = downloadShot("home_empty");
    // The placeholder's pale grey disc alone covers more than a quarter of its frame.
    const QRect placeholder = pixels::frameOf(home.noHaveView(), image);
    // The small tolerance matters, since a pale grey lies close to white and a wider one would
    // count the disc as background.
    EXPECT_GT(pixels::inkIn(image, placeholder, Qt::white, 6), pixels::areaOf(placeholder) / 4)
        << "the empty state's picture and message are drawn";
    EXPECT_EQ(orangeIn(image, home.rightBtn()), 0) << "no edit title in the bar";
}

// One pass per phone size, each with a fresh window and a fresh catalogue. It follows the idle
// switch through the whole visit: disabled on the home, still disabled on the pushed list, enabled
// again after both screens are popped.
TEST_F(DownloadScreensTest, GeometryAndIdleSwitchOnBothPhones) {
    struct Case {
        QSize size;
        double nav, inset;
    };
    // The taller phone has an 88 point navigation area and a 34 point inset at the bottom, the
    // shorter one 64 and none. The frames expected below are computed from these two values.
    for (const Case c : {Case{{375, 812}, 88, 34}, Case{{375, 667}, 64, 0}}) {
        SCOPED_TRACE(c.size.height());
        // Without this the second pass would load its catalogue on top of the first one's. The old
        // window then loses its root controller before it is destroyed, and the new window must
        // exist before the shell is shown in it.
        clearDownloads();
        if (window)
            kit::ui::ViewController::setRootViewController(*window, nullptr);
        window.reset();
        makeWindow(c.size);
        showShell();
        loadCatalogue();
        auto& home = openHome();
        const double h = c.size.height();
        const QImage image = downloadShot(QStringLiteral("home_375x%1").arg(c.size.height()));
        // The storage bar's track and fill cover its frame but for the text over them.
        const QRect storage = pixels::frameOf(home.cacheBottomFileView(), image);
        EXPECT_GE(pixels::colourIn(image, storage, QColor(0xee, 0xee, 0xee), 6) +
                      pixels::colourIn(image, storage, QColor(0xff, 0xe0, 0xb8), 6),
                  pixels::areaOf(storage) * 3 / 4)
            << "the storage bar is drawn along the bottom";
        for (int row = 0; row < 3; ++row) {
            auto* cell = cellAt<MyCacheMediaTableViewCell>(home.tableView(), row);
            ASSERT_NE(cell, nullptr);
            // The icons are coloured rounded squares filling their frames, with a white sign.
            const QRect icon = pixels::frameOf(cell->leftImageView(), image);
            EXPECT_GT(pixels::inkIn(image, icon, Qt::white), pixels::areaOf(icon) / 2)
                << "row " << row << "'s icon is drawn";
        }
        EXPECT_TRUE(kit::ui::IdleTimer::isDisabled());
        // The table fills what the navigation area, the 23 point storage bar and the inset leave:
        // 812 - 88 - 23 - 34 = 667 on the tall phone, 667 - 64 - 23 - 0 = 580 on the short one.
        EXPECT_EQ(home.tableView().frame(), QRectF(0, c.nav, 375, h - c.nav - 23 - c.inset));
        EXPECT_EQ(home.cacheBottomFileView().frame(), QRectF(0, h - c.inset - 23, 375, 23));
        EXPECT_EQ(home.selectView().frame(), QRectF(0, h - c.inset - 40, 375, 40));
        EXPECT_TRUE(home.selectView().isHidden());
        // The selection bar is 40 points tall against 23 for the storage bar and starts from the
        // same bottom edge, so the table has to give way in edit mode. On the tall phone its
        // bottom moves from 755 up to 738, and the second click must bring it back.
        home.rightBtnClick(home.rightBtn());
        EXPECT_FALSE(home.selectView().isHidden());
        EXPECT_EQ(home.tableView().frame().bottom(), h - 40 - c.inset);
        home.rightBtnClick(home.rightBtn());
        EXPECT_EQ(home.tableView().frame().bottom(), h - 23 - c.inset);

        // The title's list has the same bars.
        tapRow(home.tableView(), 1);
        settleRows();
        auto* list = dynamic_cast<MediaCacheViewController*>(selectedNav().topViewController());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->tableView().frame(), QRectF(0, c.nav, 375, h - c.nav - 23 - c.inset));
        ASSERT_NE(list->cacheBottomFileView(), nullptr);
        EXPECT_EQ(list->cacheBottomFileView()->frame(), QRectF(0, h - c.inset - 23, 375, 23));
        EXPECT_EQ(list->selectView().frame(), QRectF(0, h - c.inset - 40, 375, 40));
        list->rightBtnClick(list->rightBtn());
        EXPECT_EQ(list->tableView().frame().bottom(), h - 40 - c.inset);
        list->rightBtnClick(list->rightBtn());
        EXPECT_TRUE(kit::ui::IdleTimer::isDisabled());
        // The first pop leaves the title's list, the second the home itself. The idle timer may
        // run again only after the second, which is why it is checked here and not in between.
        selectedNav().popViewControllerAnimated(false);
        selectedNav().popViewControllerAnimated(false);
        settleRows();
        EXPECT_FALSE(kit::ui::IdleTimer::isDisabled());
    }
}

TEST_F(DownloadScreensTest, StorageBarFiguresAndUnreadableVolume) {
    CacheBottomFileUseView bar(QRectF(0, 0, 375, 23));
    // The shift by 30 turns GiB into bytes, so the text reads 100 - 25 = 75 used and 25 available.
    // The bar's width follows the available share, not the used one: 375 * 0.25 = 93.75.
    bar.showFigures(100LL << 30, 25LL << 30);
    EXPECT_EQ(bar.useLabel().text(), "已使用75.00G，可用空间25.00G");
    EXPECT_EQ(bar.useLabel().textColor(), QColor("#888888"));
    EXPECT_DOUBLE_EQ(bar.progressWidth(), 375 * 0.25);
    // A negative total, a negative available figure and a zero total, which would otherwise be a
    // divisor, each give an empty text and no bar. The first case comes right after valid figures,
    // so it also shows that old values are cleared.
    for (auto [total, available] : {std::pair<qint64, qint64>{-1, 5}, {100, -1}, {0, 0}}) {
        bar.showFigures(total, available);
        EXPECT_EQ(bar.useLabel().text(), "");
        EXPECT_EQ(bar.progressWidth(), 0);
    }
}

TEST_F(DownloadScreensTest, TappingARowOpensItsListOrTheQueue) {
    loadCatalogue();
    auto& home = openHome();
    tapRow(home.tableView(), 1);
    auto* title = dynamic_cast<MediaCacheViewController*>(selectedNav().topViewController());
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->hidesBottomBarWhenPushed());
    // The list's bar carries the full 16-character name; the cut to 15 applies to the home's row.
    EXPECT_EQ(title->qztitle(), "一二三四五六七八九十一二三四五六");
    EXPECT_FALSE(title->followsRunningQueue());
    ASSERT_EQ(title->dataArray().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(title->dataArray()[i]->mediaIndex(), i + 1);
    selectedNav().popViewControllerAnimated(false);
    settleRows();

    tapRow(home.tableView(), 0);
    auto* queue = dynamic_cast<MediaCacheViewController*>(selectedNav().topViewController());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->qztitle(), "正在缓存");
    EXPECT_TRUE(queue->followsRunningQueue());
    // The queue screen holds the very same tasks as the manager, in the same order, because the
    // shared pointers themselves are compared.
    EXPECT_EQ(queue->dataArray(), MediaCacheManager::manager().taskListArray());
    // The queue screen reads the queue again at each refresh; a failed task stays.
    auto failed = MediaCacheManager::manager().taskListArray().back();
    // Cancelling the first of three leaves two, and the last one, loaded with status 4, must still
    // be at the end. The pointer to it was taken before the cancel, since the list changes
    // underneath.
    MediaCacheManager::manager().downloadCancelWithModel(
        MediaCacheManager::manager().taskListArray().front());
    settleRows();
    EXPECT_EQ(queue->dataArray().size(), 2u);
    EXPECT_EQ(queue->dataArray().back(), failed);
}

TEST_F(DownloadScreensTest, HomeEditModeSelectsAndAlwaysConfirmsDeletion) {
    loadCatalogue();
    // Finished episodes have their folders.
    std::vector<QString> folders;
    // The catalogue is loaded as records alone, so the folders are made here to give the deletion
    // something to remove on disk. Queued tasks get none.
    for (const auto& t : MediaCacheManager::manager().downLoadArray()) {
        QDir().mkpath(t->folderPath());
        QFile f(t->folderPath() + "/movie.m3u8");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        folders.push_back(t->folderPath());
    }
    auto& home = openHome();
    tapView(home.rightBtn());
    EXPECT_TRUE(home.rightBtn().isSelected());
    EXPECT_EQ(home.rightBtn().currentTitle(), "取消");
    // The home keeps its edit mode to itself. The global flag is the one the episode list sets
    // while it is being edited, and it must stay clear here.
    EXPECT_FALSE(VazAvaVud::defaultObj().mediaCacheEditing());
    auto& table = home.tableView();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(home.selectView().selectedAll());
        tapRow(table, i);
    }
    EXPECT_TRUE(home.selectView().selectedAll());
    auto* mark = &cellAt<MyCacheMediaTableViewCell>(table, 0)->checkMark();
    EXPECT_FALSE(mark->isHidden());
    tapRow(table, 1);
    EXPECT_FALSE(home.selectView().selectedAll());
    // Rows 0, 1 and 2 were selected and row 1 was tapped again, which leaves rows 0 and 2. The
    // picture below must show the same pattern.
    ASSERT_EQ(home.selectArray().size(), 2u);
    const QImage image = downloadShot("home_edit");
    expectMarks(image, table, {true, false, true});

    // Select the queue row alone, delete: the home asks even for one row.
    home.initSelectViewClickSelectAll(true, false); // everything
    home.initSelectViewClickSelectAll(true, false); // nothing
    EXPECT_TRUE(home.selectArray().empty());
    tapRow(table, 0);
    tapView(home.selectView().deleAllBtn());
    auto* confirm = alert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), "确定删除已缓存视频？");
    EXPECT_EQ(confirm->message(), "删除后无法恢复");
    answerAlert("取消");
    // Cancelling the alert leaves edit mode on and row 0 selected. The next step relies on that:
    // it taps just row 1, yet the deletion then takes both the queue and the first title.
    EXPECT_EQ(MediaCacheManager::manager().taskListArray().size(), 3u);

    // The first title and the queue go; the other title stays.
    tapRow(table, 1);
    tapView(home.selectView().deleAllBtn());
    answerAlert("确定");
    // The deletion finishes after the alert's answer has returned, so the test waits for the flag
    // to fall and then lets the table settle before reading the rows.
    EXPECT_TRUE(waitFor([&] { return !home.isDeleting(); }));
    settleRows();
    EXPECT_TRUE(MediaCacheManager::manager().taskListArray().empty());
    ASSERT_EQ(home.dataArray().size(), 1u);
    EXPECT_EQ(home.dataArray().front()->title, "长河落日");
    EXPECT_FALSE(table.isEditing());
    EXPECT_TRUE(home.selectView().isHidden());
    EXPECT_FALSE(home.rightBtn().isSelected());
    EXPECT_FALSE(kit::ui::ProgressHud::isVisible());
    // The callback writes to locals by reference, so it has to run before the check below.
    // Starting from 0 makes a callback that was not run fail the count of 1. The record store is
    // read directly to show that the deletion reached it and not just the screen.
    int rows = 0;
    store::QRXDao::dao().getAllCacheMedias(
        [&](std::vector<store::CacheMediaRow> all, std::vector<store::CacheHomeRow>) {
            rows = int(all.size());
            for (const auto& r : all)
                EXPECT_EQ(r.vod_mediaTitle, "长河落日");
        });
    EXPECT_EQ(rows, 1);
    for (const QString& folder : folders)
        EXPECT_EQ(QDir(folder).exists(), folder.contains("长河落日")) << folder.toStdString();
    // The removed folders leave at once and are emptied off the main thread.
    const QString trash = QFileInfo(DownloadPaths::root()).absolutePath() + "/KKVMMediasTrash";
    EXPECT_TRUE(waitFor([&] { return QDir(trash).isEmpty(); }));
}

// The header against the local backend: its record store and one fetch when none is valid.
class HomeHeaderTest : public DownloadScreensTest {
protected:
    // The order matters: the picture must be on disk before the backend serves the folder, and the
    // server must be listening before its address can be given to NetConfig and the settings. Port
    // 0 asks the system for a free port, so the address is known only after start().
    void SetUp() override {
        DownloadScreensTest::SetUp();
        ASSERT_TRUE(media.isValid());
        QDir().mkpath(media.path() + "/static/ad");
        QImage picture(702, 118, QImage::Format_RGB32);
        picture.fill(QColor(0x3a, 0x7b, 0xd5));
        ASSERT_TRUE(picture.save(media.path() + "/static/ad/cache_top.png"));
        backend::BackendOptions options;
        options.mediaDir = media.path();
        options.openMedia = true;
        server = std::make_unique<backend::BackendServer>(options);
        ASSERT_GT(server->start(0), 0);
        NetConfig::setFallbackHostOverride(server->baseUrl());
        settings().setValue("hostUrls", QJsonArray{server->baseUrl()});
        // The manager is shared by the whole process, so a record left by an earlier test would
        // decide whether the header appears.
        ADManager::manager().setCacheIndexTopAdDic(QJsonValue::Undefined);
    }
    // Requests are drained first, so that a late answer cannot store a new record after the reset.
    // The server stops after the screens are gone, and the host override is cleared because it is
    // global and would point later tests at a dead server.
    void TearDown() override {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        ADManager::manager().setCacheIndexTopAdDic(QJsonValue::Undefined);
        DownloadScreensTest::TearDown();
        server->stop();
        NetConfig::setFallbackHostOverride(QString());
    }
    // Waits for requests under way before reading the log, otherwise a fetch just started could be
    // missed. The comparison yields 0 or 1 and is added to the count. Other paths, such as the
    // picture's, are left out.
    int fetches() {
        waitFor([] { return kit::HttpClient::shared().inFlight() == 0; });
        int count = 0;
        for (const auto& entry : server->requestLog())
            count += entry.path == "/App/Index/cacheInfo";
        return count;
    }
    // Declared before the server so that it is destroyed after it: the folder outlives the backend
    // that serves from it.
    QTemporaryDir media;
    std::unique_ptr<backend::BackendServer> server;
};

TEST_F(HomeHeaderTest, AValidRecordGivesTheHeaderUntilClosed) {
    loadCatalogue();
    ADManager::manager().setCacheIndexTopAdDic(
        QJsonObject{{"cache_pic", server->baseUrl() + "/static/ad/cache_top.png"},
                    {"type", "1"},
                    {"vod_id", "1002"},
                    {"end_time", "4102444800"}});
    // The record has to be in place before the home opens, because that is when the header is
    // decided. A valid one also spares the request, which the count of 0 fetches below confirms.
    auto& home = openHome();
    ASSERT_NE(home.adHeaderView(), nullptr);
    EXPECT_EQ(home.tableView().tableHeaderView(), home.adHeaderView()->sharedFromThis());
    EXPECT_EQ(home.adHeaderView()->frame(), QRectF(0, 0, 375, 86));
    EXPECT_EQ(home.tableView().rectForRowAtIndexPath({0, 0}).top(), 86);
    // The result of this wait is not checked here. If the picture does not arrive in time, the
    // colour count on the screenshot fails instead.
    waitFor([&] { return home.adHeaderView()->closeButton() != nullptr; }, 15000);
    const QImage image = downloadShot("home");
    const QRect picture = pixels::frameOf(home.adHeaderView()->adImageView(), image);
    EXPECT_GE(pixels::colourIn(image, picture, QColor(0x3a, 0x7b, 0xd5), 16),
              pixels::areaOf(picture) / 2)
        << "the header's picture arrived";
    auto* queueRow = cellAt<MyCacheMediaTableViewCell>(home.tableView(), 0);
    ASSERT_NE(queueRow, nullptr);
    const QRect queueIcon = pixels::frameOf(queueRow->leftImageView(), image);
    EXPECT_GT(orangeIn(image, queueRow->leftImageView()), pixels::areaOf(queueIcon) / 2)
        << "the queue row's orange icon shows below the header";
    EXPECT_EQ(fetches(), 0);

    home.cacheHomeAdHeaderCloseBtnClick();
    settleRows();
    EXPECT_EQ(home.tableView().tableHeaderView(), nullptr);
    EXPECT_EQ(home.tableView().rectForRowAtIndexPath({0, 0}).top(), 0);
    // The notification and a new appearance are both occasions for the home to refresh. Neither
    // may bring back a header the user has closed during this visit.
    kit::NotificationCenter::defaultCenter().post(QStringLiteral("cacheModelisok"));
    home.viewWillAppear(false);
    settleRows();
    EXPECT_EQ(home.tableView().tableHeaderView(), nullptr);
}

TEST_F(HomeHeaderTest, AnExpiredRecordGivesNoHeaderAndOneFetch) {
    ADManager::manager().setCacheIndexTopAdDic(
        QJsonObject{{"cache_pic", "x"}, {"type", "1"}, {"end_time", "1000"}});
    auto& home = openHome();
    EXPECT_EQ(home.adHeaderView(), nullptr);
    EXPECT_EQ(home.tableView().tableHeaderView(), nullptr);
    // Counting also waits for the answer, so the fetched record is stored by the time the home is
    // opened again. The reference to the first home should not be used after the pop below.
    EXPECT_EQ(fetches(), 1);
    // The fetched record serves the next visit.
    selectedNav().popViewControllerAnimated(false);
    settleRows();
    auto& again = openHome();
    EXPECT_NE(again.adHeaderView(), nullptr);
}

} // namespace

namespace {

// The running-queue row's speed while a real download runs on the virtual clock: the two
// segments that arrived count while they are within the last second; once the third has been
// awaited for a second, the row reads nothing received.
class HomeSpeedTest : public DownloadScreensTest {
protected:
    // The recording environment, which supplies the virtual clock, must be current before the
    // first task is added, or the arrival times would be taken from another clock.
    void SetUp() override {
        DownloadScreensTest::SetUp();
        DownloadEnvironment::setCurrent(&env);
        server = std::make_unique<testsupport::TestMediaServer>(testsupport::HlsFixture::root());
    }
    // The third segment is still held open at this point, so the download is cleared before its
    // server is stopped.
    void TearDown() override {
        clearDownloads();
        server->stop();
        DownloadScreensTest::TearDown();
    }
    RecordingEnvironment env;
    std::unique_ptr<testsupport::TestMediaServer> server;
};

TEST_F(HomeSpeedTest, RunningRowShowsTheBytesOfTheLastSecond) {
    const auto& plain = testsupport::HlsFixture::plain();
    // The third segment never comes: the task stays the running one.
    const std::string third = "/" + plain.dir.filename().string() + "/seg002.ts";
    server->failPath(third, {testsupport::TestMediaServer::FaultKind::Hold});
    MediaCacheManager::manager().addCacheTaskWithDownUrl(
        QString::fromStdString(server->url(plain.urlPath())), "第1集", "测速", "1001");
    // The request for the third segment shows that the download has got past the first two. The
    // progress is waited for as well, since it may be updated later: 0.6 lies between one segment
    // of three (0.33) and two (0.67).
    ASSERT_TRUE(waitFor([&] { return server->countOf(third) == 1; }));
    const auto task = MediaCacheManager::manager().taskListArray().front();
    ASSERT_TRUE(waitFor([&] { return task->progress() > 0.6; }));
    // The expected rate is the sum of the two files on disk. This check has to come before the
    // home is opened, because opening it moves the clock on and the two segments then fall out of
    // the last second.
    const qint64 two = static_cast<qint64>(std::filesystem::file_size(plain.dir / "seg000.ts") +
                                           std::filesystem::file_size(plain.dir / "seg001.ts"));
    EXPECT_EQ(MediaCacheManager::manager().getByteRate(), MediaCacheManager::formatByteRate(two));

    auto& home = openHome(); // a second of animations on the clock
    auto* row = cellAt<MyCacheMediaTableViewCell>(home.tableView(), 0);
    ASSERT_NE(row, nullptr);
    // The task still counts as running, so the row shows a rate of zero and not 已暂停.
    EXPECT_EQ(row->bottpmLabel().text(), QStringLiteral("0B/S"))
        << "not the size of the last segment";
    const QImage image = downloadShot("home_running_speed");
    const auto& bar = row->downloadProgress();
    EXPECT_NEAR(filledWidth(image, bar), bar.bounds().width() * task->progress(), 1)
        << "the queue row's bar is filled in orange to the task's progress";
    const QRect speed = pixels::frameOf(row->bottpmLabel(), image);
    // Thin strokes cover little of the label's frame, so one percent of dark pixels is enough to
    // tell written text from an empty label.
    EXPECT_GT(pixels::darkIn(image, speed, 200), pixels::areaOf(speed) / 100)
        << "the speed is written under the bar";
}

} // namespace
