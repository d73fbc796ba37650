// Times a first-start download of a 100-segment HLS title from a loopback server (the local file
// server) against `ffmpeg -i URL -c copy` of the same playlist from the same server, and prints
// the ratio of the medians. Two comparisons: the download inside this process (from the task's
// addition to its completion) and the whole helper process (start-up included) against the
// whole ffmpeg process. Then a title of about 50 MB: the first-start download in this process
// against `curl` fetching the playlist and the same segments one at a time over one keep-alive
// connection into files (the floor for a first start, which runs one transfer at a time).
// Usage: bench_download_vs_ffmpeg [rounds]
#include "download/DownloadEnvironment.h"
#include "download/MediaCacheManager.h"
#include "download/MediaHttpClient.h"
#include "kit/core/NotificationCenter.h"
#include "kit/net/LocalFileServer.h"
#include "support/HlsFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

class BenchEnvironment : public StoredDownloadEnvironment {
public:
    int netType() const override { return WiFi; }
    QString nowSecret() const override { return {}; }
    QString playRef() const override { return QStringLiteral("r"); }
    void showToast(const QString&) override {}
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double runProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
    QElapsedTimer t;
    QProcess p;
    p.setProcessEnvironment(env);
    t.start();
    p.start(program, args);
    p.waitForFinished(120000);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     p.readAllStandardError().constData());
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("VELMORA_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    const auto& fixture = testsupport::HlsFixture::hundredSegments();
    kit::LocalFileServer server(testsupport::HlsFixture::root(), {0});
    if (!server.start())
        return 1;
    const QString url = QStringLiteral("http://%1%2")
                            .arg(server.hostText(), QString::fromStdString(fixture.urlPath()));
    BenchEnvironment env;
    DownloadEnvironment::setCurrent(&env);
    auto& manager = MediaCacheManager::manager();

    std::vector<double> inProcess, helper, ffmpeg;
    for (int i = 0; i < rounds; ++i) {
        // In this process: from the addition to "cachemediasuccess".
        bool done = false;
        kit::Observations obs(&done);
        obs.observe(QStringLiteral("cachemediasuccess"), [&] { done = true; });
        QElapsedTimer t;
        t.start();
        manager.addCacheTaskWithDownUrl(url, QStringLiteral("第%1集").arg(i),
                                        QStringLiteral("Bench"), QStringLiteral("1"));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        inProcess.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        // Whole processes, each into a fresh folder.
        QTemporaryDir scratch;
        QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
        penv.insert(QStringLiteral("VELMORA_HOME"), scratch.path());
        helper.push_back(runProcess(
            QStringLiteral(DOWNLOAD_HELPER_PATH),
            {url, QStringLiteral("Bench"), QStringLiteral("1"), QStringLiteral("r")}, penv));
        ffmpeg.push_back(runProcess(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), url,
             QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
             QStringLiteral("mpegts"), scratch.path() + QStringLiteral("/out.ts")},
            penv));
    }
    const double a = median(inProcess), h = median(helper), f = median(ffmpeg);
    std::printf("100-segment title over loopback, median of %d rounds\n", rounds);
    std::printf("  download in process (add -> finished): %8.1f ms\n", a);
    std::printf("  download helper process (whole run):   %8.1f ms\n", h);
    std::printf("  ffmpeg -i URL -c copy (whole run):     %8.1f ms\n", f);
    std::printf("  ratio in-process / ffmpeg:  %.2f (goal <= 1.0)\n", a / f);
    std::printf("  ratio process / ffmpeg:     %.2f\n", h / f);

    // About 50 MB, first start against curl over one connection.
    const auto& large = testsupport::HlsFixture::fiftyMegabytes();
    const QString largeUrl = QStringLiteral("http://%1%2")
                                 .arg(server.hostText(), QString::fromStdString(large.urlPath()));
    QStringList segmentUrls;
    {
        QFile playlist(QString::fromStdString(large.file.string()));
        playlist.open(QIODevice::ReadOnly);
        const QString base = largeUrl.left(largeUrl.lastIndexOf('/') + 1);
        for (const QByteArray& line : playlist.readAll().split('\n'))
            if (!line.isEmpty() && !line.startsWith('#'))
                segmentUrls << base + QString::fromUtf8(line.trimmed());
    }
    const qint64 bytes = [&] {
        qint64 total = 0;
        for (const auto& entry : std::filesystem::directory_iterator(large.dir))
            if (entry.path().extension() == ".ts")
                total += static_cast<qint64>(entry.file_size());
        return total;
    }();
    std::vector<double> largeInProcess, curl, curlDiscard;
    for (int i = 0; i < rounds; ++i) {
        bool done = false;
        kit::Observations obs(&done);
        obs.observe(QStringLiteral("cachemediasuccess"), [&] { done = true; });
        QElapsedTimer t;
        t.start();
        manager.addCacheTaskWithDownUrl(largeUrl, QStringLiteral("第%1集").arg(i),
                                        QStringLiteral("Large"), QStringLiteral("2"));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        largeInProcess.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        manager.downloadCancelWithModel(manager.downLoadArray().back());

        QTemporaryDir scratch;
        QStringList args{QStringLiteral("-sS"),
                         QStringLiteral("--fail"),
                         QStringLiteral("-H"),
                         QStringLiteral("Referer: r"),
                         QStringLiteral("-o"),
                         scratch.path() + QStringLiteral("/index.m3u8"),
                         largeUrl};
        for (int s = 0; s < segmentUrls.size(); ++s)
            args << QStringLiteral("-o") << scratch.path() + QStringLiteral("/id%1.ts").arg(s)
                 << segmentUrls[s];
        curl.push_back(
            runProcess(QStringLiteral("curl"), args, QProcessEnvironment::systemEnvironment()));
        // The same without writing files: the network part alone.
        for (int k = 0; k + 1 < args.size(); ++k)
            if (args[k] == QLatin1String("-o"))
                args[k + 1] = QStringLiteral("/dev/null");
        curlDiscard.push_back(
            runProcess(QStringLiteral("curl"), args, QProcessEnvironment::systemEnvironment()));
    }
    // The task's download client alone, the same requests in the same order: what the task
    // adds on top of its transfers.
    std::vector<double> clientOnly;
    for (int i = 0; i < rounds; ++i) {
        QTemporaryDir scratch;
        MediaHttpClient client(50);
        QElapsedTimer t;
        t.start();
        QByteArray pl;
        client.get(largeUrl, QStringLiteral("r"), &pl);
        for (int s = 0; s < segmentUrls.size(); ++s)
            client.download(segmentUrls[s], QStringLiteral("r"),
                            scratch.path() + QStringLiteral("/id%1.ts").arg(s), {});
        clientOnly.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    const double l = median(largeInProcess), c = median(curl), d = median(curlDiscard);
    std::printf("%lld-segment title of %.1f MB over loopback, median of %d rounds\n",
                static_cast<long long>(segmentUrls.size()), static_cast<double>(bytes) / 1e6,
                rounds);
    std::printf("  download in process (add -> finished): %8.1f ms\n", l);
    std::printf("  its download client alone:             %8.1f ms\n", median(clientOnly));
    std::printf("  curl, one connection, one at a time:   %8.1f ms\n", c);
    std::printf("  curl as above, bodies discarded:       %8.1f ms\n", d);
    std::printf("  ratio in-process / curl:    %.2f (goal <= 1.3)\n", l / c);
    std::printf("  ratio in-process / curl discarding:  %.2f\n", l / d);
    server.stop();
    return 0;
}
