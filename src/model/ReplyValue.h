// The four readings of a value in a backend reply item, shared by every model factory: the text
// form, the raw value, the boolean reading and the integer reading.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace model::ReplyValue {

// Text form: a text unchanged, a number as its decimal text, "(null)" for an absent key and
// "<null>" for a JSON null (the texts the catalogue shows for missing data). A boolean reads as
// "1" or "0"; a list or dictionary as its compact JSON.
QString text(const QJsonObject& item, const QString& key);
QString text(const QJsonValue& value);

// Raw value, unconverted; undefined for an absent key.
QJsonValue raw(const QJsonObject& item, const QString& key);

// A raw value kept in a text field: a text unchanged, a number as its decimal text; no value (a
// null QString) for an absent key, a JSON null or a list or dictionary, so that a text field
// never holds something that is not text.
QString rawText(const QJsonObject& item, const QString& key);
QString rawText(const QJsonValue& value);

// Boolean reading: true for a non-zero number, a true boolean, or a text that begins (after
// leading spaces, an optional sign and leading zeros) with 1-9, Y, y, T or t.
bool flag(const QJsonObject& item, const QString& key);
bool flag(const QJsonValue& value);

// Integer reading: a number truncated to a whole number; a text by its leading decimal digits
// after leading spaces and one optional sign (0 without digits, clamped on overflow); 0 for
// anything else.
qint64 integer(const QJsonObject& item, const QString& key);
qint64 integer(const QJsonValue& value);

// Lenient integer reading of a text, as above.
qint64 integerOfText(const QString& text);

// Lenient decimal reading of a text: the number its leading characters spell after leading
// spaces (an optional sign, digits with an optional fraction, an optional exponent), whatever
// follows it ("40%" reads 40); 0 when they spell none or it does not fit a double.
double realOfText(const QString& text);

// The reply envelope's "code" by the integer reading: 200 and "200" both mean success. Every
// reader of a reply's code uses this one reading.
qint64 code(const QJsonObject& reply);
inline bool isSuccess(const QJsonObject& reply) {
    return code(reply) == 200;
}

} // namespace model::ReplyValue
