// Another process holding a write lock on the home's database while a title plays (a database
// shell with an open write): the program itself on an X server of its own, against its local
// backend on 127.0.0.1, its window clicked as a user clicks. The picture keeps moving and the
// back arrow, which saves the position reached, is answered as soon as in a run without the lock
// (each statement waited 5 s for the lock on the main thread: the picture stood still and the
// tap waited with it); the position is in the database once the lock goes.
#include "PlayingProgram.h"

#include "kit/db/Database.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using shelltest::kTitle;
using shelltest::PlayingProgram;
using shelltest::storedSeconds;
using shelltest::waitReally;

// Where a finger goes in the 375 × 812 window, in points (the window's pixels).
const QPoint kBack(22, 66); // the play screen's back arrow, over the picture's top left
// Below the picture: the title's details, which stand still until the screen goes.
const QRect kBelowPicture(0, 300, 375, 400);
// The picture of the title playing, upright.
const QRect kPicture(0, 44, 375, 211);

// The share of the pixels of `area` (every third) that differ between `a` and `b`.
double changedShare(const QImage& a, const QImage& b, const QRect& area) {
    if (a.isNull() || a.size() != b.size())
        return 1;
    int changed = 0, all = 0;
    for (int y = area.top(); y < area.bottom() && y < a.height(); y += 3)
        for (int x = area.left(); x < area.right() && x < a.width(); x += 3, ++all)
            changed +=
                std::abs(QColor(a.pixel(x, y)).lightness() - QColor(b.pixel(x, y)).lightness()) > 8;
    return all > 0 ? double(changed) / all : 0;
}

// The share of the pixels of `area` (every third) that are not black.
double litShare(const QImage& image, const QRect& area) {
    int lit = 0, all = 0;
    for (int y = area.top(); y < area.bottom() && y < image.height(); y += 3)
        for (int x = area.left(); x < area.right() && x < image.width(); x += 3, ++all)
            lit += QColor(image.pixel(x, y)).lightness() > 25;
    return all > 0 ? double(lit) / all : 0;
}

void keep(const QString& what, const QImage& image) {
    const QString folder = QStringLiteral(VELMORA_TEST_BINARY_DIR) + "/screenshots/shell";
    QDir().mkpath(folder);
    image.save(folder + "/database_lock_" + what + ".png");
}

// The back arrow tapped while the title plays, after two seconds of looks at the playing window:
// how long the tap took to be answered, and the longest the window showed one picture meanwhile.
struct BackTap {
    bool went = false;
    qint64 answeredMs = -1;
    qint64 longestStillMs = 0;
};

