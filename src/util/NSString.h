// Extensions of text: the URL test.
#pragma once

#include <QString>

#include <optional>

namespace NSString {

// False for no text. A text longer than 4 characters starting with "www." is tested with
// "http://" in front; the whole text must match the URL pattern (scheme http or https, a host
// of letters, digits, "-" and ".", an optional port, optional path segments).
bool isUrl(const std::optional<QString>& text);
// The pattern, exactly as the application has always used it.
QString urlPattern();

} // namespace NSString
