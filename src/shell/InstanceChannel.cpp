// The running instance's local socket.
#include "shell/InstanceChannel.h"

#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {
constexpr qint64 kMaxMessage = 64 * 1024;
}

QString InstanceChannel::socketPath(const QString& root) {
    return QDir(root).absoluteFilePath(QStringLiteral("velmora.sock"));
}

bool InstanceChannel::send(const QString& path, const QJsonObject& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
    socket.write("\n");
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

InstanceChannel::InstanceChannel(Handler handler) : m_handler(std::move(handler)) {}

InstanceChannel::~InstanceChannel() {
    if (m_server)
        m_server->close();
}

bool InstanceChannel::listen(const QString& path) {
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        // Nobody answers there: a socket file left behind by an instance that died.
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) {
            qWarning().noquote() << "velmora: cannot listen at" << path << m_server->errorString();
            return false;
        }
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    return true;
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QLocalSocket> guard(socket);
        auto finish = [this, buffer, guard] {
            const QJsonDocument document = QJsonDocument::fromJson(buffer->trimmed());
            buffer->clear();
            if (!document.isObject()) {
                qInfo() << "velmora: ignored a message on the instance socket that is not a "
                           "JSON object";
                return;
            }
            if (m_handler)
                m_handler(document.object());
        };
        QObject::connect(socket, &QLocalSocket::readyRead, this, [buffer, guard, finish] {
            if (!guard)
                return;
            buffer->append(guard->readAll());
            if (buffer->size() > kMaxMessage) {
                qInfo() << "velmora: dropped an oversized message on the instance socket";
                buffer->clear();
                guard->abort();
                return;
            }
            if (buffer->contains('\n'))
                finish();
        });
    }
}
