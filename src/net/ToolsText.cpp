// Implementation of the text and JSON conversions.
#include "net/ToolsText.h"

#include "kit/core/Clock.h"
#include "net/NetConfig.h"
#include "net/QZMD5.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

// Converts between plain text, JSON and several escaped forms through static functions that keep
// no state between calls. The JSON printer recurses through objects and arrays and lets Qt spell
// the keys and leaf values, by writing each as a one-element array and cutting off the brackets.
// The escape functions walk UTF-16 units, while percent escaping and the emoji filter work on
// UTF-8 bytes. Only the signing text at the end depends on the clock and the configuration.
QString quoted(const QString& s) {
    // JSON string escaping as QJsonDocument does it, through a one-element array.
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    // The text ab is written as ["ab"], 6 bytes; taking 4 bytes from index 1 leaves "ab" with its
    // quotes.
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// The array is needed because a QJsonDocument takes only an object or an array at its top level,
// not a bare number, boolean or null.
QString scalarText(const QJsonValue& v) {
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// The caller has already written the indentation in front of the value, so only inner lines and
// the closing bracket are padded here. At depth 0 members get 2 spaces and the closing bracket
// none; at depth 1 they get 4 and 2.
void pretty(const QJsonValue& v, int depth, QString& out) {
    const QString pad(2 * (depth + 1), QLatin1Char(' '));
    const QString closePad(2 * depth, QLatin1Char(' '));
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        if (o.isEmpty()) {
            // An empty container still spans three lines, with a blank one between its brackets;
            // the array branch does the same.
            out += QLatin1String("{\n\n") + closePad + QLatin1Char('}');
            return;
        }
        out += QLatin1String("{\n");
        bool first = true;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!first)
                out += QLatin1String(",\n");
            first = false;
            out += pad + quoted(it.key()) + QLatin1String(" : ");
            pretty(it.value(), depth + 1, out);
        }
        out += QLatin1Char('\n') + closePad + QLatin1Char('}');
    } else if (v.isArray()) {
        const QJsonArray a = v.toArray();
        if (a.isEmpty()) {
            out += QLatin1String("[\n\n") + closePad + QLatin1Char(']');
            return;
        }
        out += QLatin1String("[\n");
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (i)
                out += QLatin1String(",\n");
            out += pad;
            pretty(a.at(i), depth + 1, out);
        }
        out += QLatin1Char('\n') + closePad + QLatin1Char(']');
    } else {
        out += scalarText(v);
    }
}

// Gives -1 for anything but an ASCII hexadecimal digit, which unEncodeing takes as the sign that
// an escape is incomplete.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

std::optional<QByteArray> ToolsText::convertToJsonData(const QJsonValue& object) {
    if (object.isObject())
        return QJsonDocument(object.toObject()).toJson(QJsonDocument::Compact);
    if (object.isArray())
        return QJsonDocument(object.toArray()).toJson(QJsonDocument::Compact);
    return std::nullopt;
}

QString ToolsText::transformationToString(const QJsonValue& object) {
    if (!object.isObject() && !object.isArray())
        return QStringLiteral("转化失败");
    QString out;
    pretty(object, 0, out);
    return out;
}

QJsonValue ToolsText::dictionaryWithJsonString(const std::optional<QString>& text) {
    if (!text)
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    // Empty text is not a JSON document, so it ends here like broken JSON, whereas "{}" parses and
    // gives an empty object.
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (doc.isObject())
        return doc.object();
    if (doc.isArray())
        return doc.array();
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue ToolsText::DataTOjsonString(const QJsonValue& object) {
    // JSON null is turned into undefined too, so callers have one value to test for.
    if (object.isUndefined() || object.isNull())
        return QJsonValue(QJsonValue::Undefined);
    return object; // Qt's JSON values are implicitly shared copies already
}

std::optional<QString> ToolsText::unEncodeing(const QString& text) {
    // Texts from the backend carry what users typed: a backslash that is not part of a "\u"
    // escape with four hexadecimal digits (a Windows path, a regular expression) is theirs and
    // stays as typed.
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    // One pass, and output is not scanned again: an escape that yields a backslash cannot join
    // with the text after it to form a second escape.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // The bound makes sure that all six units, the backslash, the u and four digits, lie
        // inside the text before any is read.
        if (i + 5 < n && text.at(i + 1) == QLatin1Char('u')) {
            int value = 0;
            qsizetype k = 2;
            for (; k <= 5; ++k) {
                const int d = hexDigit(text.at(i + k));
                if (d < 0)
                    break;
                value = value * 16 + d;
            }
            if (k > 5) {
                out += QChar(static_cast<char16_t>(value));
                i += 5;
                continue;
            }
        }
        if (QStringView(text).mid(i, 4) == QLatin1String("\\r\\n")) {
            out += QLatin1Char('\n');
            // Together with the loop's own step this passes all four characters of the literal.
            i += 3;
            continue;
        }
        out += c;
    }
    return out;
}

