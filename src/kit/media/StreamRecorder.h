// Records a stretch of a playing stream into a file without re-encoding: a second reader of the
// same URL (same request headers) copies packets between two stream positions into a container
// chosen by the file's extension (MP4 for ".mp4").
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kit {

class StreamRecorder {
public:
    struct Input {
        QString url; // http, https or a local file (path or file URL)
        QList<QPair<QByteArray, QByteArray>> headers;
        QString tlsCaFile;
        bool tlsVerify = true;
    };

    StreamRecorder();
    // Finishes a running recording as cancel() does.
    ~StreamRecorder();
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    // Starts copying from the last keyframe at or before `fromSeconds`, on a thread of its own.
    // Packets are written once playback has passed them (advance()) or the end is known
    // (stop()); the reader stays a few seconds ahead of playback, so a long press does not
    // download the rest of the title. Returns false (and `error`) when a recording runs, the
    // path is empty or its extension names no container; failures of the input show later as
    // isRecording() false and lastError().
    bool start(const Input& input, double fromSeconds, const QString& path,
               QString* error = nullptr);
    // Playback has reached `seconds` (stream position). Safe from any thread.
    void advance(double seconds);
    // Ends the clip at `untilSeconds` (stream position; packets from there on are left out),
    // writes the trailer and returns when the file is complete. A reader that has not reached
    // the end within a short bound (a stalled request) is cut off: the recording then fails
    // (lastError()) and leaves no file, as does any recording that could not read its whole
    // stretch. Idempotent; safe from any thread.
    void stop(double untilSeconds);
    // Ends at once with what playback has passed (the file is still finished properly).
    void cancel();
    bool isRecording() const;
    // How far the reader has read (stream position, seconds): a stop at or before it finds its
    // end without waiting for the network. Safe from any thread.
    double readPosition() const;
    QString lastError() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kit
