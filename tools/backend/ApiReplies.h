// The small pieces every group of the backend's operations answers with.
#pragma once

#include "BackendApi.h"

#include <QJsonObject>

namespace backend {

// A code-200 reply carrying `data`.
inline ApiReply ok(const QJsonValue& data) {
    ApiReply r;
    r.data = data;
    return r;
}

// A reply with another code and its message.
inline ApiReply fail(int code, const QString& msg) {
    ApiReply r;
    r.code = code;
    r.msg = msg;
    return r;
}

// A request field as text: the client sends numbers in some fields, text in others.
inline QString text(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toDouble()) : v.toString();
}

} // namespace backend