BackTap leaveByTheBackArrow(shelltest::XScreen& screen, const QRect& window, const QString& when) {
    const auto picture = [&] { return screen.grab(window); };
    const QRect whole(QPoint(0, 0), window.size());
    BackTap tap;
    QImage last = picture();
    keep(when + "_playing", last);
    EXPECT_GT(litShare(last, kPicture), 0.5) << when.toStdString() << ": no picture at the top";
    QElapsedTimer still;
    still.start();
    const auto look = [&] {
        const QImage now = picture();
        if (changedShare(last, now, whole) > 0.001) {
            tap.longestStillMs = std::max(tap.longestStillMs, still.restart());
            last = now;
        }
        return now;
    };
    waitReally(
        [&] {
            look();
            return false;
        },
        2000);

    const QImage before = picture();
    // The screen going is the answer: the details below the picture move away. The arrow shows
    // with the player's controls, which hide after a few seconds and come back with a tap: the
    // first tap may only bring them (or hide them, on a machine that started playing late).
    QElapsedTimer answered;
    QImage after;
    const auto gone = [&] {
        after = look();
        return changedShare(before, after, kBelowPicture) > 0.1;
    };
    for (int n = 0; n < 3 && !tap.went; ++n) {
        answered.start();
        EXPECT_TRUE(screen.click(window.topLeft() + kBack));
        tap.went = waitReally(gone, 2000);
    }
    if (!tap.went) // the last tap's answer, however late
        tap.went = waitReally(gone, 20'000);
    tap.answeredMs = answered.elapsed();
    tap.longestStillMs = std::max(tap.longestStillMs, still.elapsed());
    keep(when + "_answered", after);
    return tap;
}

TEST(DatabaseLockedWhilePlaying, TheWindowAnswersAsWithoutTheLockAndThePositionIsWrittenLater) {
    // The same tap in a run without the lock first: what answering it takes on this machine as
    // loaded as it is now.
    qint64 unlockedMs = -1;
    {
        PlayingProgram free;
        if (!free.start(true)) {
            if (free.failure() == "no Xvfb here")
                GTEST_SKIP() << free.failure();
            FAIL() << free.failure();
        }
        shelltest::XScreen screen(free.x().display());
        ASSERT_TRUE(screen.ok());
        const QRect window = screen.windowTitled("velmora");
        ASSERT_FALSE(window.isEmpty());
        const BackTap tap = leaveByTheBackArrow(screen, window, QStringLiteral("not_held"));
        ASSERT_TRUE(tap.went) << "without the lock, the back arrow was never answered";
        unlockedMs = tap.answeredMs;
        RecordProperty("unlocked_answered_ms", int(unlockedMs));
        free.end([&] { return shelltest::closeWindowTitled(free.x().display(), "velmora"); });
    }

    PlayingProgram p;
    ASSERT_TRUE(p.start(true)) << p.failure();
    shelltest::XScreen screen(p.x().display());
    ASSERT_TRUE(screen.ok());
    const QRect window = screen.windowTitled("velmora");
    ASSERT_FALSE(window.isEmpty());

    kit::db::Database holder;
    ASSERT_TRUE(holder.open(p.home() + "/Documents/qrx.db"));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));
    const int entries = p.historyEntries();
    const BackTap tap = leaveByTheBackArrow(screen, window, QStringLiteral("held"));
    RecordProperty("answered_ms", int(tap.answeredMs));
    RecordProperty("longest_still_ms", int(tap.longestStillMs));
    ASSERT_TRUE(tap.went) << "the back arrow was never answered";
    // The tap waits on nothing the lock holds: each statement that waits for the lock (5 s once,
    // 1 s would be as wrong) shows here as the difference. A loaded machine spreads the same tap
    // over a wider range (773 ms unlocked, then 1,205 ms locked, beside stress -c 8; 236 ms, then
    // 661 ms beside three other window tests), so the room grows with what the tap took unlocked
    // and is never less than 600 ms; a 1 s wait still adds more than it (605 ms, 1,521 ms).
    const qint64 room = std::max<qint64>(600, 300 + unlockedMs / 2);
    EXPECT_LE(tap.answeredMs, unlockedMs + room)
        << "the back arrow was answered after " << tap.answeredMs << " ms, without the lock after "
        << unlockedMs << " ms";
    // Room for a machine whose every CPU is busy; the lock held the picture for 5 s a statement.
    EXPECT_LT(tap.longestStillMs, 2000)
        << "the picture stood still for " << tap.longestStillMs << " ms";

    // The position the leaving saved, as its history entry told the backend.
    ASSERT_TRUE(waitReally([&] { return p.historyEntries() > entries; }, 20'000));
    const qint64 left = qint64(std::floor(p.lastHistorySeconds()));
    ASSERT_GE(left, 3);
    EXPECT_LT(storedSeconds(p.home(), kTitle), left - 1) << "written while the lock was held";
    ASSERT_TRUE(holder.rollback());
    holder.close();
    EXPECT_TRUE(
        waitReally([&] { return std::abs(storedSeconds(p.home(), kTitle) - left) <= 1; }, 10'000))
        << "stored " << storedSeconds(p.home(), kTitle) << " s, left at " << left << " s";

    const auto took =
        p.end([&] { return shelltest::closeWindowTitled(p.x().display(), "velmora"); });
    ASSERT_TRUE(took) << "the program did not end";
    EXPECT_NE(p.errors().find("writes are kept"), std::string::npos) << p.errors();
    EXPECT_NE(p.errors().find("kept writes written"), std::string::npos) << p.errors();
}

} // namespace
