// MD5 of a text, for the signed operations and the signed media query.
#pragma once

#include <QString>

class QZMD5 {
public:
    // MD5 over the UTF-8 bytes, as 32 lower-case hexadecimal digits.
    static QString md5(const QString& text);
};
