/*
 * Turns a hexadecimal colour text into a QColor: each pair of digits becomes a number from 0 to
 * 255, which is scaled to the 0 to 1 range.
 */
#include "util/UIColor.h"

namespace UIColor {

namespace {
int readPair(const QString& pair) {
    int value = 0;
    for (QChar c : pair) {
        int digit = QString(c).toInt(nullptr, 16);
        bool isHex = c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f');
        if (!isHex)
            break;
        // "ad" runs 0 * 16 + 10, then 10 * 16 + 13 = 173.
        value = value * 16 + digit;
    }
    return value;
}
} // namespace

QColor hexString(const QString& text, double alpha) {
    QString digits = text;
    digits.remove('#');
    if (digits.size() < 6)
        return {};
    // Single precision, as the platform computes it.
    auto channel = [&](int at) { return static_cast<float>(readPair(digits.mid(at, 2))) / 255.0f; };
    return QColor::fromRgbF(channel(0), channel(2), channel(4), static_cast<float>(alpha));
}

QColor hexString(const QString& text) { return hexString(text, 1.0); }

} // namespace UIColor
