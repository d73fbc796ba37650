// Parsing of the program's command line.
#include "shell/AppCommandLine.h"

#include "kit/core/WebAddress.h"
#include "kit/ui/Screen.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

// Turns the argument list into a plain record of options and offers the checks and helpers that
// act on it. parse() stops at the first problem and leaves its text in `error`, so a caller has to
// look there before using the other fields. Options that take a value consume the next argument
// whatever it looks like: "--home --push" makes "--push" the home folder. useHome() and
// backendOnLoopback() work from the parsed fields, while the payload reader stands alone and
// reports failure through its own error text.
AppCommandLine AppCommandLine::parse(const QStringList& arguments) {
    AppCommandLine line;
    auto value = [&](int& i, const QString& option) -> QString {
        if (i + 1 >= arguments.size()) {
            line.error = QStringLiteral("%1 needs a value").arg(option);
            return {};
        }
        return arguments.at(++i);
    };
    // Starts at 1 because argument 0 is the program's name. value() moves `i` past the value it
    // takes, so the loop does not read that value as an option.
    for (int i = 1; i < arguments.size() && line.error.isEmpty(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("--screen")) {
            const QSize size = kit::ui::Screen::parseSize(value(i, arg));
            if (line.error.isEmpty() && !size.isValid())
                line.error = QStringLiteral("--screen wants WIDTHxHEIGHT, for example 375x812");
            else
                line.screen = size;
        } else if (arg == QLatin1String("--backend")) {
            line.backend = value(i, arg);
            const QUrl url(line.backend);
            // The error is tested first so that a missing value keeps its own message and is not
            // reported as a bad URL.
            if (line.error.isEmpty() && !kit::isWebAddress(url))
                line.error = QStringLiteral("--backend wants an http or https URL");
        } else if (arg == QLatin1String("--home")) {
            line.home = value(i, arg);
        } else if (arg == QLatin1String("--open-url")) {
            line.openUrl = value(i, arg);
        } else if (arg == QLatin1String("--push")) {
            line.pushFile = value(i, arg);
        } else if (arg == QLatin1String("--screenshots")) {
            line.screenshots = value(i, arg);
        } else if (arg == QLatin1String("--deliver-only")) {
            line.deliverOnly = true;
        } else if (arg == QLatin1String("--bench-first-frame")) {
            line.benchFirstFrame = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            line.help = true;
        } else {
            line.error = QStringLiteral("unknown option %1").arg(arg);
        }
    }
    // Checked after the loop, so --deliver-only may stand before or after the option that gives it
    // something to deliver.
    if (line.error.isEmpty() && line.deliverOnly && line.openUrl.isEmpty() &&
        line.pushFile.isEmpty())
        line.error = QStringLiteral("--deliver-only needs --open-url or --push");
    return line;
}

QString AppCommandLine::usage() {
    return QStringLiteral(
        "usage: velmora [--screen WxH] [--backend URL] [--home DIR]\n"
        "               [--open-url URL] [--push FILE.json] [--deliver-only] [--screenshots DIR]\n"
        "  A start whose home has a running instance hands --open-url and --push to it and\n"
        "  exits. --deliver-only never starts a window: it exits with 3 when no instance\n"
        "  answers. In the window, Ctrl+Left, Ctrl+Right and Ctrl+Up turn the device.\n");
}

void AppCommandLine::useHome() const {
    // Not made here: a folder made before the root's first use would keep the usual open mode.
    if (!home.isEmpty())
        qputenv("VELMORA_HOME", QDir(home).absolutePath().toLocal8Bit());
}

bool AppCommandLine::backendOnLoopback() const {
    if (backend.isEmpty())
        return false;
    const QString host = QUrl(backend).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// `error` is written only on failure and never cleared, so pass it in empty. A file holding {}
// also returns an empty object; judge success by the error text, not by the result.
QJsonObject readPushPayloadFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    constexpr qint64 kMaxPayload = 64 * 1024;
    // Asks for one byte more than allowed: 65536 bytes pass, while a 65537th shows that the file
    // is too large without reading the rest of it.
    const QByteArray bytes = file.read(kMaxPayload + 1);
    if (bytes.size() > kMaxPayload) {
        *error = QStringLiteral("%1 is larger than 64 KiB").arg(path);
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Text that does not parse gives a null document, so this one test turns away malformed JSON
    // as well as arrays.
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(path);
        return {};
    }
    return document.object();
}
