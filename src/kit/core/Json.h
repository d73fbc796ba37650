// JSON value helpers shared by the layers above.
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace kit::json {

// Parses any JSON text (object, array or scalar). Undefined with `error` set when it is not JSON.
QJsonValue parse(const QByteArray& text, QString* error = nullptr);
// Compact text of any JSON value.
QByteArray compact(const QJsonValue& value);

} // namespace kit::json
