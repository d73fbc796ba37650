/*
 * Checks header names and values byte by byte; an empty value passes, an empty name does not.
 */
#include "kit/core/HeaderField.h"

#include <cstring>

namespace kit {

bool isSafeHeaderValue(const QByteArray& value) {
    for (const char c : value) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

bool isSafeHeaderField(const QByteArray& name, const QByteArray& value) {
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // strchr also finds the terminating NUL, hence the test for 0.
        const bool token = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') ||
                           (u >= 'A' && u <= 'Z') || (u != 0 && std::strchr("!#$%&'*+-.^_`|~", c));
        if (!token)
            return false;
    }
    return isSafeHeaderValue(value);
}

} // namespace kit
