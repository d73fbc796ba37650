// InstanceChannel: the local socket of the running instance (under the application root,
// readable only by the user). A second start with --open-url or --push hands its message to the
// running instance through it and exits. One message per connection: a JSON object with
// "open_url" (text) or "push" (object), at most 64 KiB.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;

class InstanceChannel : public QObject {
public:
    using Handler = std::function<void(const QJsonObject& message)>;

    // The socket's path for an application root.
    static QString socketPath(const QString& root);
    // Sends `message` to the instance listening at `path`; false when none answers.
    static bool send(const QString& path, const QJsonObject& message, int timeoutMs = 1000);

    explicit InstanceChannel(Handler handler);
    ~InstanceChannel() override;
    // Listens at `path`, replacing a stale socket left by an instance that died.
    bool listen(const QString& path);

private:
    void accept();
    Handler m_handler;
    std::unique_ptr<QLocalServer> m_server;
};