QString ToolsText::encodeing(const QString& text) {
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\')
            out += QLatin1String("\\\\");
        else if (u < 0x80)
            out += c;
        else if (u < 0x100)
            out += QStringLiteral("\\%1").arg(u, 3, 8, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString ToolsText::utf8ToUnicode(const QString& text) {
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
        if (alnum) {
            out += c;
            continue;
        }
        QString hex = QString::number(u, 16);
        if (hex.size() == 2)
            hex.prepend(QLatin1String("00"));
        else if (hex.size() == 3)
            hex.prepend(QLatin1Char('0'));
        out += QLatin1String("\\u") + hex;
    }
    return out;
}

QString ToolsText::convertStringToHexStr(const QString& text) {
    return text.isEmpty() ? QString() : utf8ToUnicode(text);
}

// Takes the lowest digit first and puts each in front of the last: 255 gives f, then ff. The zero
// test follows the first digit, so 0 gives "0". At most nine digits are kept, so from 2^36 upward
// only the low nine remain.
QString ToolsText::getHexByDecimal(std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    QString out;
    for (int i = 0; i < 9; ++i) {
        out.prepend(QLatin1Char(digits[value % 16]));
        value /= 16;
        if (value == 0)
            break;
    }
    return out;
}

// Escapes byte by byte, so 中 becomes %E4%B8%AD. Separators such as / ? & = pass unchanged, which
// lets a whole URL through but leaves an & inside a query value as it is. The percent sign is not
// in the list, so text that is already escaped is escaped again: %20 becomes %2520.
QString ToolsText::percentEscapesUsingEncodingWithString(const QString& text) {
    static const QByteArray legal = "!#$&'()*+,-./:;=?@_~";
    QString out;
    for (char ch : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            legal.contains(ch))
            out += QLatin1Char(ch);
        else
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString ToolsText::getNumberFromStr(const QString& text) {
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

QString ToolsText::getFileName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path that ends in a slash gives an empty name.
    return slash < 0 ? path : path.mid(slash + 1);
}

bool ToolsText::validateEmail(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("\\A[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}\\z"));
    return re.match(text).hasMatch();
}

bool ToolsText::stringContainsEmoji(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype next = finder.toNextBoundary();
        // No further boundary is reported as -1; taking the end of the text instead lets the loop
        // finish.
        if (next < 0)
            next = text.size();
        const QStringView seq = QStringView(text).mid(start, next - start);
        const char16_t hs = seq.at(0).unicode();
        if (hs >= 0xD800 && hs <= 0xDBFF) {
            if (seq.size() > 1) {
                const char16_t ls = seq.at(1).unicode();
                // Joins the surrogate pair into a code point: D83D DE00 gives 0xF400 + 0x200 +
                // 0x10000 = 0x1F600, which is in the range below.
                const int uc = ((hs - 0xD800) * 0x400) + (ls - 0xDC00) + 0x10000;
                if (uc >= 0x1D000 && uc <= 0x1F77F)
                    return true;
            }
        } else if (seq.size() > 1) {
            // U+20E3 is the combining keycap, which turns a plain digit before it into a key
            // symbol.
            if (seq.at(1).unicode() == 0x20E3)
                return true;
        } else {
            // Symbols that fit one UTF-16 unit have no surrogates to recognise them by, so they
            // are matched by value: U+2600 falls in the first range, and 0xA9 is ©.
            if ((hs >= 0x2100 && hs <= 0x27FF) || (hs >= 0x2B05 && hs <= 0x2B07) ||
                (hs >= 0x2934 && hs <= 0x2935) || (hs >= 0x3297 && hs <= 0x3299) || hs == 0xA9 ||
                hs == 0xAE || hs == 0x303D || hs == 0x3030 || hs == 0x2B55 || hs == 0x2B1C ||
                hs == 0x2B1B || hs == 0x2B50)
                return true;
        }
        start = next;
    }
    return false;
}

QString ToolsText::filterEmoji(const QString& text) {
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in.at(i));
        // A UTF-8 lead byte tells the length of its sequence, so the skip plus the loop's step
        // drops the character whole and leaves no stray continuation bytes. F0 covers U+10000 to
        // U+3FFFF (four bytes), E2 and E3 cover U+2000 to U+3FFF (three), and C2 covers U+0080 to
        // U+00BF (two).
        if (b == 0xF0)
            i += 3;
        else if (b == 0xE2 || b == 0xE3)
            i += 2;
        else if (b == 0xC2)
            i += 1;
        else
            out.append(in.at(i));
    }
    return QString::fromUtf8(out);
}

QString ToolsText::getNowSecret() {
    // The clock is read once so that the hashed seconds and the wsTime sent beside them agree; two
    // reads could fall on either side of a tick.
    const QString seconds = QString::number(kit::nowSeconds());
    return QStringLiteral("wsSecret=%1&wsTime=%2")
        .arg(QZMD5::md5(NetConfig::mediaSignText() + seconds), seconds);
}
