// The task row, read from the view tree of a real download list: status texts and button looks,
// finished rows and their watched texts, progress observation, and the row button's rules.
#include "DownloadScreensFixture.h"

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/ProgressView.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

using namespace dlscreens;
using kit::ui::TableView;

namespace {

// Builds one row per status code in a real list, then checks it twice: first the properties of its
// views, then the pixels of a rendered window, which catch a view that holds the right value but
// draws the wrong look.
TEST_F(DownloadScreensTest, StatusTextsAndButtonLooksForEveryCode) {
    struct Case {
        qint64 status;
        double progress;
        QString text;
        // True for the start button, false for the pause button.
        bool buttonSelected;
    };
    // Only status 2 puts a percentage in its text: 0.4523 is shown as 45.23%, with two decimals.
    // Code 5 has no entry because finished rows use other views and have their own test below.
    const Case cases[] = {
        {0, 0.2, "已暂停", true},
        {1, 0, "正在解析", false},
        {2, 0.4523, "缓存中 45.23%", false},
        {3, 0, "等待缓存", true},
        {4, 0.1, "缓存失败", true},
        {6, 0.25, "0.250000", false}, // deleted: the fraction stays, the look is left as it was
        {7, 0.3, "移动数据网络下自动停止缓存", true},
        {8, 0, "等待开始", true},
    };
    std::vector<std::shared_ptr<CacheModel>> tasks;
    // The episode is the status plus one, which gives each task its own title and URL. Progress is
    // a fraction here, far below the 100 at which row() marks a task finished.
    for (const Case& c : cases)
        tasks.push_back(task(row("长河落日", c.status + 1, c.status, c.progress, 12.34)));
    auto& list = openList(tasks);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].status);
        auto* cell = cellAt<MediaCacheTableViewCell>(list.tableView(), i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->cacheInfoLabel().text(), cases[i].text);
        EXPECT_EQ(cell->cacheInfoLabel().textColor(), QColor("#888888"));
        EXPECT_EQ(cell->cacheBtn().isSelected(), cases[i].buttonSelected);
        EXPECT_FALSE(cell->cacheBtn().isHidden());
        EXPECT_FALSE(cell->cacheProgress().isHidden());
        EXPECT_TRUE(cell->fileSizeLable().isHidden());
        EXPECT_TRUE(cell->mediaImageView().isHidden());
        EXPECT_NEAR(cell->cacheProgress().progress(), cases[i].progress, 1e-9);
        EXPECT_EQ(cell->frame().height(), 80);
        EXPECT_EQ(cell->contentView().frame().height(), 79);
    }
    const QImage image = downloadShot("list_statuses");
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].status);
        auto* cell = cellAt<MediaCacheTableViewCell>(list.tableView(), i);
        ASSERT_NE(cell, nullptr);
        const auto& bar = cell->cacheProgress();
        // The picture has two pixels to the point and filledWidth() converts back to points, so
        // the tolerance of 1 allows two pixels of rounding at the end of the fill.
        EXPECT_NEAR(filledWidth(image, bar), bar.bounds().width() * cases[i].progress, 1)
            << "the bar is filled in orange to the row's progress";
        // The pause button is drawn in orange, the start button in grey.
        EXPECT_EQ(orangeIn(image, cell->cacheBtn()) > 0, !cases[i].buttonSelected)
            << "the row's button has the look of its state";
    }
}

TEST_F(DownloadScreensTest, FinishedRowsShowIconSizeAndWatchedText) {
    struct Case {
        double watched;
        quint64 curTime;
        QString text;
    };
    // The cases sit on the edges of the rules. 0.99 already counts as watched to the end, also
    // when it was widened from a float, which gives a slightly different double. Below that, 59
    // seconds is still "less than a minute", while 60 switches to the percentage, 0.5 becoming
    // 50.00%.
    const Case cases[] = {
        {0, 0, "未观看"},
        {0.99, 300, "已看完"},
        {static_cast<double>(0.99f), 300, "已看完"},
        {0.5, 59, "观看不足1分钟"},
        {0.5, 60, "观看至50.00%"},
    };
    std::vector<std::shared_ptr<CacheModel>> tasks;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        auto r = row("锦绣山河", i + 1, 5, 100, 123.45);
        r.localPlayProgress = cases[i].watched;
        r.curTime = cases[i].curTime;
        tasks.push_back(task(r));
    }
    auto& list = openList(tasks, "锦绣山河");
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text.toStdString());
        auto* cell = cellAt<MediaCacheTableViewCell>(list.tableView(), i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->cacheInfoLabel().text(), cases[i].text);
        EXPECT_TRUE(cell->cacheBtn().isHidden());
        EXPECT_TRUE(cell->cacheProgress().isHidden());
        EXPECT_FALSE(cell->mediaImageView().isHidden());
        EXPECT_FALSE(cell->mediaImageView().image().isNull());
        EXPECT_FALSE(cell->fileSizeLable().isHidden());
        // One decimal is shown, so 123.45 is rounded up to 123.5.
        EXPECT_EQ(cell->fileSizeLable().text(), "123.5M");
    }
}

