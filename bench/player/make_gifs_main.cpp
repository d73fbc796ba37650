// The GIF maker of the capture flow on a 10 s 1280 × 720 recording, beside the ffmpeg tool
// running the same chain (40 frames a second, a quarter of the size, one palette for the clip,
// mapped to it, GIF muxer looping for ever) in the same run: medians of several runs and their
// ratio (goal: at most 1.1), with the process's peak memory. Then how long stopRecord holds the
// main thread at the end of a 10 s recording of a playing 1280 × 720 HLS title.
//
//   velmora_bench_make_gifs [RUNS]
#include "PlayBench.h"
#include "ProcessMemory.h"

#include "kit/media/MpvMoviePlayer.h"
#include "player/MakeGifs.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace playbench;

using bench::peakKilobytes;

bool ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    return process.waitForFinished(300000) && process.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_MPV_AO", "null");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("record.mp4"));
    if (!ffmpeg({"-f",   "lavfi",   "-i",        "testsrc2=size=1280x720:rate=30:duration=10",
                 "-f",   "lavfi",   "-i",        "sine=frequency=440:duration=10",
                 "-c:v", "libx264", "-preset",   "ultrafast",
                 "-g",   "60",      "-pix_fmt",  "yuv420p",
                 "-c:a", "aac",     "-shortest", clip})) {
        std::fprintf(stderr, "cannot make the clip (is ffmpeg installed?)\n");
        return 1;
    }
    const QString ours = dir.filePath(QStringLiteral("record.gif"));
    const QString theirs = dir.filePath(QStringLiteral("tool.gif"));
    const long before = peakKilobytes();
    std::vector<double> oursMs, toolMs;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!MakeGifs::makeGif(clip, ours, 25)) {
            std::fprintf(stderr, "MakeGifs failed\n");
            return 1;
        }
        oursMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        if (!ffmpeg({"-i", clip, "-filter_complex",
                     "fps=40,scale=iw/4:ih/4:flags=lanczos,split[a][b];"
                     "[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=bayer",
                     "-loop", "0", "-f", "gif", theirs})) {
            std::fprintf(stderr, "the ffmpeg tool failed\n");
            return 1;
        }
        toolMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double a = median(oursMs), b = median(toolMs);
    std::printf("GIF of 10 s 1280x720 at 40 fps, scale 0.25: MakeGifs %.0f ms (%lld KB), ffmpeg "
                "tool %.0f ms (%lld KB), ratio %.2f (goal <= 1.1), median of %d\n",
                a, QFileInfo(ours).size() / 1024, b, QFileInfo(theirs).size() / 1024, a / b, runs);
    std::printf("peak memory: %.1f MB before, %.1f MB after the GIFs\n", before / 1024.0,
                peakKilobytes() / 1024.0);

    // stopRecord at the end of a 10 s recording of a playing title.
    const auto& title = testsupport::HlsFixture::fiftyMegabytes();
    testsupport::TestMediaServer server(testsupport::HlsFixture::root());
    kit::MpvMoviePlayer player(QString::fromStdString(server.url(title.urlPath())),
                               kit::MoviePlayerOptions());
    player.setShouldAutoplay(true);
    player.prepareToPlay();
    if (!spinUntil([&] { return player.isPlaying() && player.currentPlaybackTime() > 0.5; }, 30000,
                   5)) {
        std::fprintf(stderr, "the title did not play\n");
        return 1;
    }
    const QString recording = dir.filePath(QStringLiteral("ten.mp4"));
    const double from = player.currentPlaybackTime();
    player.startRecordWithFileName(recording);
    if (!player.isRecording() ||
        !spinUntil([&] { return player.currentPlaybackTime() >= from + 10; }, 60000, 5)) {
        std::fprintf(stderr, "the recording did not run for 10 s\n");
        return 1;
    }
    QElapsedTimer held;
    held.start();
    player.stopRecord();
    const double heldMs = double(held.nsecsElapsed()) / 1e6;
    std::printf("stopRecord after 10 s of 1280x720: held the main thread %.1f ms (file %lld KB)\n",
                heldMs, QFileInfo(recording).size() / 1024);
    player.shutdown();
    server.stop();
    return 0;
}
