// Clips for the capture tests, made once per test binary with the ffmpeg tool: what a recording
// of the playing stream would have written.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace playertest {

class CaptureClips {
public:
    // 3.5 s and 4.2 s of a moving test picture, 320 × 180; empty texts when ffmpeg failed.
    static const CaptureClips& shared() {
        static const CaptureClips clips;
        return clips;
    }
    QString shortClip; // 3.5 s: a GIF of 120 frames
    QString longClip;  // 4.2 s: 160 frames
    QString error;

private:
    CaptureClips() {
        shortClip = make("short.mp4", "3.5");
        longClip = make("long.mp4", "4.2");
    }
    QString make(const char* name, const char* seconds) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        QProcess process;
        process.start(QStringLiteral("ffmpeg"),
                      {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc=size=320x180:rate=25:duration=%1").arg(seconds),
                       "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            error += QString::fromUtf8(process.readAllStandardError());
            return {};
        }
        return path;
    }
    QTemporaryDir m_dir;
};

} // namespace playertest
