// velmora-backend: the local backend for development and tests.
//   velmora-backend [--port N] [--media DIR] [--data DIR] [--state FILE] [--cert PEM --key PEM]
// Prints the port it listens on (127.0.0.1) as its first line, then serves until killed.
#include "BackendServer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}
} // namespace

int main(int argc, char** argv) {
    // The pictures under /static/ are drawn with text, which needs the GUI side of Qt; no
    // window is ever shown, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder Qt warns on the console, where the caller reads the port.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = QDir::tempPath().toLocal8Bit() + "/velmora-backend-runtime-" +
                                   QByteArray::number(getuid());
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local backend for velmora"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                      QStringLiteral("N"), QStringLiteral("8360")});
    parser.addOption({QStringLiteral("media"), QStringLiteral("HLS folder served under /media/."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("open-media"),
                      QStringLiteral("Serve media without the referer and play-key checks.")});
    parser.addOption(
        {QStringLiteral("data"), QStringLiteral("Catalogue folder."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("state"),
                      QStringLiteral("Keep what users do in this file from run to run."),
                      QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("cert"), QStringLiteral("TLS certificate (PEM)."), QStringLiteral("PEM")});
    parser.addOption(
        {QStringLiteral("key"), QStringLiteral("TLS private key (PEM)."), QStringLiteral("PEM")});
    parser.process(app);

    backend::BackendOptions options;
    options.mediaDir = parser.value(QStringLiteral("media"));
    options.dataDir = parser.value(QStringLiteral("data"));
    options.openMedia = parser.isSet(QStringLiteral("open-media"));
    options.certFile = parser.value(QStringLiteral("cert"));
    options.keyFile = parser.value(QStringLiteral("key"));
    options.stateFile = parser.value(QStringLiteral("state"));
    backend::BackendServer server(options);
    // One line per request on standard error: the path and the decrypted parameters, with the
    // device identifiers, phone numbers and codes masked.
    server.setRequestObserver([](const backend::LoggedRequest& r) {
        QJsonValue shown = r.params;
        if (shown.isObject()) {
            QJsonObject o = shown.toObject();
            for (const char* key : {"old_key", "new_key", "mobile", "captcha", "contact_number"})
                if (o.contains(QLatin1String(key)))
                    o.insert(QLatin1String(key), QStringLiteral("***"));
            shown = o;
        }
        const QByteArray params =
            shown.isUndefined() ? QByteArray("-")
                                : QJsonDocument(QJsonArray{shown}).toJson(QJsonDocument::Compact);
        std::fprintf(stderr, "%s %s %s\n", r.method.c_str(), r.path.c_str(), params.constData());
    });
    const int port = server.start(parser.value(QStringLiteral("port")).toInt());
    if (port < 0) {
        std::fprintf(stderr, "velmora-backend: cannot listen on 127.0.0.1:%s\n",
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!g_stop) {
        // The log serves /__control/log; a long-running process keeps only a bounded tail.
        if (server.requestLog().size() > 2000)
            server.clearLog();
        struct timespec ts {
            0, 200'000'000
        };
        nanosleep(&ts, nullptr);
    }
    server.stop();
    return 0;
}
