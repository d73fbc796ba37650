// Time from prepare to the first video frame of the local encrypted HLS fixture, for the movie
// player and for Debian's mpv opening the same URL with no video output (whole process). Prints
// the medians and their ratio (goal: at most 1.2).
#include "kit/core/NestedWait.h"
#include "kit/media/MpvMoviePlayer.h"
#include "support/HlsFixture.h"
#include "support/TestMediaServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* kReferer = "https://velmora.test/bench";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Milliseconds from prepareToPlay() to the first rendered frame; `withCreate` adds the engine's
// creation. Negative on failure.
double ourFirstFrame(const QString& url, bool withCreate) {
    QElapsedTimer timer;
    timer.start();
    kit::MoviePlayerOptions options;
    options.setFormatOption(QStringLiteral("headers"), QStringLiteral("referer:%1").arg(kReferer));
    kit::MpvMoviePlayer player(url, options);
    bool first = false;
    player.addObserver(&first, kit::MovieNotification::FirstVideoFrameRendered,
                       [&](const kit::MovieNotice&) { first = true; });
    player.setShouldAutoplay(true);
    if (!withCreate)
        timer.restart();
    player.prepareToPlay();
    if (!kit::waitUntil([&] { return first; }, 20000))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Whole mpv process until it has shown one frame to its null output and quit.
// `lean` also leaves out mpv's scripts and on-screen display, as the movie player does.
double mpvFirstFrame(const QString& mpv, const QString& url, bool lean) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    QStringList args{"--no-config",
                     "--vo=null",
                     "--ao=null",
                     "--ytdl=no",
                     "--frames=1",
                     "--really-quiet",
                     QStringLiteral("--referrer=%1").arg(kReferer)};
    if (lean)
        args << "--load-scripts=no"
             << "--osc=no"
             << "--osd-level=0";
    process.start(mpv, args << url);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VELMORA_MPV_AO", "null"); // as mpv's --ao=null
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;

    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (mpv.isEmpty()) {
        std::fprintf(stderr, "mpv is not installed (run bench/media/run.sh)\n");
        return 2;
    }
    const auto& fixture = testsupport::HlsFixture::encrypted();
    testsupport::TestMediaServer server(testsupport::HlsFixture::root());
    server.setRequiredReferer(kReferer);
    const QString url = QString::fromStdString(server.url(fixture.urlPath()));

    // One warm-up each: file cache, library loading, the server's first connection.
    ourFirstFrame(url, true);
    mpvFirstFrame(mpv, url, false);
    std::vector<double> ours, oursWithCreate, theirs, theirsLean;
    for (int i = 0; i < runs; ++i) {
        const double a = ourFirstFrame(url, false);
        const double b = ourFirstFrame(url, true);
        const double c = mpvFirstFrame(mpv, url, false);
        const double d = mpvFirstFrame(mpv, url, true);
        if (a < 0 || b < 0 || c < 0 || d < 0) {
            std::fprintf(stderr, "run %d failed (%.1f %.1f %.1f %.1f)\n", i, a, b, c, d);
            return 1;
        }
        theirsLean.push_back(d);
        ours.push_back(a);
        oursWithCreate.push_back(b);
        theirs.push_back(c);
    }
    const double o = median(ours), ow = median(oursWithCreate), m = median(theirs),
                 ml = median(theirsLean);
    std::printf("first video frame of the local AES-128 HLS fixture, median of %d runs\n", runs);
    std::printf("  movie player, prepare to first frame:        %8.1f ms\n", o);
    std::printf("  movie player, creation to first frame:       %8.1f ms\n", ow);
    std::printf("  mpv --vo=null --frames=1, whole process:     %8.1f ms\n", m);
    std::printf("  ratio (prepare to first frame / mpv):        %8.2f (goal <= 1.2)\n", o / m);
    std::printf("  mpv, also without scripts and OSD:           %8.1f ms\n", ml);
    std::printf("  ratio (creation to first frame / mpv):       %8.2f\n", ow / m);
    std::printf("  ratio (creation to first frame / lean mpv):  %8.2f\n", ow / ml);
    return 0;
}
