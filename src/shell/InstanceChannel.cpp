// The running instance's local socket.
#include "shell/InstanceChannel.h"

#include "shell/InstanceMessageReader.h"

#include "kit/core/DispatchQueue.h"
#include "kit/core/Timer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <sys/stat.h>

struct InstanceChannel::Connection {
    QPointer<QLocalSocket> socket;
    InstanceMessageReader reader;
    std::shared_ptr<kit::OneShot> deadline;
    bool done = false;
};

QString InstanceChannel::socketPath(const QString& root) {
    return QDir(root).absoluteFilePath(QStringLiteral("velmora.sock"));
}

QByteArray InstanceChannel::line(const QJsonObject& message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

InstanceChannel::SendResult InstanceChannel::send(const QString& path, const QJsonObject& message,
                                                  int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return SendResult::NoInstance;
    // The instance drops a longer line after reading it: the sender tells instead.
    const QByteArray text = line(message);
    if (text.size() > InstanceMessageReader::kMaxMessage) {
        socket.abort();
        return SendResult::TooLarge;
    }
    // One write, waited for to its last byte: a wait returns after the first chunk, and the
    // disconnect that follows could drop the rest (the line's end with it).
    socket.write(text + '\n');
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return SendResult::NoInstance;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return SendResult::Delivered;
}

bool InstanceChannel::instanceAnswers(const QString& path, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answered = socket.waitForConnected(timeoutMs);
    socket.abort();
    return answered;
}

InstanceChannel::InstanceChannel(Handler handler, std::int64_t messageTimeoutMs)
    : m_handler(std::move(handler)), m_timeoutMs(messageTimeoutMs) {}

InstanceChannel::~InstanceChannel() {
    if (m_server)
        m_server->close();
}

InstanceChannel::ListenResult InstanceChannel::listen(const QString& path) {
    // Ask before listening: with access options Qt binds beside the path and renames its socket
    // over whatever is there, a running instance's socket included. Only a socket is ever
    // replaced: whatever else is there is not ours to remove, and without the socket a second
    // window of the same home could start.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return ListenResult::NotASocket;
        if (instanceAnswers(path))
            return ListenResult::InstanceAnswers;
        QLocalServer::removeServer(path); // left by an instance that died
    }
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        qWarning().noquote() << "velmora: cannot listen at" << path << m_server->errorString();
        m_server.reset();
        return ListenResult::Failed;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    return ListenResult::Listening;
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        QObject::connect(socket, &QLocalSocket::disconnected, socket, [connection] {
            if (connection->deadline)
                connection->deadline->cancel();
            if (connection->socket)
                connection->socket->deleteLater();
        });
        std::weak_ptr<Connection> weak = connection;
        connection->deadline = kit::OneShot::after(m_timeoutMs, kit::mainQueue(), [weak] {
            auto c = weak.lock();
            if (c && !c->done && c->socket) {
                qInfo() << "velmora: closed a connection on the instance socket that sent no "
                           "whole message in time";
                c->done = true;
                c->socket->abort();
            }
        });
        QObject::connect(socket, &QLocalSocket::readyRead, this, [this, connection] {
            if (connection->done || !connection->socket)
                return;
            switch (connection->reader.append(connection->socket->readAll())) {
            case InstanceMessageReader::State::Reading:
                break;
            case InstanceMessageReader::State::Message:
                finish(connection); // one message: what follows is not read
                break;
            case InstanceMessageReader::State::Refused:
                qInfo() << "velmora: dropped an oversized message on the instance socket";
                connection->done = true;
                connection->socket->abort();
                break;
            }
        });
    }
}

void InstanceChannel::finish(const std::shared_ptr<Connection>& connection) {
    connection->done = true;
    if (connection->deadline)
        connection->deadline->cancel();
    const std::optional<QJsonObject> message = connection->reader.message();
    if (connection->socket)
        connection->socket->disconnectFromServer();
    if (!message) {
        qInfo() << "velmora: ignored a message on the instance socket that is not a JSON object";
        return;
    }
    if (m_handler)
        m_handler(*message);
}
