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
    // Waits for the play screen to turn the window landscape (the copy opens in full screen) and
    // for the play to end in its failure: the loading indicator moves until then, so the window
    // stands still only once the failure shows. The milliseconds that took, or -1.
    qint64 failureShows(int ms) {
        QElapsedTimer took;
        took.start();
        if (!waitReally([&] { return window().width() > window().height(); }, ms))
            return -1;
        return standsStill(int(ms - took.elapsed())) ? took.elapsed() : -1;
    }
    // The failed copy's screen: full screen (landscape), and no picture in its middle.
    static void expectFailedScreen(const QImage& image) {
        EXPECT_GT(image.width(), image.height()) << "the copy's screen is landscape";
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
    // ▶ in the middle of the failed screen. The controls it sits on may have hidden by now, and a
    // tap then only shows them, after which the window stands still (a load never does): a
    // second tap presses it.
    const QPoint playButton(window().width() / 2, window().height() / 2);
    click(playButton, false);
    waitReally([] { return false; }, 1000); // past a double tap
    if (standsStill(3000))
        click(playButton, false);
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
    const QImage before = shot(QStringLiteral("failed"));
    expectFailedScreen(before);

    // A tap on the picture shows or hides the controls.
    click(onThePicture(), false);
    EXPECT_TRUE(waitReally([&] { return picture() != before; }, 10'000))
        << "a tap was not answered";
    shot(QStringLiteral("tapped"));

    const qint64 ended = end();
    EXPECT_GE(ended, 0) << "SIGTERM did not end the program";
    EXPECT_LT(ended, 3000) << "SIGTERM took " << ended << " ms";
}

} // namespace
