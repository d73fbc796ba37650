// Start-up benchmark: the wall time from starting velmora to its first frame of the home tab and
// to the first frame with the first column's rows and posters drawn,
// against the local backend on 127.0.0.1 (a fresh application root each run), and the same for
// a minimal Qt program that opens one window of the same size. Prints the medians and their
// ratio.
//
//   startup_bench [RUNS]   (default 7; QT_QPA_PLATFORM is offscreen unless already set)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from the start of `program` to its first-frame line and, when `content`, to its
// home-content line; -1 when a line never came.
struct Times {
    double firstFrame = -1;
    double content = -1;
};

Times timeToFirstFrame(const QString& program, const QStringList& arguments, bool content = false) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    Times times;
    if (!process.waitForStarted(10'000))
        return times;
    QByteArray seen;
    while (timer.elapsed() < 40'000) {
        if (!process.waitForReadyRead(40'000))
            break;
        seen += process.readAllStandardOutput();
        const double ms = timer.nsecsElapsed() / 1e6;
        if (times.firstFrame < 0 && seen.contains("first frame"))
            times.firstFrame = ms;
        if (content && seen.contains("home content"))
            times.content = ms;
        if (times.firstFrame >= 0 && (!content || times.content >= 0)) {
            process.waitForFinished(10'000);
            return times;
        }
    }
    process.kill();
    process.waitForFinished();
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    QProcess backend;
    backend.setProcessChannelMode(QProcess::SeparateChannels);
    backend.start(QStringLiteral(BACKEND_EXE), {"--port", "0"});
    if (!backend.waitForStarted() || !backend.waitForReadyRead(10'000)) {
        std::fprintf(stderr, "startup_bench: the backend did not start\n");
        return 1;
    }
    const int port = backend.readLine().trimmed().toInt();
    const QString backendUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    QObject::connect(&backend, &QProcess::readyReadStandardOutput, &backend,
                     [&backend] { backend.readAllStandardOutput(); });

    std::vector<double> app_ms, content_ms, floor_ms;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        const Times a = timeToFirstFrame(
            QStringLiteral(VELMORA_EXE),
            {"--bench-first-frame", "--backend", backendUrl, "--home", home.path()}, true);
        const Times f = timeToFirstFrame(QStringLiteral(FLOOR_EXE), {});
        if (a.firstFrame < 0 || a.content < 0 || f.firstFrame < 0) {
            std::fprintf(stderr, "startup_bench: run %d saw no first frame or no content\n", i + 1);
            backend.kill();
            return 1;
        }
        app_ms.push_back(a.firstFrame);
        content_ms.push_back(a.content);
        floor_ms.push_back(f.firstFrame);
        std::printf("run %d: velmora first frame %.1f ms, home content %.1f ms; floor %.1f ms\n",
                    i + 1, a.firstFrame, a.content, f.firstFrame);
    }
    backend.terminate();
    if (!backend.waitForFinished(3000))
        backend.kill();
    const double a = median(app_ms), c = median(content_ms), f = median(floor_ms);
    std::printf("median over %d runs: velmora %.1f ms to the home tab's first frame (ratio %.2f), "
                "%.1f ms to its first column's rows and posters drawn (ratio %.2f); minimal Qt "
                "window %.1f ms\n",
                runs, a, a / f, c, c / f, f);
    return 0;
}
