// The episode cell: its looks by type and selection, and its download state read from the task
// list on entering download mode and on each "cachemediasuccess", wherever that is posted.
#include "EpisodePanelFixture.h"

#include "app/AppNotifications.h"
#include "kit/core/NotificationCenter.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "player/SelectionsCollectionViewCell.h"

#include <thread>

using namespace episodetest;

namespace {

// Checks how an episode cell's type drives its colours and icon, and how download mode sets that
// type from the task list. The tests build cells with makeCell, add task rows through the fixture,
// and compare the cell with what the list holds. A cell looks at the list when download mode is
// switched on and again on each finished notice, so rows must be added and reloaded before either
// trigger. Notices posted from a worker reach the cell only once the main queue is drained.
const QColor kDark("#333333"), kLight("#f3f3f3"), kWhite("#ffffff"), kAccent("#ffad43");

std::shared_ptr<SelectionsCollectionViewCell> makeCell(const QString& downUrl = {}) {
    auto cell = std::make_shared<SelectionsCollectionViewCell>();
    cell->setFrame(QRectF(0, 0, 96, 54));
    cell->setMediaIndex(QStringLiteral("第3集"));
    cell->setDownUrl(downUrl);
    return cell;
}

// The icon must be visible as well as the right picture, so a matching image left in a hidden view
// does not count.
bool showsIcon(const SelectionsCollectionViewCell& cell, const char* name) {
    return !cell.typeImageView().isHidden() &&
           cell.typeImageView().image() == kit::ui::Resources::image(QString::fromUtf8(name));
}

class EpisodeCell : public EpisodePanelTest {};

TEST_F(EpisodeCell, LooksByType) {
    auto cell = makeCell();
    EXPECT_EQ(cell->cornerRadius(), 6);
    EXPECT_TRUE(cell->clipsToBounds());
    EXPECT_EQ(cell->borderWidth(), 1);
    EXPECT_EQ(cell->borderColor(), kWhite);
    EXPECT_EQ(cell->selectionLabel().text(), QStringLiteral("第3集"));

    struct Case {
        const char* name;
        qint64 before, type;
        QColor label, background;
        const char* icon; // nullptr: no icon
    };
    // Types 1 and 2 change only the icon, so the colours depend on what came before: 0 then 1
    // stays dark on light, while 3 then 1 stays white on orange. Types outside 0 to 3 are stored
    // but leave the looks alone.
    const Case cases[] = {
        {"plain", 3, 0, kDark, kLight, nullptr},
        {"downloading keeps the plain colours", 0, 1, kDark, kLight, "ic_download_download"},
        {"downloaded keeps the plain colours", 0, 2, kDark, kLight, "ic_download_ready"},
        {"downloading keeps the playing colours", 3, 1, kWhite, kAccent, "ic_download_download"},
        {"playing", 2, 3, kWhite, kAccent, nullptr},
        {"unknown after playing changes nothing", 3, 7, kWhite, kAccent, nullptr},
        {"unknown after downloaded changes nothing", 2, -1, kDark, kLight, "ic_download_ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Going through 0 first clears the icon and colours of the previous row, as one cell
        // serves the whole table.
        cell->setCellType(0);
        cell->setCellType(c.before);
        cell->setCellType(c.type);
        EXPECT_EQ(cell->cellType(), c.type);
        EXPECT_EQ(cell->selectionLabel().textColor(), c.label);
        EXPECT_EQ(cell->backgroundColor(), c.background);
        if (c.icon)
            EXPECT_TRUE(showsIcon(*cell, c.icon));
        else
            EXPECT_TRUE(cell->typeImageView().isHidden());
    }
}

TEST_F(EpisodeCell, SelectionPicksTheTypeByMode) {
    struct Case {
        bool isDown, selected;
        qint64 type;
    };
    // Deselecting gives 0 in both modes, while selecting gives 3 for playing or 1 for downloading.
    // No task is added for this address, so the check made by setIsDown cannot supply the expected
    // 1.
    for (const Case& c :
         {Case{false, true, 3}, Case{false, false, 0}, Case{true, true, 1}, Case{true, false, 0}}) {
        auto cell = makeCell(QStringLiteral("http://127.0.0.1/down/none.m3u8"));
        cell->setIsDown(c.isDown);
        cell->setSelected(c.selected);
        EXPECT_EQ(cell->cellType(), c.type) << c.isDown << c.selected;
    }
}

TEST_F(EpisodeCell, DownloadCheckReadsTheFirstTaskWithTheUrl) {
    const QString waiting = QStringLiteral("http://127.0.0.1/down/a.m3u8");
    const QString done = QStringLiteral("http://127.0.0.1/down/b.m3u8");
    const QString both = QStringLiteral("http://127.0.0.1/down/c.m3u8");
    addDownloadRow(waiting, false, "a");
    addDownloadRow(done, true, "b");
    // The unfinished row goes in before the finished one with the same address, so the expected
    // type 1 shows that the first match wins.
    addDownloadRow(both, false, "c1");
    addDownloadRow(both, true, "c2");
    reloadDownloads();
    struct Case {
        QString url;
        qint64 type;
    };
    for (const Case& c : {Case{QStringLiteral("http://127.0.0.1/down/none.m3u8"), 0},
                          Case{waiting, 1}, Case{done, 2}, Case{both, 1}}) {
        auto cell = makeCell(c.url);
        // Starting from the playing type proves that the check writes its result even when no task
        // matches: 3 must become 0, not stay.
        cell->setCellType(3);
        cell->setIsDown(true); // entering download mode checks at once
        EXPECT_EQ(cell->cellType(), c.type) << c.url.toStdString();
    }
}

TEST_F(EpisodeCell, FinishedNoticeFromAWorkerTurnsTheIconOnTheMainQueue) {
    const QString url = QStringLiteral("http://127.0.0.1/down/7.m3u8");
    addDownloadRow(url, false, "7");
    reloadDownloads();
    auto cell = makeCell(url);
    cell->setIsDown(true);
    ASSERT_TRUE(showsIcon(*cell, "ic_download_download"));

    // The task finishes: the list now holds the finished copy.
    clearDownloadRows();
    addDownloadRow(url, true, "7");
    reloadDownloads();
    std::thread worker(
        [] { kit::NotificationCenter::defaultCenter().post(AppNotification::cachemediasuccess); });
    // After the join the post has certainly returned, so the old icon seen next means the update
    // is waiting on the main queue, not that the worker has yet to run.
    worker.join();
    EXPECT_TRUE(showsIcon(*cell, "ic_download_download")) << "not touched off the main thread";
    drainMain();
    EXPECT_TRUE(showsIcon(*cell, "ic_download_ready"));

    // A notice on the main thread is handled at once; a cancelled task leaves no icon.
    clearDownloadRows();
    kit::NotificationCenter::defaultCenter().post(AppNotification::cachemediasuccess);
    EXPECT_EQ(cell->cellType(), 0);
    EXPECT_TRUE(cell->typeImageView().isHidden());
}

TEST_F(EpisodeCell, AReusedCellObservesOnceAndStopsWhenReleased) {
    auto& center = kit::NotificationCenter::defaultCenter();
    // Counts are compared with this baseline, so observers registered elsewhere do not matter.
    const int before = center.observerCount(AppNotification::cachemediasuccess);
    auto cell = makeCell(QStringLiteral("http://127.0.0.1/down/9.m3u8"));
    // Three rounds of reuse would leave three registrations if each entry into download mode
    // simply added one.
    for (int i = 0; i < 3; ++i) {
        cell->prepareForReuse();
        cell->setIsDown(true);
    }
    EXPECT_EQ(center.observerCount(AppNotification::cachemediasuccess), before + 1);

    // One notice, one check: a task added meanwhile shows after exactly one notice.
    addDownloadRow(QStringLiteral("http://127.0.0.1/down/9.m3u8"), false, "9");
    reloadDownloads();
    // Reloading the list does not refresh the cell by itself, so the type stays 0 until the notice
    // is posted.
    EXPECT_EQ(cell->cellType(), 0);
    center.post(AppNotification::cachemediasuccess);
    EXPECT_EQ(cell->cellType(), 1);

    // A worker's notice still in flight when the cell goes is dropped.
    std::thread worker([&] { center.post(AppNotification::cachemediasuccess); });
    worker.join();
    cell.reset();
    EXPECT_EQ(center.observerCount(AppNotification::cachemediasuccess), before);
    // Runs what the worker's notice queued, now that the cell is gone. There is nothing left to
    // compare: the test passes if this work does not touch the released cell.
    drainMain();
}

} // namespace
