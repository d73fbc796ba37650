// InstanceChannel: the local socket of the running instance (under the application root,
// readable only by the user). A second start asks there first: when an instance answers, the
// start hands its message over and exits, so that one home never has two windows; when none
// answers, a socket file left by an instance that died is taken over.
//
// One message per connection: a JSON object ("open_url" text, "push" object, or neither for a
// plain start) on one line, at most 64 KiB. The connection is closed after the message, and a
// connection that has not finished its message within the time-out (on the kit clock) is closed.
// Only a socket at the path is ever taken over: anything else there ends the start untouched.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLocalServer;

class InstanceChannel : public QObject {
public:
    using Handler = std::function<void(const QJsonObject& message)>;
    enum class ListenResult {
        Listening,
        InstanceAnswers,
        NotASocket, // something else is at the path (a folder, a file, a link): left alone
        Failed,     // no listening (say a path too long for a socket address); nothing removed
    };
    enum class SendResult {
        Delivered,
        NoInstance,
        TooLarge, // the message's line is longer than the channel takes: nothing was sent
    };

    // The socket's path for an application root.
    static QString socketPath(const QString& root);
    // The line `message` travels as, without its end; a message whose line is longer than
    // InstanceMessageReader::kMaxMessage is refused.
    static QByteArray line(const QJsonObject& message);
    // Sends `message` to the instance listening at `path`.
    static SendResult send(const QString& path, const QJsonObject& message, int timeoutMs = 1000);
    // Whether an instance accepts connections at `path`.
    static bool instanceAnswers(const QString& path, int timeoutMs = 500);

    explicit InstanceChannel(Handler handler, std::int64_t messageTimeoutMs = 2000);
    ~InstanceChannel() override;
    // Listens at `path`. A socket there is removed only when no instance answers at it.
    ListenResult listen(const QString& path);

private:
    struct Connection;
    void accept();
    void finish(const std::shared_ptr<Connection>& connection);

    Handler m_handler;
    std::int64_t m_timeoutMs;
    std::unique_ptr<QLocalServer> m_server;
};
