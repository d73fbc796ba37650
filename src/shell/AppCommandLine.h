// AppCommandLine: what the program's command line asks for. On this platform it plays the
// operating system's part: the screen size, the backend (fallback host), the application root,
// and a deep link or a push payload to deliver (to the running instance when there is one).
#pragma once

#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>

struct AppCommandLine {
    QSize screen{375, 812};
    QString backend;              // --backend URL
    QString home;                 // --home DIR
    QString openUrl;              // --open-url URL
    QString pushFile;             // --push FILE.json
    QString screenshots;          // --screenshots DIR
    bool benchFirstFrame = false; // --bench-first-frame: print when the home tab is drawn, quit
    bool deliverOnly = false;     // --deliver-only: hand over to the running instance or exit 3
    QString error;                // set when the command line does not parse
    bool help = false;

    static AppCommandLine parse(const QStringList& arguments);
    static QString usage();
    // Exit status of --deliver-only when no instance answers.
    static constexpr int kNoInstance = 3;

    // Names this process's application root as --home asks (VELMORA_HOME, made absolute); the
    // root is made at its first use, private to the user, as any new root is.
    void useHome() const;

    // The backend named on the command line is on this machine (a loopback address or
    // "localhost"): it is reachable without any network interface.
    bool backendOnLoopback() const;
};

// Reads a push payload file: a JSON object, at most 64 KiB. Sets `error` on failure.
QJsonObject readPushPayloadFile(const QString& path, QString* error);