TEST_F(DownloadScreensTest, ADisplayedRowFollowsItsTaskAndStopsOnceWhenReused) {
    auto first = task(row("长河落日", 1, 2, 0.1));
    auto second = task(row("长河落日", 2, 3, 0));
    auto& list = openList({first, second});
    auto* cell = cellAt<MediaCacheTableViewCell>(list.tableView(), 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isObserving());
    // The row fills itself again from its task when the task reports progress.
    first->setTaskStatus(0);
    // The status was changed first because this progress report is what makes the row read its
    // task again. The paused text carries no figure, so 0.5 does not appear in it.
    first->progressProperty().set(0.5);
    settle(10);
    EXPECT_EQ(cell->cacheInfoLabel().text(), "已暂停");

    // Reused for the other task: it stops following the first one.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isObserving());
    cell->setModel(second);
    settle(10);
    cell->startObserving();
    // The row now belongs to the second task, whose status is 3. Neither the failed status nor the
    // 0.9 of the first task may reach its text.
    first->setTaskStatus(4);
    first->progressProperty().set(0.9);
    settle(10);
    EXPECT_EQ(cell->cacheInfoLabel().text(), "等待缓存");
    cell->stopObserving();
    cell->stopObserving(); // a second stop does nothing
    EXPECT_FALSE(cell->isObserving());
}

// The row button's rules in order; a task "active" elsewhere is a real download held by a slow
// media server, so the manager's lists are the real ones.
class RowButtonTest : public DownloadScreensTest {
protected:
    // The base set-up runs first, so the queue is already empty when the recording environment
    // takes over. The delay keeps a queued task busy with its playlist long enough for a test to
    // find it active.
    void SetUp() override {
        DownloadScreensTest::SetUp();
        DownloadEnvironment::setCurrent(&env);
        server = std::make_unique<testsupport::TestMediaServer>(testsupport::HlsFixture::root());
        server->setResponseDelay(std::chrono::milliseconds(400));
    }
    // Downloads are cancelled while the server still runs and the environment is still installed.
    // The base then resets the current environment to null, before the env member it points to is
    // destroyed.
    void TearDown() override {
        clearDownloads();
        server->stop();
        DownloadScreensTest::TearDown();
    }
    // A real task of the queue whose playlist answers slowly.
    std::shared_ptr<CacheModel> queued(const QString& title) {
        const QString url = QString::fromStdString(
            server->url(testsupport::HlsFixture::hundredSegments().urlPath()));
        // Every task plays the same playlist, and the title in the query keeps their URLs
        // different. The fixture's saved-row lookup and the manager can thus tell "other" from
        // "mine".
        MediaCacheManager::manager().addCacheTaskWithDownUrl(url + "?t=" + title, "第1集", title,
                                                             "1011");
        // The new task is taken to be the last in the list, so nothing else may be added between
        // these two calls.
        return MediaCacheManager::manager().taskListArray().back();
    }
    RecordingEnvironment env;
    std::unique_ptr<testsupport::TestMediaServer> server;
};

