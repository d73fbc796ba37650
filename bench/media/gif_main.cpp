// The GIF writer on a recording of the size a capture makes: 10 s of 1080p (H.264 + AAC) turned
// into a GIF at 40 frames a second and a quarter of the size. Prints the time and the process's
// peak resident memory, before and during the writing (the goal: memory that does not grow with
// the clip's length).
#include "ProcessMemory.h"
#include "kit/media/GifWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using bench::peakKilobytes;

bool makeClip(const QString& path, int seconds) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner",
                  "-loglevel",
                  "error",
                  "-nostdin",
                  "-y",
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds),
                  "-f",
                  "lavfi",
                  "-i",
                  QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                  "-c:v",
                  "libx264",
                  "-preset",
                  "ultrafast",
                  "-g",
                  "60",
                  "-pix_fmt",
                  "yuv420p",
                  "-c:a",
                  "aac",
                  "-shortest",
                  path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("record.mp4"));
    if (!makeClip(clip, seconds)) {
        std::fprintf(stderr, "cannot make the clip (is ffmpeg installed?)\n");
        return 1;
    }
    const long before = peakKilobytes();
    kit::GifOptions options;
    options.framesPerSecond = 40;
    options.scale = 0.25;
    QString error;
    QElapsedTimer timer;
    timer.start();
    const QString gif = dir.filePath(QStringLiteral("record.gif"));
    if (!kit::GifWriter::write(clip, gif, options, &error)) {
        std::fprintf(stderr, "GIF failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 ms = timer.elapsed();
    std::printf("clip: %d s of 1920x1080, GIF at 40 fps and scale 0.25 (%lld KB)\n", seconds,
                QFileInfo(gif).size() / 1024);
    std::printf("time: %lld ms\n", ms);
    std::printf("peak memory: %.1f MB before writing, %.1f MB at the end\n", before / 1024.0,
                peakKilobytes() / 1024.0);
    return 0;
}
