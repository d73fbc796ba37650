// ScriptMessageBridge: the object a page reaches through the web channel. The injected script
// calls postMessage(name, body) for window.webkit.messageHandlers.<name>.postMessage(body).
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

#include <functional>

namespace kit::web {

class ScriptMessageBridge : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QString& name, const QJsonValue& body)>;
    explicit ScriptMessageBridge(Receiver receiver, QObject* parent = nullptr)
        : QObject(parent), m_receiver(std::move(receiver)) {}

    Q_INVOKABLE void postMessage(const QString& name, const QJsonValue& body) {
        if (m_receiver)
            m_receiver(name, body);
    }

private:
    Receiver m_receiver;
};

} // namespace kit::web