// Each case presses the button once and checks the task's status, the alert, the notices and the
// button's look. In the first four cases nothing else is active, so a rule that failed to stop the
// press would show up as a changed status or a missing message.
TEST_F(RowButtonTest, TheFirstMatchingRuleDecides) {
    const QString alertA =
        " |移动网络下已为您暂停缓存，待接入WiFi时自动开始缓存\n如您需要在移动网络下缓存，请到“"
        "设置“中开启|去设置|只在WiFi缓存";
    // The third field is empty because this alert has no confirming button, only the one that
    // closes it.
    const QString alertB = "提示|下载队列有未完成的任务，待下载完成后再开始新的任务||好的";
    const int hour = kit::Clock::current().localHour();
    struct Case {
        const char* name;
        qint64 status;
        bool editing;
        bool pauseWindow;
        int net;
        bool otherActive;
        qint64 statusAfter; // -1: the task is running now (parsing or downloading)
        QString alert;
        int notices;
        // Only the case that really starts a download expects this: its button goes from the start
        // look to the pause look.
        bool toggles;
    };
    const Case cases[] = {
        {"editing", 0, true, false, DownloadEnvironment::WiFi, false, 0, {}, 0, false},
        {"pause window, paused", 0, false, true, DownloadEnvironment::WiFi, false, 0, {}, 1, false},
        {"pause window, downloading",
         2,
         false,
         true,
         DownloadEnvironment::WiFi,
         false,
         2,
         {},
         1,
         false},
        {"cellular without permission", 0, false, false, DownloadEnvironment::Cellular, false, 0,
         alertA, 0, false},
        {"another task active", 4, false, false, DownloadEnvironment::WiFi, true, 3, {}, 0, false},
        {"nothing active", 7, false, false, DownloadEnvironment::WiFi, false, -1, {}, 0, true},
        {"parsing", 1, false, false, DownloadEnvironment::WiFi, false, 1, alertB, 0, false},
        {"finished", 5, false, false, DownloadEnvironment::WiFi, false, 5, alertB, 0, false},
        {"deleted", 6, false, false, DownloadEnvironment::WiFi, false, 6, alertB, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager, its settings and its queue are shared by the whole process, so every case
        // has to begin by emptying them.
        clearDownloads();
        env.alerts.clear();
        env.notices.clear();
        env.net = c.net;
        // A value stored here by one case would carry over to the next, and both pause-window
        // cases expect a notice of their own.
        kit::Settings::standard().remove(QStringLiteral("showLimitCacheAlertViewTimeStr"));
        // Queued before "mine", so that this is the task that gets the active place and "mine" has
        // to wait behind it.
        if (c.otherActive) {
            queued("other");
            ASSERT_FALSE(MediaCacheManager::manager().downlodingArray().empty());
        }
        // A finished task is built straight from a record and never enters the queue; the others
        // are real queue entries.
        auto mine = c.status == 5 ? task(row("归途", 1, 5, 100)) : queued("mine");
        if (c.otherActive || c.status != 3) {
            // Hold it in the wanted state without a transfer of its own.
            if (mine->taskStatus() == 2 || mine->taskStatus() == 1)
                MediaCacheManager::manager().pauseDownloadWithModel(mine);
            // Written after the pause, since pausing could overwrite a status set earlier.
            mine->setTaskStatus(c.status);
        }
        // The window covers the current hour. The modulo handles the last hour of the day: at 23
        // it runs from 23 to 0.
        if (c.pauseWindow)
            MediaCacheManager::manager().setLimitCacheTime(hour, (hour + 1) % 24);
        VazAvaVud::defaultObj().setMediaCacheEditing(c.editing);
        // This cell stands outside any table, so it is filled by hand. Without that, the look
        // remembered in "before" would not be the one that belongs to the task's status.
        MediaCacheTableViewCell cell(QStringLiteral("row"));
        cell.setModel(mine);
        cell.updateModelInfo();
        const bool before = cell.cacheBtn().isSelected();
        cell.cacheBtnClick();
        QCoreApplication::processEvents();
        if (c.statusAfter >= 0)
            EXPECT_EQ(mine->taskStatus(), c.statusAfter);
        else
            EXPECT_TRUE(mine->taskStatus() == 1 || mine->taskStatus() == 2) << mine->taskStatus();
        // All alerts are joined, so a second, unexpected one fails the comparison as surely as a
        // wrong text. A case without an alert compares with an empty string.
        EXPECT_EQ(env.alerts.join("/"), c.alert);
        EXPECT_EQ(env.notices.size(), c.notices);
        EXPECT_EQ(cell.cacheBtn().isSelected() != before, c.toggles);
        // Both settings outlive the case. The checks above are EXPECTs, which do not return on
        // failure, so these resets still run.
        MediaCacheManager::manager().setLimitCacheTime(0, 0);
        VazAvaVud::defaultObj().setMediaCacheEditing(false);
    }
}

// Checks the database as well as the model: a status changed only in memory would be lost when the
// queue is next loaded from its table.
TEST_F(RowButtonTest, RequeuedBehindAnActiveTaskTheRowIsSaved) {
    queued("other");
    auto mine = queued("mine");
    mine->setTaskStatus(0);
    MediaCacheTableViewCell cell(QStringLiteral("row"));
    cell.setModel(mine);
    cell.cacheBtnClick();
    EXPECT_EQ(mine->taskStatus(), 3);
    // Stays empty if no row has the task's URL, which separates a row that was never saved from
    // one saved with the wrong status. It is read right after the call, so the callback must have
    // run by the time that call returns.
    std::optional<store::CacheMediaRow> saved;
    store::QRXDao::dao().getAllCacheMedias(
        [&](std::vector<store::CacheMediaRow> rows, std::vector<store::CacheHomeRow>) {
            for (const auto& r : rows)
                if (r.downUrl == mine->downUrl())
                    saved = r;
        });
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->taskStatus, 3);
}

} // namespace
