// Another process holding a write lock on the home's database while a title plays (a database
// shell with an open write): the program itself on an X server of its own, against its local
// backend on 127.0.0.1, its window clicked as a user clicks. The picture keeps moving and the
// back arrow, which saves the position reached, is answered at once (each statement waited 5 s
// for the lock on the main thread: the picture stood still and the tap waited with it); the
// position is in the database once the lock goes.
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
    image.save(folder + "/database_locked_" + what + ".png");
}

TEST(DatabaseLockedWhilePlaying, TheWindowAnswersAndThePositionIsWrittenOnceTheLockGoes) {
    PlayingProgram p;
    if (!p.start(true)) {
        if (p.failure() == "no Xvfb here")
            GTEST_SKIP() << p.failure();
        FAIL() << p.failure();
    }
    shelltest::XScreen screen(p.x().display());
    ASSERT_TRUE(screen.ok());
    const QRect window = screen.windowTitled("velmora");
    ASSERT_FALSE(window.isEmpty());
    const auto picture = [&] { return screen.grab(window); };
    const QRect whole(QPoint(0, 0), window.size());

    kit::db::Database holder;
    ASSERT_TRUE(holder.open(p.home() + "/Documents/qrx.db"));
    ASSERT_TRUE(holder.exec("BEGIN IMMEDIATE"));

    // The window as it plays, held: the longest it shows one picture, until the tap's answer.
    QImage last = picture();
    keep("playing", last);
    EXPECT_GT(litShare(last, kPicture), 0.5) << "the video's picture shows at the top";
    QElapsedTimer still;
    still.start();
    qint64 longestStill = 0;
    const auto look = [&] {
        const QImage now = picture();
        if (changedShare(last, now, whole) > 0.001) {
            longestStill = std::max(longestStill, still.restart());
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

    const int entries = p.historyEntries();
    const QImage before = picture();
    // The screen going is the answer: the details below the picture move away. The arrow shows
    // with the player's controls, which hide after a few seconds and come back with a tap: the
    // first tap may only bring them (or hide them, on a machine that started playing late).
    QElapsedTimer answered;
    QImage after;
    bool went = false;
    for (int tap = 0; tap < 3 && !went; ++tap) {
        answered.start();
        ASSERT_TRUE(screen.click(window.topLeft() + kBack));
        went = waitReally(
            [&] {
                after = look();
                return changedShare(before, after, kBelowPicture) > 0.1;
            },
            2000);
    }
    if (!went) // the last tap's answer, however late
        went = waitReally(
            [&] {
                after = look();
                return changedShare(before, after, kBelowPicture) > 0.1;
            },
            20'000);
    const qint64 tookMs = answered.elapsed();
    longestStill = std::max(longestStill, still.elapsed());
    keep("answered", after);
    RecordProperty("answered_ms", int(tookMs));
    RecordProperty("longest_still_ms", int(longestStill));
    ASSERT_TRUE(went) << "the back arrow was never answered";
    // The 250 ms the window may take, with room for a machine whose every CPU is busy (a tap
    // there took 1,061 ms to show its answer in these looks); the lock held it for 5 s a
    // statement.
    EXPECT_LT(tookMs, 2000) << "the back arrow was answered after " << tookMs << " ms";
    EXPECT_LT(longestStill, 2000) << "the picture stood still for " << longestStill << " ms";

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
