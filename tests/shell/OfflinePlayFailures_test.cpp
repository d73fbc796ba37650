// A downloaded copy that fails to play, in the program itself on an X server of its own, clicked
// as a user clicks (我的 → 我的缓存 → the title → ▶ on its episode). As an ordinary user, whose
// local web server cannot have port 80: a playlist unreadable for a while fails the play, and ▶
// on the same screen once it is readable again plays it. A FIFO in place of the playlist fails
// the play as a missing file does, and the window goes on answering and ends at SIGTERM.
#include "DownloadedCopyWindow.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using shelltest::waitReally;

class OfflinePlayFailures : public shelltest::DownloadedCopyWindow {
protected:
    // Whether `image` is the failed copy's screen: landscape (the copy opens in full screen),
    // with the play button a failed episode is left with in its middle: ▶, where a copy that
    // loads or plays shows ❚❚ or nothing, and without the ±15 s buttons on either side of it.
    static bool failedScreen(const QImage& image) {
        return image.width() > image.height() && playButtonShows(image) &&
               !lightAround(image, QPoint(image.width() / 2 - 90, image.height() / 2)) &&
               !lightAround(image, QPoint(image.width() / 2 + 90, image.height() / 2));
    }
    // ▶ in the middle of `image`: the 24-point icon's triangle, (8, 5), (19, 12), (8, 19),
    // centred on the window's middle, light inside and dark outside.
    static bool playButtonShows(const QImage& image) {
        const QPoint origin(image.width() / 2 - 12, image.height() / 2 - 12);
        const auto light = [&](int x, int y) {
            return image.pixelColor(origin + QPoint(x, y)).lightness() > 180;
        };
        return light(10, 12) && light(12, 12) && light(16, 12) && light(10, 8) && light(10, 16) &&
               !light(16, 7) && !light(16, 17) && !light(5, 12) && !light(21, 12);
    }
    // Whether the 9 × 9 points around `at` hold any light pixel (an icon drawn there).
    static bool lightAround(const QImage& image, QPoint at) {
        for (int y = at.y() - 4; y <= at.y() + 4; ++y)
            for (int x = at.x() - 4; x <= at.x() + 4; ++x)
                if (image.pixelColor(x, y).lightness() > 180)
                    return true;
        return false;
    }
    // Waits for the copy's play to end in its failure, which shows as the failed screen (the
    // sign itself: a starved machine may leave a loading window still for seconds). The
    // milliseconds that took, or -1.
    qint64 failureShows(int ms) {
        QElapsedTimer took;
        took.start();
        return waitReally([&] { return failedScreen(picture()); }, ms) ? took.elapsed() : -1;
    }
    // The failed copy's screen shows no picture.
    static void expectFailedScreen(const QImage& image) {
        EXPECT_TRUE(failedScreen(image)) << "not the failed copy's screen";
        EXPECT_FALSE(middleLit(image)) << "a copy that failed shows no picture";
    }
    // A single tap on the picture away from its buttons, in the landscape window.
    QPoint onThePicture() {
        const QRect shown = window();
        return QPoint(shown.width() / 4, shown.height() * 2 / 5);
    }
};

TEST_F(OfflinePlayFailures, PlayAgainPlaysOnceTheCopyIsReadableAgainAsAnOrdinaryUser) {
    ASSERT_TRUE(download()) << m_log.toStdString();
    const QString playlist = copyPlaylist();
    ASSERT_FALSE(playlist.isEmpty()) << "no copy downloaded";
    ASSERT_TRUE(asOrdinaryUser()) << "no ordinary user to run the program as";
    ASSERT_EQ(::chmod(QFile::encodeName(playlist).constData(), 0), 0);
    ASSERT_TRUE(start()) << m_log.toStdString();
    settle();
    openFromMyDownloads(QStringLiteral("unreadable"));
    EXPECT_GE(failureShows(90'000), 0) << "the unreadable copy never failed";
    expectFailedScreen(shot(QStringLiteral("failed")));

    ASSERT_EQ(::chmod(QFile::encodeName(playlist).constData(), 0600), 0);
    // ▶ in the middle of the failed screen. The controls it sits on may have hidden by now: a
    // tap on the picture brings them back, and ▶ is pressed once it shows (a tap on the middle
    // while it does not would only bring it).
    if (!playButtonShows(picture())) {
        click(onThePicture(), false);
        EXPECT_TRUE(waitReally([&] { return playButtonShows(picture()); }, 10'000))
            << "a tap brought no ▶";
        waitReally([] { return false; }, 1000); // past a double tap
    }
    click(QPoint(window().width() / 2, window().height() / 2), false);
    QImage playing;
    EXPECT_TRUE(playsPictures(&playing)) << "▶ again plays no pictures\n"
                                         << m_log.toStdString() << m_window.readAll().toStdString();
    EXPECT_TRUE(middleLit(keep(QStringLiteral("playing_again"), playing))) << "no picture";
    EXPECT_GE(end(), 0);
}

TEST_F(OfflinePlayFailures, AFifoForThePlaylistFailsPromptlyAndLeavesTheWindowWorking) {
    ASSERT_TRUE(download()) << m_log.toStdString();
    const QString playlist = copyPlaylist();
    ASSERT_FALSE(playlist.isEmpty()) << "no copy downloaded";
    ASSERT_TRUE(QFile::remove(playlist));
    ASSERT_EQ(::mkfifo(QFile::encodeName(playlist).constData(), 0600), 0);
    ASSERT_TRUE(start()) << m_log.toStdString();
    settle();
    openFromMyDownloads(QStringLiteral("fifo"));
    // A missing playlist fails in a few seconds; the player's network wait is a minute.
    const qint64 failed = failureShows(30'000);
    EXPECT_GE(failed, 0) << "no failure within 30 s";
    expectFailedScreen(shot(QStringLiteral("failed")));

    // A tap on the picture hides the controls, ▶ with them.
    click(onThePicture(), false);
    EXPECT_TRUE(waitReally([&] { return !playButtonShows(picture()); }, 10'000))
        << "a tap was not answered";
    shot(QStringLiteral("tapped"));

    const qint64 ended = end();
    // A thread held on the FIFO keeps the program from ending at all; an ordinary end took over
    // 4 s on a machine with every CPU busy.
    EXPECT_GE(ended, 0) << "SIGTERM did not end the program";
    EXPECT_LT(ended, 10'000) << "SIGTERM took " << ended << " ms";
}

} // namespace
