/*
 * Converts between JSON text and single values, using a one-element array as the carrier both ways
 * because QJsonDocument is built around arrays and objects.
 */
#include "kit/core/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kit::json {

QJsonValue parse(const QByteArray& text, QString* error) {
    // Wrapping in an array lets a bare scalar ("text", 12, null) parse too.
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson("[" + text + "\n]", &parseError);
    // The size test refuses what the wrapping would let through: empty text gives no element,
    // "1,2" gives two.
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                 : QStringLiteral("not one JSON value");
        return QJsonValue(QJsonValue::Undefined);
    }
    return doc.array().at(0);
}

QByteArray compact(const QJsonValue& value) {
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Drops the array's brackets: "[12]" becomes "12".
    return text.mid(1, text.size() - 2);
}

} // namespace kit::json
