// The framing of the instance channel: one JSON object on one line, at most 64 KiB, read from the
// bytes of one connection as they arrive. Nothing after the first line is read.
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <optional>

class InstanceMessageReader {
public:
    static constexpr qsizetype kMaxMessage = 64 * 1024;

    enum class State {
        Reading, // no whole line yet
        Message, // a line arrived: message() reads it
        Refused, // more than kMaxMessage bytes before the line's end
    };

    // Adds bytes that arrived; once the state is Message or Refused, further bytes are ignored.
    State append(const QByteArray& bytes);
    State state() const { return m_state; }

    // The line as a JSON object; nothing when it is not one (or no line arrived).
    std::optional<QJsonObject> message() const;

private:
    QByteArray m_buffer;
    State m_state = State::Reading;
};
