// The four readings of a reply value.
#include "model/ReplyValue.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace model::ReplyValue {

namespace {
// Reads loosely typed JSON reply values as text, booleans or numbers, giving a fallback instead of
// an error when a value doesn't fit. Overloads that take an object and a key fetch through raw(),
// which marks an absent key as Undefined, and pass the result to the overload that holds the rules
// for each JSON type. Texts read as integers go on to integerOfText(), and code() is the integer
// reading of one fixed key.
QString numberText(double d) {
    // Whole numbers print without a fraction, others in their shortest exact form.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.007199254740992e15)
        return QString::number(static_cast<qint64>(d));
    // Huge whole numbers also come here, since casting a double beyond the qint64 range is
    // undefined; 12.0 gives "12", 0.5 gives "0.5".
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}
} // namespace

QString text(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Undefined:
        return QStringLiteral("(null)");
    case QJsonValue::Null:
        return QStringLiteral("<null>");
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

QString text(const QJsonObject& item, const QString& key) {
    return text(raw(item, key));
}

QJsonValue raw(const QJsonObject& item, const QString& key) {
    auto it = item.constFind(key);
    // Undefined keeps a missing key apart from a stored null: text() words them differently, while
    // the other readings treat both as no value.
    if (it == item.constEnd())
        return QJsonValue(QJsonValue::Undefined);
    return it.value();
}

QString rawText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return text(value);
    // Unlike text(), this yields a null QString, so no "(null)" or "<null>" marker reaches the
    // field.
    default:
        return {};
    }
}

QString rawText(const QJsonObject& item, const QString& key) {
    return rawText(raw(item, key));
}

bool flag(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0;
    case QJsonValue::String: {
        const QString s = value.toString();
        qsizetype i = 0;
        while (i < s.size() && isSpace(s[i]))
            ++i;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            ++i;
        while (i < s.size() && s[i] == u'0')
            ++i;
        // Nothing is left after an empty text, blanks, a lone sign or only zeros, as in "000".
        if (i >= s.size())
            return false;
        // " -007" reaches 7 and is true; the text "0.5" stops at the point and is false, although
        // the number 0.5 is true.
        const QChar c = s[i];
        return (c >= u'1' && c <= u'9') || c == u'Y' || c == u'y' || c == u'T' || c == u't';
    }
    default:
        return false;
    }
}

bool flag(const QJsonObject& item, const QString& key) {
    return flag(raw(item, key));
}

qint64 integerOfText(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && isSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 result = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
        const int digit = s[i].unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined. With 922337203685477580
        // read so far, a next digit 7 still fits, but 8 lowers the limit to 922337203685477579 and
        // clamps.
        if (result > (max - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : max;
        result = result * 10 + digit;
    }
    return negative ? -result : result;
}

double realOfText(const QString& s) {
    static const QRegularExpression leadingNumber(
        QStringLiteral(R"(^[ \t\n\r\f\v]*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch spelled = leadingNumber.match(s);
    bool ok = false;
    const double d = spelled.hasMatch() ? spelled.captured().toDouble(&ok) : 0;
    // "1e999" matches the pattern but fits no double, so it gives 0, where integerOfText() would
    // clamp.
    return ok && std::isfinite(d) ? d : 0;
}

qint64 integer(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // NaN would pass both range checks below and reach the cast, so it is stopped here.
        if (!std::isfinite(d))
            return 0;
        // The largest qint64 has no exact double and rounds up to this bound, so equality is
        // already out of range.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(d);
    }
    case QJsonValue::String:
        return integerOfText(value.toString());
    default:
        return 0;
    }
}

qint64 integer(const QJsonObject& item, const QString& key) {
    return integer(raw(item, key));
}

// A reply without a "code" reads 0, so isSuccess() is false for it.
qint64 code(const QJsonObject& reply) {
    return integer(reply, QStringLiteral("code"));
}

} // namespace model::ReplyValue
