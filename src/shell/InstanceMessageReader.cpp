#include "shell/InstanceMessageReader.h"

#include <QJsonDocument>

InstanceMessageReader::State InstanceMessageReader::append(const QByteArray& bytes) {
    if (m_state != State::Reading)
        return m_state;
    // Only the part that can still hold the line's end is kept, so a peer that never ends its
    // line costs at most the bound.
    const qsizetype room = kMaxMessage + 1 - m_buffer.size();
    m_buffer.append(bytes.left(room));
    const qsizetype end = m_buffer.indexOf('\n');
    if (end >= 0) {
        m_buffer.truncate(end);
        m_state = State::Message;
    } else if (m_buffer.size() > kMaxMessage) {
        m_buffer.clear();
        m_state = State::Refused;
    }
    return m_state;
}

std::optional<QJsonObject> InstanceMessageReader::message() const {
    if (m_state != State::Message)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(m_buffer.trimmed());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}
