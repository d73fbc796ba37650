// The one rule for a request header taken from outside (a referer from a backend reply, a header
// block from an option): every sender (API client, images, pages, downloads, player) checks a
// field with it and leaves out a field that fails, so no outside text can end a header line and
// start another.
#pragma once

#include <QByteArray>
#include <QString>

namespace kit {

// True when `name` is a header name (letters, digits and !#$%&'*+-.^_`|~) and `value` holds no
// control character other than a tab (no CR, LF, NUL or DEL).
bool isSafeHeaderField(const QByteArray& name, const QByteArray& value);
bool isSafeHeaderValue(const QByteArray& value);
inline bool isSafeHeaderValue(const QString& value) {
    return isSafeHeaderValue(value.toUtf8());
}

} // namespace kit
