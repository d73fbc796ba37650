// Start-up benchmark: the wall time from starting velmora to its first frame of the home tab,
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

// Milliseconds from the start of `program` to its first-frame line; -1 when it never came.
double timeToFirstFrame(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted(10'000))
        return -1;
    QByteArray seen;
    while (timer.elapsed() < 30'000) {
        if (!process.waitForReadyRead(30'000))
            break;
        seen += process.readAllStandardOutput();
        if (seen.contains("first frame")) {
            const double ms = timer.nsecsElapsed() / 1e6;
            process.waitForFinished(10'000);
            return ms;
        }
    }
    process.kill();
    process.waitForFinished();
    return -1;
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

    std::vector<double> app_ms, floor_ms;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        const double a = timeToFirstFrame(QStringLiteral(VELMORA_EXE),
                                          {"--bench-first-frame", "--backend", backendUrl,
                                           "--home", home.path()});
        const double f = timeToFirstFrame(QStringLiteral(FLOOR_EXE), {});
        if (a < 0 || f < 0) {
            std::fprintf(stderr, "startup_bench: run %d saw no first frame\n", i + 1);
            backend.kill();
            return 1;
        }
        app_ms.push_back(a);
        floor_ms.push_back(f);
        std::printf("run %d: velmora %.1f ms, floor %.1f ms\n", i + 1, a, f);
    }
    backend.terminate();
    if (!backend.waitForFinished(3000))
        backend.kill();
    const double a = median(app_ms), f = median(floor_ms);
    std::printf("median over %d runs: velmora %.1f ms to the home tab's first frame, "
                "minimal Qt window %.1f ms; ratio %.2f\n",
                runs, a, f, a / f);
    return 0;
}
